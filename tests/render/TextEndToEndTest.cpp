// A script draws an overlay and text through the real GL device (offscreen)
// and saves a screenshot, which must match the golden image in the
// repository. Set TOLVEX_UPDATE_GOLDEN=1 to rewrite the golden image.
#include "TextTestSupport.h"
#include "resource/image/ImageIO.h"
#include "render/TextScriptFunctions.h"
#include "render/Texture.h"
#include "render/TextureFontLoader.h"
#include "render/device/SdlGLRenderDevice.h"
#include "resource/ResourceManager.h"
#include "script/CoreScriptFunctions.h"
#include "script/LuaScriptSystem.h"
#include "support/TempDir.h"
#include "platform/Platform.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>

// The GL driver's own allocations are not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads this hook at start-up; each "leak:" line names a library, and a leak
    // whose stack passes through one of them is not reported, so allocations made inside the GL
    // stack and SDL do not fail a sanitizer run.
    return "leak:swrast_dri\nleak:libgallium\nleak:libGLX_mesa\nleak:libEGL_mesa\nleak:libLLVM\n"
           "leak:libglapi\nleak:libdbus\nleak:libX11\nleak:libSDL2\n";
}

namespace {

// Built from the source-tree macro, so the comparison, and any rewrite, reach the checked-in file
// whatever the working directory is.
const char* const kGolden = TOLVEX_SOURCE_DIR "/tests/golden/text_overlay.png";

class TextEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a video driver already set in the environment; only when none
        // is set does the offscreen driver apply.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The temp folder is mounted beside the engine data, so files written into it here, such
        // as panel.png, can be read through the file system.
        mountEngineData(dir.path());
        // The panel is made by the external convert command (a gradient multiplied by an inverted
        // checkerboard); a missing tool or a non-zero exit stops the test here.
        const std::string command = "convert -size 64x64 gradient:navy-orange \\( -size 64x64 pattern:checkerboard "
                                    "-negate \\) -compose multiply -composite '" + dir.file("panel.png") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);

        device.reset(new SdlGLRenderDevice());
        ASSERT_TRUE(device->init(false)) << log.text();
        RenderWindowDesc desc;
        desc.width = 640;
        desc.height = 480;
        desc.fullscreen = false;
        desc.windowStyle = 1;
        desc.vsync = false;
        // 640 x 480, the size the screenshot is asserted to have further down.
        window = device->createRenderWindow(desc);
        ASSERT_NE(window, nullptr) << log.text();
        device->setViewport(0, 0, 640, 480);
        services.device = device.get();
        services.window = window;
        services.textures.device = device.get();
        // The texture settings point at the device before the texture loader is registered with
        // them.
        registerTextureResourceLoader(services.textures);
        font = loadTextureFont(kDefaultFontFile, device.get());
        ASSERT_NE(font, nullptr) << log.text();
        // Unlike the recording device, this one compiles the font's program; the test stops here
        // if that failed, with the log as the reason.
        ASSERT_TRUE(font->hasProgram()) << log.text();
        services.font = font.get();

        scripts = std::make_unique<LuaScriptSystem>(false);
        registerCoreScriptFunctions(*scripts);
        // Both sets of functions see the engine only through services, which is filled in above.
        registerTextScriptFunctions(*scripts, services);
        registerImageScriptFunctions(*scripts, services);
    }
    void TearDown() override {
        platform::keepLoadedLibrariesResident();
        // Script objects and resources go first, then the script system, the font, the window and
        // the device; SDL_Quit follows the device, and the file loaders are cleared last.
        destroyScriptObjects();
        ResourceManager::instance().shutdown();
        scripts.reset();
        font.reset();
        delete window;
        device.reset();
        SDL_Quit();
        FileSystem::instance().clearFileLoaders();
    }
    void call(const char* function) {
        ScriptCallFrame frame;
        scripts->callFunction(function, frame, 0, 0, IScriptSystem::kNoReference);
    }

    TempDir dir;
    TextLog log;
    std::unique_ptr<SdlGLRenderDevice> device;
    IRenderWindow* window = nullptr;
    TestRenderServices services;
    std::unique_ptr<TextureFont> font;
    std::unique_ptr<LuaScriptSystem> scripts;
};

TEST_F(TextEndToEnd, ScreenshotMatchesTheGoldenImage) {
    // The path is defined as a global in a chunk of its own before the fixture is loaded, so the
    // fixture's functions can read shotPath.
    const std::string setup = "shotPath = '" + dir.file("shot.png") + "'\n";
    scripts->loadBuffer(setup.data(), setup.size(), "setup", nullptr);
    std::vector<char> script;
    ASSERT_TRUE(FileSystem::instance().readFile(std::string(TOLVEX_SOURCE_DIR) + "/tests/render/fixtures/text_overlay.lua",
                                                script));
    scripts->loadBuffer(script.data(), script.size(), "text_overlay.lua", nullptr);
    // init runs once, before the single frame below.
    call("init");

    // One frame as the frame loop runs it: the scene (here a clear), the
    // script's draw, the text batch.
    const float background[4] = {0.15f, 0.15f, 0.2f, 1.0f};
    device->clear(CLEAR_COLOR | CLEAR_DEPTH, background, 1.0f, 0);
    call("draw");
    font->flush();
    // Any warning or error logged by init or draw fails the test, not only a wrong image.
    EXPECT_EQ(log.text(), "");

    ImageData shot;
    ASSERT_TRUE(imageio::loadImage(dir.file("shot.png"), false, 0, shot)) << log.text();
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // With the variable set, the new shot is copied over the golden file before that file is read,
    // so this run compares the shot with itself and passes, and the copied file is ready to
    // commit.
    if (std::getenv("TOLVEX_UPDATE_GOLDEN")) {
        ASSERT_EQ(std::system(("cp '" + dir.file("shot.png") + "' '" + kGolden + "'").c_str()), 0);
    }
    ImageData golden;
    ASSERT_TRUE(imageio::loadImage(kGolden, false, 0, golden)) << "golden image missing: " << kGolden;
    // Equal byte counts rule out a size or channel-layout mismatch before the bytes are compared
    // one by one.
    ASSERT_EQ(golden.data.size(), shot.data.size());
    // Rendering is deterministic here; other CPUs may round a glyph edge
    // differently, so a few slightly different pixels are tolerated.
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < shot.data.size(); ++i) {
        const int d = std::abs(int(shot.data[i]) - int(golden.data[i]));
        worst = std::max(worst, d);
        // A byte counts as differing only when it is more than 8 of 255 away; worst keeps the
        // largest gap for the failure message.
        if (d > 8) ++differing;
    }
    // The limit is a thousandth of the bytes, rounded down: four-channel 640 x 480 data, for
    // example, has 1228800 bytes and allows 1228.
    EXPECT_LE(differing, shot.data.size() / 1000) << "worst difference " << worst;
}

}  // namespace
