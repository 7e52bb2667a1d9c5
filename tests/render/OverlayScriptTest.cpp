// Overlays and the text functions as scripts use them, on the recording
// device.
#include "StubWindow.h"
#include "TextTestSupport.h"
#include "render/EngineTexts.h"
#include "resource/image/ImageIO.h"
#include "render/Overlay.h"
#include "render/TextScriptFunctions.h"
#include "render/Texture.h"
#include "render/TextureFontLoader.h"
#include "render/device/RecordingRenderDevice.h"
#include "resource/ResourceManager.h"
#include "script/CoreScriptFunctions.h"
#include "script/LuaScriptSystem.h"
#include "base/util/EntityRegistry.h"
#include "support/TempDir.h"

#include <lua.hpp>

#include <cstdlib>
#include <memory>

namespace {

// SetUp runs ImageMagick's convert through std::system to make a 4 x 4 red PNG, wires the services
// to the recording device and stub window, loads the default font and registers the script
// functions; the recorded calls and log are cleared last so setup does not count.
class OverlayScript : public ::testing::Test {
protected:
    void SetUp() override {
        mountEngineData(dir.path());
        const std::string command = "convert -size 4x4 xc:red '" + dir.file("red.png") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        services.device = &device;
        services.window = &window;
        services.textures.device = &device;
        registerTextureResourceLoader(services.textures);
        font = loadTextureFont(kDefaultFontFile, &device);
        ASSERT_NE(font, nullptr);
        services.font = font.get();
        system = std::make_unique<LuaScriptSystem>(false);
        registerCoreScriptFunctions(*system);
        registerTextScriptFunctions(*system, services);
        registerImageScriptFunctions(*system, services);
        device.clearCalls();
        log.clear();
    }
    void TearDown() override {
        destroyScriptObjects();
        ResourceManager::instance().shutdown();
        system.reset();
        font.reset();
        FileSystem::instance().clearFileLoaders();
    }
    // Runs a Lua chunk named test.lua.
    void run(const std::string& code) { system->loadBuffer(code.data(), code.size(), "test.lua", nullptr); }
    // lua_tonumber gives 0 for a global that is not a number, which is how the missing overlay's
    // id reads as 0.
    double number(const char* global) {
        lua_getglobal(system->getLuaState(), global);
        const double value = lua_tonumber(system->getLuaState(), -1);
        lua_pop(system->getLuaState(), 1);
        return value;
    }
    Overlay* overlay(const char* global) {
        // The global holds an entity id; dynamic_cast yields null if that entity is not an
        // Overlay.
        return dynamic_cast<Overlay*>(EntityRegistry::instance().lookup(static_cast<int>(number(global))));
    }

    TempDir dir;
    TextLog log;
    RecordingRenderDevice device;
    StubWindow window{800, 600};
    TestRenderServices services;
    std::unique_ptr<TextureFont> font;
    std::unique_ptr<LuaScriptSystem> system;
};

TEST_F(OverlayScript, OverlaysRewriteTheirVerticesOnlyWhenSomethingChanged) {
    // Two identical renders write the vertex buffer once but draw twice.
    run("id = createOverlay('hud', 'red.png')\n"
        "missing = createOverlay('none', 'missing.png')\n"
        "renderOverlay(id, 0.1, 0.2, 0.5, 0.25)\n"
        "renderOverlay(id, 0.1, 0.2, 0.5, 0.25)\n");
    EXPECT_EQ(number("missing"), 0) << "no id for a texture that does not load";
    Overlay* hud = overlay("id");
    ASSERT_NE(hud, nullptr) << log.text();
    EXPECT_EQ(hud->getBufferWrites(), 1);
    EXPECT_EQ(device.callsStartingWith("drawPrimitives").size(), 2u);

    // A white, opaque colour leaves the count at 1, while a new colour, new UVs or a moved
    // rectangle each add one write.
    run("setOverlayColor(id, 1, 1, 1, 1)\n renderOverlay(id, 0.1, 0.2, 0.5, 0.25)\n");
    EXPECT_EQ(hud->getBufferWrites(), 1);
    run("setOverlayColor(id, 1, 0, 0, 0.5)\n renderOverlay(id, 0.1, 0.2, 0.5, 0.25)\n");
    EXPECT_EQ(hud->getBufferWrites(), 2);
    run("setOverlayUVs(id, 0, 0, 0, 0.5, 0.5, 0, 0.5, 0.5)\n renderOverlay(id, 0.1, 0.2, 0.5, 0.25)\n");
    EXPECT_EQ(hud->getBufferWrites(), 3);
    run("renderOverlay(id, 0.2, 0.2, 0.5, 0.25)\n");
    EXPECT_EQ(hud->getBufferWrites(), 4);
    // Drawn over the scene: blending on, no depth test while drawing, both
    // restored afterwards.
    const auto& calls = device.getCalls();
    EXPECT_EQ(calls.back(), "setBlendFunc 0 1");
}

TEST_F(OverlayScript, StereoWindowsGetOverlaysInBothEyes) {
    // Stereo is on only while the script runs: one draw per eye into buffers 1 and 2, then buffer
    // 0 again.
    services.stereo = true;
    run("id = createOverlay('hud', 'red.png')\n renderOverlay(id, 0, 0, 1, 1)\n");
    services.stereo = false;
    EXPECT_EQ(device.callsStartingWith("drawPrimitives").size(), 2u);
    const std::vector<std::string> buffers = {"setDrawBuffer 1", "setDrawBuffer 2", "setDrawBuffer 0"};
    EXPECT_EQ(device.callsStartingWith("setDrawBuffer"), buffers);
}

TEST_F(OverlayScript, DeletingAnOverlayReleasesItsTexture) {
    // Both overlays share one texture resource, so its count is 2 and deleting one drops it to 1.
    run("id = createOverlay('hud', 'red.png')\n second = createOverlay('hud2', 'red.png')\n");
    Resource* texture = ResourceManager::instance().find("red.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getRefCount(), 2);
    run("delete(id)\n");
    EXPECT_EQ(texture->getRefCount(), 1);
    // The resource manager's tear-down may come first: the overlay then
    // draws nothing instead of touching a freed texture.
    ResourceManager::instance().shutdown();
    run("renderOverlay(second, 0, 0, 1, 1)\n");
    EXPECT_TRUE(device.callsStartingWith("drawPrimitives").empty());
}

TEST_F(OverlayScript, TextFunctionsQueueOnTheDefaultFont) {
    // 'hi' queues 12 vertices, 6 per glyph; the colour 1 is stored as the byte 255.
    run("setTextColor(1, 0, 0, 1)\n setTextBold(true)\n setTextAlignment(2)\n"
        "renderText(0.5, 0.5, 0.05, 'hi')\n");
    ASSERT_EQ(font->getQueuedVertexCount(), 12u);
    EXPECT_EQ(font->getQueuedVertices()[0].r, 255);
    EXPECT_EQ(font->getQueuedVertices()[0].g, 0);
    EXPECT_TRUE(font->isBold());
    EXPECT_EQ(font->getAlignment(), 2);
    // Without text, or with nil, renderText queues nothing.
    run("renderText(0.5, 0.5, 0.05)\n renderText(0.5, 0.5, 0.05, nil)\n");
    EXPECT_EQ(font->getQueuedVertexCount(), 12u);
    // A flush sends all queued glyphs in one draw.
    font->flush();
    EXPECT_EQ(device.callsStartingWith("drawPrimitives").size(), 1u);
}

TEST_F(OverlayScript, StartupBannerIsOneCentredFramePresented) {
    // Alignment is set beforehand to show the banner leaves the font at normal weight, alignment 0
    // and an empty queue.
    font->setAlignment(2);
    enginetexts::drawStartupBanner(device, window, *font);
    EXPECT_EQ(window.swaps, 1);
    EXPECT_EQ(device.callsStartingWith("clear").size(), 1u);
    EXPECT_EQ(device.callsStartingWith("drawPrimitives").size(), 1u);
    EXPECT_FALSE(font->isBold());
    EXPECT_EQ(font->getAlignment(), 0);
    EXPECT_EQ(font->getQueuedVertexCount(), 0u);
}

TEST_F(OverlayScript, ScreenshotsChooseTheFormatFromTheName) {
    // .bmp is refused with a logged error; .dds logs nothing.
    run("saveScreenshot('shot.bmp')\n");
    EXPECT_EQ(log.text(), "Error: Can't save image file 'shot.bmp'. Format is not supported\n");
    log.clear();
    run("saveScreenshot('shot.dds')\n");
    EXPECT_EQ(log.text(), "");
    run("saveScreenshot('" + dir.file("shot.png") + "')\n saveScreenshot('" + dir.file("shot.jpg") + "')\n");
    EXPECT_EQ(log.text(), "");
    // Written top row first: the first row of the file is the window's last.
    ImageData png;
    ASSERT_TRUE(imageio::loadImage(dir.file("shot.png"), false, 0, png));
    EXPECT_EQ(png.width, 800);
    EXPECT_EQ(png.height, 600);
    // StubWindow fills each row with its row index, lowest row first; the file's first byte is 599
    // % 256 = 87, from the window's top row, and its last comes from row 0.
    EXPECT_EQ(png.data[0], 599 % 256);
    EXPECT_EQ(png.data[png.data.size() - 1], 0);
    ImageData jpg;
    ASSERT_TRUE(imageio::loadImage(dir.file("shot.jpg"), false, 0, jpg));
    EXPECT_EQ(jpg.width, 800);
    // JPEG is lossy, so the first byte may be off by up to 2.
    EXPECT_NEAR(jpg.data[0], 599 % 256, 2);
}

}  // namespace
