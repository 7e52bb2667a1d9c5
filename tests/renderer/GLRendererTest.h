#pragma once
// A real GL window (offscreen) with the scene renderer, the engine's data
// folder and a captured log: the base of the renderer's pixel tests.

#include "RendererTestSupport.h"
#include "render/device/IRenderWindow.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "shader/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class GLRendererTest : public ::testing::Test {
protected:
    // Opens the window and makes the renderer; `caption` names the window.
    void openRenderer(int width, int height, const char* caption);
    void TearDown() override;

    std::unique_ptr<ScratchDataFolder> data;
    std::unique_ptr<ScopedLogCapture> log;
    SdlGLRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<SceneRoot> scene;
};
