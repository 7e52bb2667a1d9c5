/*
 * Each test gets a fresh SDL GL device with a kSize-square offscreen window, a viewport over the
 * whole window, and a dynamic buffer holding a six-vertex quad with its declaration; TearDown
 * frees these in reverse order and shuts SDL down. The helpers compile Cg shaders for the device's
 * own profile, rewrite and draw the quad at a chosen scale, clear, and read back single pixels.
 * The captured log is streamed into failed assertions.
 */
#include "DeviceTestFixture.h"

#include "base/util/Log.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/Platform.h"

// The GL driver's own allocations are not ours to find: the binary carries
// its suppressions so it runs clean however the leak checker is started.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri\nleak:libgallium\nleak:libGLX_mesa\nleak:libEGL_mesa\nleak:libLLVM\n"
           "leak:libglapi\nleak:libdbus\nleak:libX11\nleak:libSDL2\n";
}



void DeviceTest::SetUp() {
    // Headless by default; an X server run sets SDL_VIDEODRIVER=x11 itself.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Added before init so messages from init reach the failure text.
    Log::instance().addSink(&log);
    device = new SdlGLRenderDevice();
    // After a fatal failure here gtest still runs TearDown, and pointers still null make its
    // deletes no-ops.
    ASSERT_TRUE(device->init(true)) << log.text();
    RenderWindowDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    desc.fullscreen = false;
    desc.windowStyle = 1;
    desc.vsync = false;
    desc.caption = "device test";
    window = device->createRenderWindow(desc);
    ASSERT_NE(window, nullptr) << log.text();
    device->setViewport(0, 0, kSize, kSize);

    // Five floats per vertex (x, y, z, u, v), two triangles over all of clip space: 30 floats, 120
    // bytes.
    const float vertices[] = {
        -1, -1, 0, 0, 0,  1, -1, 0, 1, 0,  1, 1, 0, 1, 1,
        -1, -1, 0, 0, 0,  1, 1, 0, 1, 1,   -1, 1, 0, 0, 1,
    };
    BufferDesc b;
    b.data = vertices;
    b.size = sizeof(vertices);
    // Dynamic because drawQuad overwrites the same buffer.
    b.usage = USAGE_DYNAMIC;
    quad = device->createVertexBuffer(b);
    VertexDeclarationDesc d;
    // Matches the 3 + 2 float layout above, a stride of 20 bytes.
    d.position.format = VEF_FLOAT3;
    d.texCoords[0].format = VEF_FLOAT2;
    quadDecl = device->createVertexDeclaration(d);
}

void DeviceTest::TearDown() {
    platform::keepLoadedLibrariesResident();
    // Objects made by the device are deleted before the device itself.
    delete quadDecl;
    delete quad;
    delete window;
    delete device;
    Log::instance().removeSink(&log);
    SDL_Quit();
}

IShaderObject* DeviceTest::compile(const std::string& source, bool vertex) {
    ShaderDesc d;
    d.source = source;
    d.format = SHADER_FORMAT_CG;
    d.entry = vertex ? "main_vp" : "main_fp";
    if (vertex)
        d.vertexVersion = device->getVertexShaderVersion();
    else
        d.fragmentVersion = device->getFragmentShaderVersion();
    d.keepListing = true;
    return device->createShader(d);
}

// With s = 0.5 the corners sit at ±0.5, so in the 32-pixel window the quad covers roughly pixels 8
// to 23 on each axis. The texture coordinates stay 0..1.
void DeviceTest::drawQuad(float s) {
    const float vertices[] = {
        -s, -s, 0, 0, 0,  s, -s, 0, 1, 0,  s, s, 0, 1, 1,
        -s, -s, 0, 0, 0,  s, s, 0, 1, 1,   -s, s, 0, 0, 1,
    };
    // Rewrites all 120 bytes, so a later default call restores the full quad.
    quad->write(0, sizeof(vertices), vertices, false);
    device->setVertexBuffer(quad);
    // No index buffer, so the six vertices are drawn in order.
    device->setIndexBuffer(nullptr);
    device->beginGeometry(quadDecl);
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
}

Rgb DeviceTest::pixel(int x, int y) {
    // The whole window is read back on every call, into a zeroed buffer.
    pixels.assign(static_cast<size_t>(window->getPixelDataSize()), 0);
    window->readPixels(pixels.data(), device);
    // Tightly packed RGB rows: pixel (5, 2) in a 32-wide window starts at (2 * 32 + 5) * 3 = 207.
    const size_t at = (static_cast<size_t>(y) * window->getWidth() + x) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

void DeviceTest::clearWindow(float r, float g, float b) {
    const float c[4] = {r, g, b, 1.0f};
    device->clear(CLEAR_COLOR | CLEAR_DEPTH, c, 1.0f, 0);
}

::testing::AssertionResult colourNear(const Rgb& got, int r, int g, int b, int tolerance) {
    // Inclusive per channel: 130 against an expected 128 passes at the default tolerance of 2.
    if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), expected (" << r
                                         << ", " << g << ", " << b << ")";
}
