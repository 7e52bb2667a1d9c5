#pragma once
// An offscreen GL window with the real device, the engine's shader library
// served from the source tree's data folder, and a scratch folder that
// holds the profile shader cache.

#include "ShaderTestSupport.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/shader/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct Rgba {
    int r, g, b, a;
};

class ShaderGLTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // A new builder over the scratch profile cache (the old one is
    // destroyed first).
    ShaderBuilder* makeBuilder(bool useColorShadowMaps = true);
    std::string profileCache() const { return data->path() + "shader_cache/"; }

    Rgba pixel(int x, int y);  // window pixel, lowest row first
    void clearWindow(float r, float g, float b);

    std::unique_ptr<ScratchDataFolder> data;
    std::unique_ptr<ScopedLogCapture> log;
    SdlGLRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
    std::unique_ptr<ShaderBuilder> builder;
    std::vector<unsigned char> pixels;
};

::testing::AssertionResult rgbNear(const Rgba& got, float r, float g, float b, int tolerance);
