/*
 * Sets up an offscreen SDL GL window of kSize by kSize pixels for shader tests, with a scratch
 * data folder in front of the source tree's data folder and a log capture whose text is attached
 * to failed setup assertions. makeBuilder swaps in a new ShaderBuilder over the scratch profile
 * cache, pixel reads the whole window back to return one RGB pixel, and rgbNear compares such a
 * pixel with float colours. TearDown frees things in reverse order of creation: builder, window
 * and device first, then log and folder, then SDL.
 */
#include "ShaderGLFixture.h"

#include "platform/Platform.h"

#include <SDL2/SDL.h>

#include <cmath>

// The GL driver's own allocations are not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    // Each newline-ended "leak:" entry is one LeakSanitizer suppression pattern, matched against
    // the modules in a leak's stack.
    return "leak:swrast_dri\nleak:libgallium\nleak:libGLX_mesa\nleak:libEGL_mesa\nleak:libLLVM\n"
           "leak:libglapi\nleak:libdbus\nleak:libX11\nleak:libSDL2\n";
}

void ShaderGLTest::SetUp() {
    // The last argument 0 means a video driver already set in the environment wins; otherwise the
    // offscreen driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The scratch folder's constructor clears every file loader, so it must exist before the
    // source data folder is added.
    data.reset(new ScratchDataFolder());
    data->addFolder(std::string(TOLVEX_SOURCE_DIR) + "/data/");
    // Created before device init so that init's messages are in the text shown when the assertions
    // below fail.
    log.reset(new ScopedLogCapture());
    device = new SdlGLRenderDevice();
    ASSERT_TRUE(device->init(false)) << log->text();
    RenderWindowDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    desc.fullscreen = false;
    desc.windowStyle = 1;
    desc.vsync = false;
    desc.caption = "shader test";
    window = device->createRenderWindow(desc);
    ASSERT_NE(window, nullptr) << log->text();
    device->setViewport(0, 0, kSize, kSize);
}

void ShaderGLTest::TearDown() {
    platform::keepLoadedLibrariesResident();
    // The builder was made over the device, so it goes before the device is deleted.
    builder.reset();
    delete window;
    delete device;
    log.reset();
    data.reset();
    SDL_Quit();
}

ShaderBuilder* ShaderGLTest::makeBuilder(bool useColorShadowMaps) {
    builder.reset();
    // The builder gets the raw device pointer; the fixture still owns the device and deletes it in
    // TearDown.
    builder = ShaderBuilder::create(device, profileCache(), useColorShadowMaps);
    return builder.get();
}

Rgba ShaderGLTest::pixel(int x, int y) {
    // The buffer is resized and zeroed on every call, and the whole window is read back even
    // though one pixel is returned.
    pixels.assign(static_cast<size_t>(window->getPixelDataSize()), 0);
    window->readPixels(pixels.data(), device);
    // Assumes 3 bytes per pixel in rows of getWidth pixels with no padding: x = 2, y = 1 in a
    // 64-wide window gives (64 + 2) * 3 = 198; alpha is not read, so it is reported as 255.
    const size_t at = (static_cast<size_t>(y) * window->getWidth() + x) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2], 255};
}

void ShaderGLTest::clearWindow(float r, float g, float b) {
    const float c[4] = {r, g, b, 1.0f};
    device->clear(CLEAR_COLOR | CLEAR_DEPTH, c, 1.0f, 0);
}

::testing::AssertionResult rgbNear(const Rgba& got, float r, float g, float b, int tolerance) {
    // Clamps to [0, 1], scales by 255 and rounds: 0.5 gives 127.5, which rounds to 128; -0.2 gives
    // 0 and 1.3 gives 255.
    auto byte = [](float v) { return static_cast<int>(std::lround((v < 0 ? 0 : (v > 1 ? 1 : v)) * 255.0f)); };
    const int er = byte(r), eg = byte(g), eb = byte(b);
    // Each channel must be within the tolerance on its own; alpha is never compared.
    if (std::abs(got.r - er) <= tolerance && std::abs(got.g - eg) <= tolerance && std::abs(got.b - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), expected ("
                                         << er << ", " << eg << ", " << eb << ")";
}
