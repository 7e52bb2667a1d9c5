/*
 * Builds and destroys the fixture that the GL pixel tests share. openRenderer creates, in order of
 * need, an offscreen SDL GL device and window, the texture loader, the shader builder, the
 * material cache, the scene renderer and the scene loader. readWindowImage reads the window back
 * as RGB, and TearDown takes the stack down again. Each openRenderer assertion returns early on
 * failure, so callers check HasFatalFailure before using its members.
 */
#include "GLRendererTest.h"

#include "platform/Platform.h"
#include "render/Texture.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"

#include <SDL2/SDL.h>

#include <cstdlib>

void GLRendererTest::openRenderer(int width, int height, const char* caption) {
    // The last argument of 0 keeps any video driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    data.reset(new ScratchDataFolder());
    data->addFolder(std::string(TOLVEX_SOURCE_DIR) + "/data/");
    log.reset(new ScopedLogCapture());
    device = new SdlGLRenderDevice();
    ASSERT_TRUE(device->init(false)) << log->text();
    RenderWindowDesc desc;
    desc.width = width;
    desc.height = height;
    desc.fullscreen = false;
    desc.windowStyle = 1;
    desc.vsync = false;
    desc.caption = caption;
    window = device->createRenderWindow(desc);
    ASSERT_NE(window, nullptr) << log->text();
    textures.device = device;
    registerTextureResourceLoader(textures);
    // The shader cache is kept inside the scratch data folder, not in the source tree.
    builder = ShaderBuilder::create(device, data->path() + "shader_cache/", true);
    ASSERT_NE(builder, nullptr) << log->text();
    materials = std::make_unique<MaterialCache>(device, builder.get());
    renderer = std::make_unique<SceneRenderer>(device, builder.get());
    SceneLoadServices services;
    services.renderDevice = device;
    services.materialFactory = materials.get();
    loader = std::make_unique<I3DLoader>(services);
}

ImageData GLRendererTest::readWindowImage(int width, int height) {
    ImageData image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.imageFormat = ImageData::FormatRGB;
    // The buffer is sized by what the window reports for its pixel data, not by width times height
    // times 3.
    image.data.resize(static_cast<size_t>(window->getPixelDataSize()));
    EXPECT_TRUE(window->readPixels(image.data.data(), device));
    image.flipRequested = true;
    return image;
}

void GLRendererTest::TearDown() {
    // The GL driver stays mapped so the leak checker can name its memory.
    platform::keepLoadedLibrariesResident();
    // The scene goes first, since its shapes use the device's buffers and materials. The window is
    // deleted before its device, and SDL_Quit comes last.
    scene.reset();
    ResourceManager::instance().shutdown();
    loader.reset();
    renderer.reset();
    materials.reset();
    builder.reset();
    delete window;
    delete device;
    log.reset();
    data.reset();
    SDL_Quit();
}
