/*
 * Tests rendering into textures through the device's render-texture objects. It draws into a
 * colour texture and samples it on the window, and copies window areas into a target at equal or
 * different sizes. It also probes which pixel formats and depth/stencil combinations can be
 * rendered to, and checks the errors of render-texture creation. Targets are built by
 * makeTargetTexture and wrapped with createRenderTexture. setRenderTarget switches drawing between
 * a target and the window, and null returns drawing to the window.
 */
#include "DeviceTestFixture.h"

#include <memory>
#include <tuple>

namespace {

// Pass-through vertex program: positions are already in clip space, so no matrix is needed.
const char* kVertexProgram = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    Out.position = In.position;
    Out.texCoord = In.texCoord;
    return Out;
}
)";

const char* kTexturedFragmentProgram = R"(
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform sampler2D baseMap : TEXUNIT0;
};
float4 main_fp(FS_INPUT In) : COLOR {
    return tex2D(In.baseMap, In.texCoord);
}
)";

// Point filtering and edge clamping make sampled texels come back unblended, so the colour checks
// can expect exact values.
std::unique_ptr<ITextureObject> makeTargetTexture(IRenderDevice* device, int size, PixelFormat format) {
    TextureDesc td;
    td.width = td.height = size;
    td.format = format;
    td.usage = TEXTURE_USAGE_RENDER_TARGET;
    td.minFilter = td.magFilter = FILTER_POINT;
    td.wrapS = td.wrapT = WRAP_CLAMP_TO_EDGE;
    return std::unique_ptr<ITextureObject>(device->createTexture(td));
}

}  // namespace

TEST_F(DeviceTest, GLRenderDeviceRendersToATextureThroughTheFboManager) {
    std::unique_ptr<ITextureObject> colour = makeTargetTexture(device, 16, PF_BYTE_RGBA32);
    RenderTextureDesc rd;
    rd.colourTexture = colour.get();
    rd.hasDepth = true;
    rd.depthBits = 1;  // 24 bits
    rd.hasStencil = true;
    rd.stencilBits = 2;  // 8 bits
    std::unique_ptr<IRenderTexture> target(device->createRenderTexture(rd));
    ASSERT_NE(target, nullptr) << "error " << device->getLastError();
    EXPECT_EQ(target->getKind(), IRenderTarget::KIND_RENDER_TEXTURE);
    EXPECT_EQ(target->getWidth(), 16);

    // Draw into the texture: green background, red quad in the middle.
    device->setRenderTarget(target.get());
    EXPECT_EQ(device->getRenderTarget(), target.get());
    device->setViewport(0, 0, 16, 16);
    device->disableDepthTest();
    const float green[4] = {0, 1, 0, 1};
    device->clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, green, 1.0f, 0);
    const float red[4] = {1, 0, 0, 1};
    device->setCurrentColor(red);
    drawQuad(0.5f);
    // readPixels packs three bytes per pixel, which is why the lookup below multiplies the pixel
    // index by 3. Pixel (8, 8) starts at byte (8 * 16 + 8) * 3 = 408.
    std::vector<unsigned char> rgb(static_cast<size_t>(target->getPixelDataSize()));
    ASSERT_TRUE(target->readPixels(rgb.data(), device));
    auto at = [&](int x, int y) {
        size_t i = (static_cast<size_t>(y) * 16 + x) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    EXPECT_TRUE(colourNear(at(8, 8), 255, 0, 0));
    EXPECT_TRUE(colourNear(at(1, 1), 0, 255, 0));
    // Reading pixels leaves the texture bound as the current target.
    EXPECT_EQ(device->getRenderTarget(), target.get());

    // Then sample the texture on the window.
    device->setRenderTarget(nullptr);
    device->setViewport(0, 0, kSize, kSize);
    std::unique_ptr<IShaderObject> vp(compile(kVertexProgram, true));
    std::unique_ptr<IShaderObject> fp(compile(kTexturedFragmentProgram, false));
    ASSERT_NE(vp, nullptr) << log.text();
    ASSERT_NE(fp, nullptr) << log.text();
    // Samplers are reported under their Cg names.
    EXPECT_EQ(fp->getSamplerNames(), std::vector<std::string>{"In.baseMap"});
    clearWindow(0, 0, 0);
    device->bindVertexShader(vp.get());
    device->bindFragmentShader(fp.get());
    device->setTexture(0, colour.get());
    drawQuad();
    // The quad samples the whole texture, so the window shows its red centre and green border.
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), 255, 0, 0));
    EXPECT_TRUE(colourNear(pixel(2, 2), 0, 255, 0));
    device->setTexture(0, nullptr);
    device->unbindVertexShader();
    device->unbindFragmentShader();
}

TEST_F(DeviceTest, GLRenderDeviceCopiesTheTargetIntoATexture) {
    std::unique_ptr<ITextureObject> colour = makeTargetTexture(device, 16, PF_BYTE_RGBA32);
    RenderTextureDesc rd;
    rd.colourTexture = colour.get();
    std::unique_ptr<IRenderTexture> target(device->createRenderTexture(rd));
    ASSERT_NE(target, nullptr);

    // The window: left half blue, right half yellow.
    clearWindow(0, 0, 1);
    device->setScissorRect(kSize / 2, 0, kSize / 2, kSize);
    clearWindow(1, 1, 0);
    device->disableScissor();

    // Same size: a direct copy of the 16 x 16 window area at (8, 8).
    device->copyToTexture(8, 8, 16, 16, target.get(), 0, 0, 16, 16);
    std::vector<unsigned char> rgba(16 * 16 * 4);
    // The colour texture is read as four bytes per texel. Index (8 * 16 + 2) * 4 + 2 is the blue
    // byte of texel (2, 8).
    ASSERT_TRUE(colour->readPixels(rgba.data(), 0));
    EXPECT_EQ(rgba[(8 * 16 + 2) * 4 + 2], 255);   // left: blue
    EXPECT_EQ(rgba[(8 * 16 + 13) * 4 + 0], 255);  // right: yellow
    EXPECT_EQ(rgba[(8 * 16 + 13) * 4 + 2], 0);

    // Different size: scaled through the scratch texture.
    device->copyToTexture(0, 0, kSize, kSize, target.get(), 0, 0, 16, 16);
    ASSERT_TRUE(colour->readPixels(rgba.data(), 0));
    EXPECT_EQ(rgba[(8 * 16 + 1) * 4 + 2], 255);
    EXPECT_EQ(rgba[(8 * 16 + 14) * 4 + 1], 255);
    // The scaled copy leaves no side effects: the window is the target again and unit 0 has no
    // texture.
    EXPECT_EQ(device->getRenderTarget(), window);
    EXPECT_EQ(device->getTexture(0), nullptr);
}

TEST_F(DeviceTest, GLRenderDeviceProbesRenderTargetFormatsOnce) {
    const PixelFormat candidates[] = {PF_BYTE_RGBA32, PF_BYTE_RGB24};
    // Zero depth and stencil bits accept the first candidate. With 24 depth and 8 stencil bits
    // RGBA32 still comes first, and passing only the second candidate returns RGB24. Seven depth
    // and three stencil bits match no combination, so PF_UNKNOWN comes back.
    EXPECT_EQ(device->findRenderTargetFormat(0, 0, candidates, 2), PF_BYTE_RGBA32);
    EXPECT_EQ(device->findRenderTargetFormat(24, 0, candidates, 2), PF_BYTE_RGBA32);
    EXPECT_EQ(device->findRenderTargetFormat(24, 8, candidates, 2), PF_BYTE_RGBA32);
    EXPECT_EQ(device->findRenderTargetFormat(24, 8, candidates + 1, 1), PF_BYTE_RGB24);
    EXPECT_EQ(device->findRenderTargetFormat(7, 3, candidates, 2), PF_UNKNOWN);
    EXPECT_TRUE(device->hasDepthTextures());
    // Combinations are keyed by (format, depth bits, stencil bits). A depth format with no extra
    // buffers appears in the set when depth textures are supported.
    EXPECT_TRUE(device->getRenderTargetCombinations().count(std::make_tuple(int(PF_DEPTH24), 0, 0)));
    EXPECT_NE(log.text().find("Depth-24bits: supported\n"), std::string::npos);
}

TEST_F(DeviceTest, GLRenderDeviceRenderTextureErrors) {
    RenderTextureDesc none;
    // A target with no colour texture at all is rejected with its own code, which reportLastError
    // logs as an unknown error.
    EXPECT_EQ(device->createRenderTexture(none), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_NO_COLOR_TEXTURE);
    log.clear();
    device->reportLastError();
    EXPECT_EQ(log.text(), "RenderDevice ERROR UNKNOWN\n");

    // A depth texture as the only attachment renders depth.
    std::unique_ptr<ITextureObject> depth = makeTargetTexture(device, 16, PF_DEPTH24);
    RenderTextureDesc rd;
    rd.colourTexture = depth.get();
    rd.hasDepth = true;
    // A depth texture given as the colour texture is accepted, and the error stays at none.
    std::unique_ptr<IRenderTexture> target(device->createRenderTexture(rd));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_NONE);
    device->setRenderTarget(target.get());
    device->clear(CLEAR_DEPTH, nullptr, 0.5f, 0);
    device->setRenderTarget(nullptr);
    std::vector<unsigned> values(16 * 16);
    ASSERT_TRUE(depth->readPixels(values.data(), 0));
    // Depth reads back as unsigned 32-bit values, so dividing by 2^32 - 1 recovers the 0.5 the
    // clear wrote.
    EXPECT_NEAR(values[0] / 4294967295.0, 0.5, 1e-3);
}
