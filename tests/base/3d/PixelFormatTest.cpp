/*
 * Checks the pixel format table, texture upload planning and pixel conversion. PixelFormatUtil
 * supplies memory sizes, component counts, GL values, flags and mip chain lengths.
 * TextureUpload::prepare turns a base level plus any stored mips into a list of images: where the
 * input holds a level, the image points into the input, and further levels are generated by
 * rounded-down averages. uploadTextureData hands that list to a level sink, framed by unpack
 * alignment calls for uncompressed data. The conversion tests cover byte layouts and how floats
 * round to half precision.
 */
#include "base/3d/PixelConversion.h"
#include "base/3d/PixelFormatUtil.h"
#include "base/3d/TextureUpload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compressed formats count whole 4 x 4 blocks, so 1 x 1 DXT5 is one 16-byte block and 5 x 5 DXT1
// is 2 x 2 blocks of 8 bytes, 32 in all. Uncompressed sizes are width times height times bytes per
// pixel times depth, e.g. 4 x 4 x 3 x 2 = 96.
TEST(PixelFormatUtilTest, MemorySizesAndComponentCounts) {
    struct Case {
        int width, height, format, depth;
        uint64_t bytes;
    };
    // A 4 x 4 DXT1_A of depth 7 still gives one 8-byte block, and unknown or out-of-range formats
    // give 0.
    const Case cases[] = {
        {1, 1, PF_DXT5, 1, 16},        {5, 5, PF_DXT1, 1, 32},          {4, 4, PF_BYTE_RGB24, 2, 96},
        {4, 4, PF_DXT1_A, 7, 8},       {8, 4, PF_DXT3, 1, 32},          {3, 3, PF_FLOAT_RGBA128, 1, 144},
        {2, 2, PF_FLOAT_RGB48, 1, 24}, {1024, 1024, PF_BYTE_RGBA32, 1, 4u << 20},
        {16, 16, PF_DEPTH24, 1, 1024}, {7, 1, PF_UNKNOWN, 1, 0},        {4, 4, 99, 1, 0},
        // Beyond 32 bits without wrapping.
        {65536, 65536, PF_FLOAT_RGBA128, 1, 1ull << 36},
    };
    // The last case, 65536 x 65536 texels of 16 bytes, is 2^36 bytes, which the 64-bit result
    // holds.
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, PixelFormatUtil::getMemorySize(c.width, c.height, c.format, c.depth))
            << "format " << c.format << " " << c.width << "x" << c.height;

    // One expected count per format index in enum order; indices below 0 or at PF_COUNT give 0.
    const int counts[PF_COUNT] = {0, 1, 1, 1, 2, 3, 3, 4, 4, 3, 4, 4, 4, 1, 3, 4, 1, 3, 4, 4, 1, 1, 1};
    for (int format = 0; format < PF_COUNT; ++format)
        EXPECT_EQ(counts[format], PixelFormatUtil::getComponentCount(format)) << format;
    EXPECT_EQ(0, PixelFormatUtil::getComponentCount(-1));
    EXPECT_EQ(0, PixelFormatUtil::getComponentCount(PF_COUNT));

    // A few rows against the values GL expects.
    EXPECT_EQ(0x8058u, PixelFormatUtil::getInfo(PF_BYTE_BGRA32).glInternalFormat);
    EXPECT_EQ(0x80E1u, PixelFormatUtil::getInfo(PF_BYTE_BGRA32).glPixelFormat);
    EXPECT_EQ(0x83F3u, PixelFormatUtil::getInfo(PF_DXT5).glInternalFormat);
    EXPECT_EQ(0x140Bu, PixelFormatUtil::getInfo(PF_FLOAT_RGBA64).glComponentType);
    EXPECT_EQ(24, PixelFormatUtil::getInfo(PF_BYTE_RGBA32).shifts[0]);
    EXPECT_EQ(0xff0000u, PixelFormatUtil::getInfo(PF_BYTE_BGR24).masks[2]);
    EXPECT_TRUE(PixelFormatUtil::hasFlag(PF_L8, PixelFormatUtil::Luminance));
    EXPECT_TRUE(PixelFormatUtil::hasFlag(PF_DXT1_A, PixelFormatUtil::HasAlpha));
    EXPECT_FALSE(PixelFormatUtil::hasFlag(PF_DXT1, PixelFormatUtil::HasAlpha));
    // The chain follows the larger side down to 1: 1024 halves ten times, so 11 levels, while 1 x
    // 1 alone is 1 level.
    EXPECT_EQ(11, PixelFormatUtil::getFullMipChainLength(1024, 512, 1));
    EXPECT_EQ(1, PixelFormatUtil::getFullMipChainLength(1, 1, 1));
}

TEST(TextureUploadTest, GeneratesTheMipChainByRoundedDownAverages) {
    // 4 x 4 RGBA: channel r = x + 4y, g = 255 - that, b = 1 or 2, a = 255.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(x + 4 * y), static_cast<uint8_t>(255 - x - 4 * y),
                                         static_cast<uint8_t>(1 + (x + y) % 2), 255});
    TextureUpload upload;
    // Two further levels are asked for and none are stored in the data, so levels 1 and 2 are
    // generated, giving three images.
    ASSERT_TRUE(upload.prepare(4, 4, TextureUpload::Type2D, 1, PF_BYTE_RGBA32, 2, false, pixels.data(), pixels.size()));
    const auto& images = upload.getImages();
    ASSERT_EQ(3u, images.size());
    EXPECT_EQ(pixels.data(), images[0].data);  // level 0 straight from the data
    EXPECT_EQ(2, images[1].width);
    // Level 1 is 2 x 2 texels of 4 bytes, 16 bytes.
    EXPECT_EQ(16u, images[1].size);
    // Level 1 texel (0,0) averages r 0,1,4,5 -> 2 (rounded down from 2.5),
    // g 255,254,251,250 -> 252 (252.5), b 1,2,2,1 -> 1 (1.5).
    const uint8_t level1[16] = {2, 252, 1, 255, 4, 250, 1, 255, 10, 244, 1, 255, 12, 242, 1, 255};
    // Texel (1,0) averages r 2,3,6,7 to 4 (4.5 rounded down) and g 253,252,249,248 to 250 (250.5).
    EXPECT_EQ(0, std::memcmp(level1, images[1].data, 16));
    // Level 2 averages level 1: r (2+4+10+12)/4 = 7, g (252+250+244+242)/4 = 247.
    EXPECT_EQ(1, images[2].width);
    const uint8_t level2[4] = {7, 247, 1, 255};
    // Blue stays 1 at level 2, since all four level 1 texels hold 1.
    EXPECT_EQ(0, std::memcmp(level2, images[2].data, 4));
}

TEST(TextureUploadTest, ADimensionOfOneRepeatsItsSampleInEveryChannelType) {
    // 4 x 1 images halve to 2 x 1 and 1 x 1.
    const uint8_t bytes[4] = {10, 21, 30, 41};
    TextureUpload upload;
    ASSERT_TRUE(upload.prepare(4, 1, TextureUpload::Type2D, 1, PF_L8, 5, false, bytes, sizeof(bytes)));
    ASSERT_EQ(3u, upload.getImages().size());  // the chain ends at 1 x 1
    EXPECT_EQ(2, upload.getImages()[1].width);
    EXPECT_EQ(1, upload.getImages()[1].height);
    EXPECT_EQ(15, upload.getImages()[1].data[0]);  // (10+21)/2 rounded down
    // (30+41)/2 = 35.5, rounded down to 35.
    EXPECT_EQ(35, upload.getImages()[1].data[1]);
    // Level 2 averages level 1: (15+35)/2 = 25.
    EXPECT_EQ(25, upload.getImages()[2].data[0]);

    const uint16_t shorts[4] = {1000, 3001, 65535, 65534};
    uint16_t shortOut[2];
    // generateNextLevel reads a width x height x depth level and writes the halved one:
    // (1000+3001)/2 = 2000.5 gives 2000.
    ASSERT_TRUE(TextureUpload::generateNextLevel(shorts, 4, 1, 1, PF_L16, shortOut));
    EXPECT_EQ(2000, shortOut[0]);
    // (65535+65534)/2 = 65534.5 gives 65534; the sum 131069 does not fit in 16 bits, so it is
    // formed in a wider type.
    EXPECT_EQ(65534, shortOut[1]);

    const float floats[4] = {0.25f, 0.5f, -1.0f, 3.0f};
    float floatOut[2];
    ASSERT_TRUE(TextureUpload::generateNextLevel(floats, 4, 1, 1, PF_FLOAT_R32, floatOut));
    // Float channels are averaged without rounding: (0.25+0.5)/2 = 0.375 and (-1+3)/2 = 1.
    EXPECT_FLOAT_EQ(0.375f, floatOut[0]);
    EXPECT_FLOAT_EQ(1.0f, floatOut[1]);

    using pixelconversion::floatToHalf;
    using pixelconversion::halfToFloat;
    const uint16_t halves[4] = {floatToHalf(0.25f), floatToHalf(0.5f), floatToHalf(-1.0f), floatToHalf(3.0f)};
    uint16_t halfOut[2];
    // Half channels give the same averages, all exactly representable in half precision.
    ASSERT_TRUE(TextureUpload::generateNextLevel(halves, 4, 1, 1, PF_FLOAT_R16, halfOut));
    EXPECT_FLOAT_EQ(0.375f, halfToFloat(halfOut[0]));
    EXPECT_FLOAT_EQ(1.0f, halfToFloat(halfOut[1]));

    // 3-D: a 2 x 2 x 2 block of depth values averages to one texel.
    const uint32_t depths[8] = {0, 8, 16, 24, 32, 40, 48, 57};
    uint32_t depthOut;
    ASSERT_TRUE(TextureUpload::generateNextLevel(depths, 2, 2, 2, PF_DEPTH32, &depthOut));
    EXPECT_EQ(28u, depthOut);  // 225 / 8 rounded down

    // A compressed format cannot be averaged, so the call fails.
    EXPECT_FALSE(TextureUpload::generateNextLevel(bytes, 4, 4, 1, PF_DXT1, shortOut));
}

TEST(TextureUploadTest, PlansCompressedCubeAndShortData) {
    // DXT5 16 x 16 with a full chain in the data: 5 levels of 256, 64, 16,
    // 16, 16 bytes.
    std::vector<uint8_t> dxt(256 + 64 + 16 + 16 + 16, 0x5a);
    TextureUpload upload;
    // With stored mips, each image points into the data at the sum of the sizes of the levels
    // before it.
    ASSERT_TRUE(upload.prepare(16, 16, TextureUpload::Type2D, 1, PF_DXT5, 4, true, dxt.data(), dxt.size()));
    ASSERT_EQ(5u, upload.getImages().size());
    EXPECT_TRUE(upload.isCompressed());
    // Level 2 starts after the 256 + 64 bytes of levels 0 and 1.
    EXPECT_EQ(dxt.data() + 256 + 64, upload.getImages()[2].data);
    // Without a chain in the data only level 0 goes up.
    ASSERT_TRUE(upload.prepare(16, 16, TextureUpload::Type2D, 1, PF_DXT5, 4, false, dxt.data(), 256));
    EXPECT_EQ(1u, upload.getImages().size());
    // Too little data for what must be read: nothing is planned.
    EXPECT_FALSE(upload.prepare(16, 16, TextureUpload::Type2D, 1, PF_DXT5, 4, true, dxt.data(), 300));
    EXPECT_TRUE(upload.getImages().empty());
    // A 4 x 4 RGB24 level needs 48 bytes, and 47 is one short.
    EXPECT_FALSE(upload.prepare(4, 4, TextureUpload::Type2D, 1, PF_BYTE_RGB24, 0, false, dxt.data(), 47));

    // A 2 x 2 cube map, faces of one level together; level 1 generated for
    // each face from that face.
    std::vector<uint8_t> cube(6 * 4);
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 4; ++i) cube[face * 4 + i] = static_cast<uint8_t>(face * 10 + i * 2);
    ASSERT_TRUE(upload.prepare(2, 2, TextureUpload::TypeCube, 1, PF_L8, 1, false, cube.data(), cube.size()));
    const auto& images = upload.getImages();
    // The six faces of level 0 come first, then the six of level 1: 12 images.
    ASSERT_EQ(12u, images.size());
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(0, images[face].level);
        EXPECT_EQ(face, images[face].face);
        EXPECT_EQ(cube.data() + face * 4, images[face].data);
        EXPECT_EQ(1, images[6 + face].level);
        EXPECT_EQ(face * 10 + 3, images[6 + face].data[0]);
    }

    // Face-major data (as DDS files hold it) reordered level by level.
    std::vector<uint8_t> faceMajor;
    // Each face holds 4 bytes of level 0 and then 1 byte of level 1 (100 + face), so 5 bytes a
    // face and 30 in all.
    for (int face = 0; face < 6; ++face) faceMajor.insert(faceMajor.end(), {uint8_t(face), uint8_t(face), uint8_t(face),
                                                                            uint8_t(face), uint8_t(100 + face)});
    std::vector<uint8_t> levelMajor;
    ASSERT_TRUE(TextureUpload::cubeFacesToLevelMajor(faceMajor.data(), faceMajor.size(), 2, 2, PF_L8, 1, levelMajor));
    ASSERT_EQ(30u, levelMajor.size());
    // Level 0 of all six faces fills bytes 0 to 23, and level 1 follows from 24.
    EXPECT_EQ(5, levelMajor[20]);   // last face of level 0
    EXPECT_EQ(100, levelMajor[24]);  // level 1 of face 0
    EXPECT_EQ(105, levelMajor[29]);
    // 29 bytes is one short of the 30 that the layout needs.
    EXPECT_FALSE(TextureUpload::cubeFacesToLevelMajor(faceMajor.data(), 29, 2, 2, PF_L8, 1, levelMajor));
}

// Uncompressed levels are framed by an unpack alignment of 1 and a return to 4; a 3 x 2 RGB24 row
// is 9 bytes, not a multiple of 4. Compressed uploads set no alignment.
TEST(TextureUploadTest, UploadRoutineFramesUncompressedLevelsWithAlignmentOne) {
    struct Recorder : TextureUpload::ILevelSink {
        std::string calls;
        void setUnpackAlignment(int bytes) override { calls += "align " + std::to_string(bytes) + "; "; }
        void uploadImage(const TextureUpload::Image& image, bool compressed) override {
            calls += std::string(compressed ? "compressed " : "image ") + std::to_string(image.level) + " " +
                     std::to_string(image.width) + "x" + std::to_string(image.height) + "; ";
        }
    };
    const uint8_t rgb[3 * 3 * 2] = {};
    Recorder plain;
    ASSERT_TRUE(TextureUpload::uploadTextureData(3, 2, TextureUpload::Type2D, 1, PF_BYTE_RGB24, 9, false, rgb,
                                                 sizeof(rgb), plain));
    // 3 x 2 halves to 1 x 1, so the chain stops after level 1 although 9 further levels were asked
    // for.
    EXPECT_EQ("align 1; image 0 3x2; image 1 1x1; align 4; ", plain.calls);
    const uint8_t dxt[16] = {};
    Recorder compressed;
    ASSERT_TRUE(TextureUpload::uploadTextureData(4, 4, TextureUpload::Type2D, 1, PF_DXT3, 2, false, dxt, sizeof(dxt),
                                                 compressed));
    // A compressed format with no stored mips uploads only level 0, as compressed levels are not
    // generated.
    EXPECT_EQ("compressed 0 4x4; ", compressed.calls);
    Recorder none;
    // 8 bytes is less than one 16-byte DXT3 block, so nothing reaches the sink.
    EXPECT_FALSE(TextureUpload::uploadTextureData(4, 4, TextureUpload::Type2D, 1, PF_DXT3, 0, false, dxt, 8, none));
    EXPECT_EQ("", none.calls);
}

TEST(PixelConversionTest, ByteFormatsAndHalfFloats) {
    const uint8_t rgb[6] = {10, 20, 30, 200, 100, 0};
    uint8_t bgra[8];
    ASSERT_TRUE(pixelconversion::convertPixels(rgb, PF_BYTE_RGB24, bgra, PF_BYTE_BGRA32, 2));
    // RGB to BGRA reverses the channel order and sets alpha to 255.
    const uint8_t expectedBgra[8] = {30, 20, 10, 255, 0, 100, 200, 255};
    EXPECT_EQ(0, std::memcmp(expectedBgra, bgra, 8));
    uint8_t la[4];
    ASSERT_TRUE(pixelconversion::convertPixels(bgra, PF_BYTE_BGRA32, la, PF_BYTE_LA16, 2));
    EXPECT_EQ(18, la[0]);  // 0.299*10 + 0.587*20 + 0.114*30 = 18.2
    EXPECT_EQ(255, la[1]);
    EXPECT_EQ(119, la[2]);  // 59.8 + 58.7 = 118.5, rounded
    uint8_t rgba[4];
    const uint8_t alpha = 77;
    // An alpha-only input lands in the alpha channel.
    ASSERT_TRUE(pixelconversion::convertPixels(&alpha, PF_A8, rgba, PF_BYTE_RGBA32, 1));
    EXPECT_EQ(77, rgba[3]);
    // Compressed sources and byte-to-float targets are refused.
    EXPECT_FALSE(pixelconversion::convertPixels(rgb, PF_DXT1, rgba, PF_BYTE_RGBA32, 1));
    EXPECT_FALSE(pixelconversion::convertPixels(rgb, PF_BYTE_RGB24, rgba, PF_FLOAT_R32, 1));

    using pixelconversion::floatToHalf;
    using pixelconversion::halfToFloat;
    // Values exactly representable in half precision survive the round trip. Among them are the
    // largest finite half 65504, the smallest normal 2^-14 and the smallest subnormal 2^-24.
    const float exact[] = {0.0f, 1.0f, -2.5f, 65504.0f, 6.103515625e-05f, 5.960464477539063e-08f, 0.333251953125f};
    for (float value : exact) EXPECT_EQ(value, halfToFloat(floatToHalf(value))) << value;
    EXPECT_EQ(0x3c00, floatToHalf(1.0f));
    EXPECT_EQ(0x7c00, floatToHalf(1e6f));                 // overflow to infinity
    EXPECT_EQ(0x0000, floatToHalf(1e-10f));               // underflow to zero
    EXPECT_EQ(0x3c00, floatToHalf(1.0f + 1.0f / 2048));   // half an ulp: ties to even, down
    EXPECT_EQ(0x3c02, floatToHalf(1.0f + 3.0f / 2048));   // one and a half: up
    EXPECT_EQ(0x3c01, floatToHalf(1.0f + 3.0f / 4096));   // three quarters: nearest
    // NaN stays NaN through both conversions.
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
}

}  // namespace
