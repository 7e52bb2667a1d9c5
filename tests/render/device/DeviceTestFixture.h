#pragma once
// Opens a small offscreen window with the real GL device for each test.

#include "base/util/ILogSink.h"
#include "render/device/GLFunctions.h"
#include "render/device/SdlGLRenderDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CaptureLogSink : public ILogSink {
public:
    void write(const std::string& text) override { text_ += text; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

struct Rgb {
    int r, g, b;
};

class DeviceTest : public ::testing::Test {
protected:
    static constexpr int kSize = 32;

    void SetUp() override;
    void TearDown() override;

    IShaderObject* compile(const std::string& source, bool vertex);
    // A quad over [-s, s]^2 with texture coordinates 0..1, drawn with the
    // bound programs.
    void drawQuad(float s = 1.0f);
    Rgb pixel(int x, int y);  // window pixel, lowest row first
    void clearWindow(float r, float g, float b);

    SdlGLRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
    CaptureLogSink log;
    IVertexBuffer* quad = nullptr;
    IVertexDeclaration* quadDecl = nullptr;
    std::vector<unsigned char> pixels;
};

// ::testing::AssertionResult helpers
::testing::AssertionResult colourNear(const Rgb& got, int r, int g, int b, int tolerance = 2);
