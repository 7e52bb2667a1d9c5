#pragma once
// A real GL window (offscreen) with the engine's render stack (shader
// builder, material cache, scene renderer and scene loader), the engine's
// data folder and a captured log: the base of the renderer's pixel tests.

#include "RendererTestSupport.h"
#include "render/device/IRenderWindow.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/Texture.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialCache.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/image/ImageData.h"
#include "scenegraph/I3DLoader.h"
#include "render/shader/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class GLRendererTest : public ::testing::Test {
protected:
    // Opens the window and makes the renderer; `caption` names the window.
    void openRenderer(int width, int height, const char* caption);
    void TearDown() override;
    // The window's pixels as RGB, lowest row first (flipRequested set, as
    // the golden image check and image files expect it).
    ImageData readWindowImage(int width, int height);

    std::unique_ptr<ScratchDataFolder> data;
    std::unique_ptr<ScopedLogCapture> log;
    SdlGLRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
    TextureSettings textures;
    std::unique_ptr<ShaderBuilder> builder;
    std::unique_ptr<MaterialCache> materials;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<I3DLoader> loader;
    std::unique_ptr<SceneRoot> scene;
};
