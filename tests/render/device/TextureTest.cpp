/*
 * Tests the device's texture objects: creation from S3TC-compressed blocks, mip chains built in
 * memory for uncompressed images, and refusal of formats the given capabilities lack. It also
 * covers cube maps and lock/unlock uploads. Results are checked through readPixels, through the
 * device's texture memory total, and through GL queries on the texture's GL id via the
 * gldevice::gl table.
 */
#include "DeviceTestFixture.h"

#include "render/device/GLTexture.h"

#include <cstring>
#include <memory>

using gldevice::gl;

namespace {

const char* kVertexProgram = R"(
struct VS_OUTPUT { float4 position : POSITION; float2 texCoord : TEXCOORD0; };
VS_OUTPUT main_vp(float4 position : POSITION, float2 texCoord : TEXCOORD0) {
    VS_OUTPUT Out;
    Out.position = position;
    Out.texCoord = texCoord;
    return Out;
}
)";

// The sampler is tied to unit 0, matching setTexture(0, ...) in the test.
const char* kTexturedFragmentProgram = R"(
uniform sampler2D baseMap : TEXUNIT0;
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    return tex2D(baseMap, texCoord);
}
)";

// One DXT5 block: opaque alpha, every texel colour 0 (pure red in RGB565).
void dxt5RedBlock(unsigned char* block) {
    std::memset(block, 0, 16);
    block[0] = 255;   // alpha0
    block[1] = 0;     // alpha1, indices 0 -> alpha0
    block[8] = 0x00;  // colour0 = 0xF800 little-endian
    block[9] = 0xF8;
    block[10] = 0x1F;  // colour1 = blue
    block[11] = 0x00;
    // indices all 0 -> colour0
}

}  // namespace

TEST_F(DeviceTest, GLRenderDeviceUploadsAndSamplesDxt5) {
    // An 8 x 8 DXT5 image is 2 x 2 blocks of 4 x 4 texels at 16 bytes each, so 4 * 16 = 64 bytes.
    // That is both the upload size and the memory counted.
    unsigned char blocks[4 * 16];
    for (int i = 0; i < 4; ++i) dxt5RedBlock(blocks + i * 16);
    TextureDesc td;
    td.width = td.height = 8;
    td.format = PF_DXT5;
    td.data = blocks;
    td.minFilter = td.magFilter = FILTER_POINT;
    const uint64_t before = device->getTextureMemory();
    std::unique_ptr<ITextureObject> texture(device->createTexture(td));
    EXPECT_EQ(device->getTextureMemory(), before + 64);
    EXPECT_EQ(texture->getMemorySize(), 64u);

    unsigned char back[64];
    // readPixels on a compressed texture returns the stored blocks, which must match the upload
    // byte for byte.
    ASSERT_TRUE(texture->readPixels(back, 0));
    EXPECT_EQ(std::memcmp(back, blocks, 64), 0);

    std::unique_ptr<IShaderObject> vp(compile(kVertexProgram, true));
    std::unique_ptr<IShaderObject> fp(compile(kTexturedFragmentProgram, false));
    ASSERT_NE(vp, nullptr) << log.text();
    ASSERT_NE(fp, nullptr) << log.text();
    clearWindow(0, 0, 0);
    device->bindVertexShader(vp.get());
    device->bindFragmentShader(fp.get());
    device->setTexture(0, texture.get());
    drawQuad();
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), 255, 0, 0));
    device->setTexture(0, nullptr);
    device->unbindVertexShader();
    device->unbindFragmentShader();
    texture.reset();
    // Destroying the texture returns its 64 bytes to the device total.
    EXPECT_EQ(device->getTextureMemory(), before);
}

TEST_F(DeviceTest, GLRenderDeviceGeneratesTheMipChainInMemory) {
    // 4 x 4 RGBA without a chain, levels up to 2 wanted.
    unsigned char image[4 * 4 * 4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) image[(y * 4 + x) * 4 + c] = static_cast<unsigned char>(10 * c + x + 2 * y);
    TextureDesc td;
    td.width = td.height = 4;
    td.format = PF_BYTE_RGBA32;
    td.data = image;
    // A 4 x 4 image has levels 4, 2 and 1 texels wide, so level 2 is its last level.
    td.maxMipLevels = 5;  // more than the chain has: clamped to 2
    td.mipFilter = FILTER_LINEAR;
    std::unique_ptr<ITextureObject> texture(device->createTexture(td));
    GLTexture* t = static_cast<GLTexture*>(texture.get());
    EXPECT_EQ(t->getLastMipLevel(), 2);

    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, t->getGLId());
    unsigned char level1[2 * 2 * 4], level2[4];
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    gl.GetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
    GLint width2 = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width2);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width2, 1);
    // Level 1 texel (0, 0): average of x 0..1, y 0..1 -> 10c + (0+1+2+3)/4
    // = 10c + 1.5, rounded down.
    EXPECT_EQ(level1[0], 1);
    EXPECT_EQ(level1[1], 11);
    // Texel (1, 1): x 2..3, y 2..3 -> 10c + (2+3+4+4+... ) = 10c + 7.5 -> 7.
    EXPECT_EQ(level1[(1 * 2 + 1) * 4 + 0], 7);
    // Level 2: average of the level-1 texels 1, 3, 5, 7 -> 4.
    EXPECT_EQ(level2[0], 4);
    // Alpha is channel 3, so the level-1 alphas are 31, 33, 35 and 37, and their average is 10 * 3
    // + 4 = 34.
    EXPECT_EQ(level2[3], 34);
}

TEST_F(DeviceTest, GLRenderDeviceTextureWithoutCompressionSupportHasNoStorage) {
    // A copy of the capabilities with S3TC switched off is passed straight to the GLTexture
    // constructor, so the device's own capabilities are left unchanged.
    GLCapabilities caps = device->getCapabilities();
    caps.s3tc = false;
    TextureDesc td;
    td.width = td.height = 4;
    td.format = PF_DXT1;
    const uint64_t before = device->getTextureMemory();
    GLTexture texture(*device, td, caps);
    // No storage means nothing is added to the texture memory total.
    EXPECT_FALSE(texture.hasStorage());
    EXPECT_EQ(device->getTextureMemory(), before);

    caps.floatTextures = false;
    td.format = PF_FLOAT_RGBA128;
    log.clear();
    GLTexture floating(*device, td, caps);
    EXPECT_FALSE(floating.hasStorage());
    EXPECT_EQ(log.text(), "GLTexture::GLTexture: current video card does not support floating point textures\n");
}

TEST_F(DeviceTest, GLRenderDeviceTextureLockAndCubeFaces) {
    TextureDesc td;
    td.width = td.height = 2;
    td.format = PF_BYTE_RGB24;
    td.type = TEXTURE_CUBE;
    std::vector<unsigned char> faces(6 * 2 * 2 * 3);
    // Each face is 2 * 2 * 3 = 12 bytes, so i / 12 is the face number and face f is filled with 40
    // * f. Face 4 therefore reads back 160.
    for (size_t i = 0; i < faces.size(); ++i) faces[i] = static_cast<unsigned char>(i / 12 * 40);
    td.data = faces.data();
    std::unique_ptr<ITextureObject> cube(device->createTexture(td));
    EXPECT_EQ(cube->getNumFaces(), 6);
    unsigned char back[12];
    ASSERT_TRUE(cube->readPixels(back, 4));
    EXPECT_EQ(back[0], 160);

    TextureDesc plain;
    plain.width = plain.height = 2;
    plain.format = PF_L8;
    std::unique_ptr<ITextureObject> luminance(device->createTexture(plain));
    const unsigned char values[4] = {1, 2, 3, 4};
    // A write lock followed by an unlock with data uploads those bytes into level 0.
    luminance->lock(0, 0, LOCK_WRITE);
    luminance->unlock(values);
    unsigned char read[4] = {};
    ASSERT_TRUE(luminance->readPixels(read, 0));
    EXPECT_EQ(read[3], 4);
    const unsigned char other[4] = {9, 9, 9, 9};
    luminance->lock(0, 0, LOCK_READ_ONLY);
    luminance->unlock(other);  // a read-only lock uploads nothing
    ASSERT_TRUE(luminance->readPixels(read, 0));
    // The texture still holds the values from the write lock.
    EXPECT_EQ(read[0], 1);
}
