// Device pieces that need no GL context.

#include "render/device/GLCapabilityProbe.h"
#include "render/device/GLRenderDevice.h"
#include "render/device/GLTexture.h"
#include "render/device/GLTextureFormats.h"
#include "render/device/GLVertexDeclaration.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/device/ShaderParameters.h"

#include <gtest/gtest.h>

// Only the leading major.minor is read. A third component or trailing text is ignored, and text
// without digits or a null pointer fails.
TEST(DeviceUnit, VersionStrings) {
    int major = 0, minor = 0;
    EXPECT_TRUE(GLCapabilityProbe::parseVersion("4.5 (Compatibility Profile) Mesa 22.3.6", major, minor));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 5);
    EXPECT_TRUE(GLCapabilityProbe::parseVersion("1.2.1", major, minor));
    EXPECT_EQ(minor, 2);
    EXPECT_TRUE(GLCapabilityProbe::parseVersion("1.3", major, minor));
    EXPECT_EQ(minor, 3);
    EXPECT_FALSE(GLCapabilityProbe::parseVersion("garbage", major, minor));
    EXPECT_FALSE(GLCapabilityProbe::parseVersion(nullptr, major, minor));
}

TEST(DeviceUnit, ExtensionsMatchWholeWords) {
    const std::string list = "GL_ARB_multitexture GL_EXT_stencil_wrap_extended GL_EXT_texture";
    EXPECT_TRUE(GLCapabilityProbe::extensionListContains(list, "GL_ARB_multitexture"));
    EXPECT_TRUE(GLCapabilityProbe::extensionListContains(list, "GL_EXT_texture"));
    // Matches whole space-separated names only, so a prefix of a longer name is not found.
    EXPECT_FALSE(GLCapabilityProbe::extensionListContains(list, "GL_EXT_stencil_wrap"));
    EXPECT_FALSE(GLCapabilityProbe::extensionListContains(list, "GL_ARB_multi"));
    // An empty name is never found.
    EXPECT_FALSE(GLCapabilityProbe::extensionListContains(list, ""));
}

// A requested size that is itself a listed pair is kept as it is.
TEST(DeviceUnit, FullscreenSizeFallsBackToListedModes) {
    SdlGLRenderDevice device;
    device.setScreenModes({1920, 1280, 1024, 800}, {1080, 1024, 768, 600});
    int w = 1280, h = 1024;
    device.chooseFullscreenSize(w, h);
    EXPECT_EQ(w, 1280);
    w = 1600;
    h = 1200;
    // 1600 x 1200 is not listed and becomes the listed 1024 x 768.
    device.chooseFullscreenSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    device.setScreenModes({1920, 800}, {1080, 600});
    w = 1280;
    h = 1024;
    // With only 1920 x 1080 and 800 x 600 listed, 1280 x 1024 becomes 800 x 600.
    device.chooseFullscreenSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // Index 2 is past the two modes, so both outputs become 0.
    device.getScreenMode(2, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    device.getScreenMode(0, w, h);
    EXPECT_EQ(w, 1920);
}

TEST(DeviceUnit, ShaderParametersKeepSetRegistersAndTransposeMatrices) {
    auto table = std::make_shared<ShaderParameterTable>();
    // Two parameters: In.m at register 2 and In.v at register 0.
    table->parameters = {{"In.m", 2}, {"In.v", 0}};
    table->byName = {{"In.m", 2}, {"In.v", 0}};
    ShaderParameters p(table);
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A matrix fills four registers, 2 to 5, so the block grows to six registers. The call returns
    // the starting register, and an unknown name returns -1.
    EXPECT_EQ(p.setMatrix("In.m", m), 2);
    EXPECT_EQ(p.setVector("In.none", m), -1);
    const ShaderParameters::Block& b = p.getPrimary();
    ASSERT_EQ(b.set.size(), 6u);
    // Register 0 was never written, so its flag stays 0.
    EXPECT_EQ(b.set[0], 0);
    EXPECT_EQ(b.set[2], 1);
    // Register 2 holds the first row of the column-major input.
    EXPECT_EQ(b.values[2 * 4 + 0], 1);
    // Transposition: m[4] = 5 becomes the second element of register 2, and m[15] = 16 ends
    // register 5.
    EXPECT_EQ(b.values[2 * 4 + 1], 5);
    EXPECT_EQ(b.values[5 * 4 + 3], 16);
    // lowest and highest bound only the registers that were written.
    EXPECT_EQ(b.lowest, 2);
    EXPECT_EQ(b.highest, 5);
    // Secondary writes go to a separate block and leave the primary's size alone.
    p.setSecondaryVectorByIndex(9, m);
    EXPECT_EQ(p.getPrimary().set.size(), 6u);
    EXPECT_EQ(p.getSecondary().highest, 9);
    // A negative index changes nothing, so lowest stays 2.
    p.setVectorByIndex(-1, m);  // ignored
    EXPECT_EQ(p.getPrimary().lowest, 2);
}

TEST(DeviceUnit, PixelFormatSizesAndMipAverages) {
    using namespace gltexformat;
    // DXT5 stores 16 bytes per 4 x 4 block, and a 1 x 1 image still takes a whole block.
    EXPECT_EQ(getMemorySize(1, 1, PF_DXT5, 1), 16u);
    // 5 x 5 rounds up to 2 x 2 blocks of 8 bytes each.
    EXPECT_EQ(getMemorySize(5, 5, PF_DXT1, 1), 32u);
    // The last argument doubles the 48 bytes of one 4 x 4 RGB image.
    EXPECT_EQ(getMemorySize(4, 4, PF_BYTE_RGB24, 2), 96u);
    // 4 x 1 halves to 2 x 1: the height of 1 repeats its sample.
    const unsigned char row[4] = {10, 21, 30, 41};
    unsigned char half[2];
    downsample(row, 4, 1, 1, PF_L8, half);
    // Pairs average with truncation: (10 + 21) / 2 = 15 and (30 + 41) / 2 = 35.
    EXPECT_EQ(half[0], 15);
    EXPECT_EQ(half[1], 35);
    const uint16_t wide[2] = {1000, 3001};
    uint16_t one = 0;
    downsample(reinterpret_cast<const unsigned char*>(wide), 2, 1, 1, PF_L16, reinterpret_cast<unsigned char*>(&one));
    // (1000 + 3001) / 2 truncates to 2000.
    EXPECT_EQ(one, 2000);
    const float f[2] = {1.0f, 2.0f};
    float fh = 0;
    downsample(reinterpret_cast<const unsigned char*>(f), 2, 1, 1, PF_FLOAT_R32, reinterpret_cast<unsigned char*>(&fh));
    EXPECT_FLOAT_EQ(fh, 1.5f);
    const uint16_t halves[2] = {0x3C00, 0x4000};  // 1.0, 2.0
    uint16_t h = 0;
    downsample(reinterpret_cast<const unsigned char*>(halves), 2, 1, 1, PF_FLOAT_R16, reinterpret_cast<unsigned char*>(&h));
    EXPECT_EQ(h, 0x3E00);  // 1.5
    EXPECT_STREQ(getFormatName(PF_SHORT_RGBA64), "PF_SHORT_RGBA64");
}

TEST(DeviceUnit, FilterAndErrorTables) {
    // With FILTER_NONE first, the result has no mipmap part.
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_NONE, FILTER_POINT), static_cast<GLenum>(GL_NEAREST));
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_POINT, FILTER_POINT), static_cast<GLenum>(GL_NEAREST_MIPMAP_NEAREST));
    // ANISOTROPIC in the first position gives a linear mipmap term, and NONE in the second gives a
    // nearest base.
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_ANISOTROPIC, FILTER_NONE), static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_NONE, FILTER_LINEAR), static_cast<GLenum>(GL_LINEAR));
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_POINT, FILTER_ANISOTROPIC), static_cast<GLenum>(GL_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_LINEAR, FILTER_LINEAR), static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));
    // A second argument that is not a known filter yields GL_NEAREST.
    EXPECT_EQ(GLTexture::minFilterFor(FILTER_LINEAR, 9), static_cast<GLenum>(GL_NEAREST));
    EXPECT_STREQ(getRenderErrorText(2), "Error: UNSUPPORTED COLOR BUFFER FORMAT");
    EXPECT_STREQ(getRenderErrorText(3), "Error: UNSUPPORTED DEPTH_BUFFER FORMAT");
    EXPECT_STREQ(getRenderErrorText(7), "Error: INVALID SHADER CODE");
    EXPECT_STREQ(getRenderErrorText(8), "Error: UNKNOWN");
    // Codes 1 and 42 have no entry of their own and fall back to the generic text.
    EXPECT_STREQ(getRenderErrorText(1), "ERROR UNKNOWN");
    EXPECT_STREQ(getRenderErrorText(42), "ERROR UNKNOWN");
}

TEST(DeviceUnit, VertexDeclarationPacksStreamsInRoleOrder) {
    VertexDeclarationDesc d;
    d.numStreams = 2;
    d.position.format = VEF_FLOAT3;
    d.normal.format = VEF_FLOAT3;
    d.color.format = VEF_UBYTE4_NORM;
    d.texCoords[0].format = VEF_FLOAT2;
    d.texCoords[1].format = VEF_NONE;
    // texCoords[2] comes after the absent texCoords[1], so it adds no element.
    d.texCoords[2].format = VEF_FLOAT2;  // after the first absent set: not counted
    d.tangent.format = VEF_SHORT4_NORM;
    // With numStreams = 2, stream 9 becomes stream 1.
    d.tangent.stream = 9;  // clamped to the last stream
    d.attributes[0].format = VEF_FLOAT1;
    d.attributes[0].attribute = 5;
    // A do-nothing owner, so the declaration can be built without a device.
    struct NoOwner : IGLResourceOwner {
        void resourceDestroyed(const void*) override {}
    } owner;
    GLVertexDeclaration decl(owner, d);
    // Stream 0: position 12 + normal 12 + colour 4 + texCoords[0] 8 + attribute 4 = 40.
    EXPECT_EQ(decl.getStride(0), 12 + 12 + 4 + 8 + 4);
    // Stream 1 holds only the tangent: four shorts, 8 bytes.
    EXPECT_EQ(decl.getStride(1), 8);
    const auto& e = decl.getElements();
    // Six elements: position, normal, colour, texCoords[0], tangent and the attribute.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[2].role, GLVertexDeclaration::ROLE_COLOR);
    // The colour follows position and normal: 12 + 12 = 24.
    EXPECT_EQ(e[2].offset, 24);
    EXPECT_EQ(e[4].stream, 1);
    EXPECT_EQ(e[4].unitOrAttribute, 14);
    EXPECT_EQ(e[5].unitOrAttribute, 5);
    // The attribute stays in stream 0 right after texCoords[0], at 12 + 12 + 4 + 8 = 36.
    EXPECT_EQ(e[5].offset, 36);
}

TEST(DeviceUnit, PackColorOrdersBytesRgbaFromLowToHigh) {
    SdlGLRenderDevice device;
    // Red goes in the lowest byte and alpha in the highest.
    EXPECT_EQ(device.packColor(1.0f, 0.0f, 0.0f, 0.0f), 0x000000FFu);
    EXPECT_EQ(device.packColor(0.0f, 0.0f, 0.0f, 1.0f), 0xFF000000u);
    // Inputs are clamped: 2.0 gives 255 green and -1.0 gives 0 blue.
    EXPECT_EQ(device.packColor(0.0f, 2.0f, -1.0f, 0.0f), 0x0000FF00u);
}
