/*
 * Opens an offscreen GL window of a given size with a SceneRenderer over it for renderer pixel
 * tests, and takes it all down again. Tests call openRenderer themselves, since there is no SetUp.
 * It publishes device and window through RenderServices and registers the texture loader before
 * the renderer exists. TearDown frees the scene and the managed resources before the renderer,
 * then clears RenderServices before deleting window and device.
 */
#include "GLRendererTest.h"

#include "platform/Platform.h"
#include "render/RenderServices.h"
#include "render/Texture.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"

#include <SDL2/SDL.h>

#include <cstdlib>

void GLRendererTest::openRenderer(int width, int height, const char* caption) {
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
    RenderServices::set(device, window);
    registerTextureResourceLoader();
    // The shader cache lives in the fresh scratch folder, so each test starts with an empty cache,
    // which is deleted along with the folder.
    renderer.reset(new SceneRenderer(device, data->path() + "shader_cache/"));
    // Making the renderer must have created the global ShaderBuilder.
    ASSERT_NE(ShaderBuilder::getInstance(), nullptr) << log->text();
}

void GLRendererTest::TearDown() {
    // The GL driver stays mapped so the leak checker can name its memory.
    platform::keepLoadedLibrariesResident();
    scene.reset();
    // Resources are freed while the renderer and device they were made with still exist.
    ResourceManager::instance().shutdown();
    renderer.reset();
    // Cleared before window and device are deleted, so RenderServices never holds pointers to
    // freed objects.
    RenderServices::set(nullptr, nullptr);
    delete window;
    delete device;
    log.reset();
    data.reset();
    SDL_Quit();
}
