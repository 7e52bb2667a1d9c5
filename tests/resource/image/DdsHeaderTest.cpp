// DDS headers no tool writes on request: unsupported formats, cube maps,
// odd mip counts and hostile sizes.
#include "DdsBuilder.h"
#include "ImageTestSupport.h"
#include "resource/image/ImageIO.h"

namespace {

bool read(const std::vector<uint8_t>& file, ImageData& out, bool flip = false, int skip = 0) {
    return imageio::readDds("t.dds", file.data(), file.size(), flip, skip, out);
}

TEST(DdsHeader, UnsupportedPixelFormatsAreNamed) {
    struct Case {
        DdsHeader header;
        const char* message;
    };
    auto rgb = [](uint32_t bits, uint32_t alphaMask, bool alpha) {
        DdsHeader h;
        h.bitCount = bits;
        h.aMask = alphaMask;
        h.pixelFlags = alpha ? 0x41 : 0x40;
        return h;
    };
    DdsHeader dxt2;
    dxt2.fourCC = "DXT2";
    DdsHeader luminance;
    luminance.pixelFlags = 0x20000;
    const Case cases[] = {
        {rgb(16, 0, false), "'t.dds' has unsupported pixel format DDS_R5G6B5\n"},
        {rgb(32, 0, false), "'t.dds' has unsupported pixel format DDS_X8R8G8B8\n"},
        {rgb(8, 0, false), "'t.dds' has unsupported pixel format (Unknow format)\n"},
        {rgb(16, 0x8000, true), "'t.dds' has unsupported pixel format DDS_A1R5G5B5\n"},
        {rgb(16, 0xf000, true), "'t.dds' has unsupported pixel format DDS_A4R4G4B4\n"},
        {rgb(32, 0xc0000000, true), "'t.dds' has unsupported pixel format DDS_A2R10G10B10\n"},
        {rgb(24, 0xff, true), "'t.dds' has unsupported pixel format (Unknow format)\n"},
        {dxt2, "'t.dds' has an invalid dxt format, only DXT1, DXT3 and DXT5 are support.\n"},
        {luminance, "'t.dds' has unsupported pixel format (Unknow format)\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ImageData image;
        EXPECT_FALSE(read(c.header.build(4096), image));
        EXPECT_EQ(log.text(), c.message);
    }
}

TEST(DdsHeader, MagicShortFilesAndShortPayloads) {
    LogCapture log;
    ImageData image;
    DdsHeader bad;
    bad.magic = "PNG\x89";
    EXPECT_FALSE(read(bad.build(48), image));
    EXPECT_EQ(log.text(), "'t.dds' is an invalid DDS file. Header code: 'PNG\x89'\n");
    log.clear();

    DdsHeader lower;
    lower.magic = "dds ";
    EXPECT_TRUE(read(lower.build(48), image));  // the code is compared without case

    std::vector<uint8_t> tiny = DdsHeader().build(0);
    tiny.resize(127);
    EXPECT_FALSE(read(tiny, image));
    EXPECT_EQ(log.text(), "");

    EXPECT_FALSE(read(DdsHeader().build(47), image));
    EXPECT_EQ(log.text(), "Error loading 't.dds': Corrupt dds image file.\n");
}

TEST(DdsHeader, HostileSizesAreRefusedBeforeAllocation) {
    // Sizes whose products overflow 32 bits, or ask for far more than the
    // file holds, must fail cleanly (and quickly) rather than allocate.
    const uint32_t sizes[][3] = {
        {0, 4, 0}, {4, 0, 0}, {0xffffffffu, 0xffffffffu, 0}, {65536, 65536, 0}, {0x10000001, 16, 0},
        {4096, 4096, 0xffffffffu}, {4, 4, 1000},
    };
    for (const auto& s : sizes) {
        for (const char* fourCC : {"", "DXT1", "DXT5"}) {
            DdsHeader h;
            h.width = s[0];
            h.height = s[1];
            h.mipMapCount = s[2];
            h.caps1 |= 0x400000;
            h.fourCC = fourCC;
            LogCapture log;
            ImageData image;
            const std::vector<uint8_t> file = h.build(256);
            const bool ok = read(file, image);
            // Only the 4 x 4 chain with a huge count fits the file: its count
            // stops at the 1 x 1 level.
            if (ok) {
                EXPECT_EQ(s[0], 4u);
                EXPECT_EQ(image.lastMipLevel, 2);
            } else {
                EXPECT_EQ(log.text(), "Error loading 't.dds': Corrupt dds image file.\n");
            }
        }
    }
}

TEST(DdsHeader, MipCountsAndSkipping) {
    DdsHeader h;
    h.width = h.height = 256;
    h.caps1 |= 0x400000;
    h.mipMapCount = 1;
    ImageData image;
    ASSERT_TRUE(read(h.build(256 * 256 * 3), image));
    EXPECT_EQ(image.lastMipLevel, 0);

    // Without the caps bit the count is ignored.
    h.caps1 = 0x1000;
    h.mipMapCount = 9;
    ASSERT_TRUE(read(h.build(256 * 256 * 3), image));
    EXPECT_EQ(image.lastMipLevel, 0);

    h.caps1 |= 0x400000;
    size_t chain = 0;
    for (int s = 256; s >= 1; s /= 2) chain += size_t(s) * s * 3;
    ASSERT_TRUE(read(h.build(chain), image, false, 1));
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(image.lastMipLevel, 7);  // eight levels remain
    EXPECT_EQ(image.data.size(), chain - 256 * 256 * 3);

    // Skipping more levels than the image has keeps them all.
    h.mipMapCount = 2;
    ASSERT_TRUE(read(h.build(256 * 256 * 3 + 128 * 128 * 3), image, false, 2));
    EXPECT_EQ(image.width, 256);
}

TEST(DdsHeader, CubeMapsKeepFaceMajorOrderAndAreNeverSkipped) {
    DdsHeader h;
    h.width = h.height = 4;
    h.bitCount = 32;
    h.pixelFlags = 0x41;
    h.aMask = 0xff000000;
    h.caps1 = 0x1000 | 0x8 | 0x400000;
    h.caps2 = 0x200 | 0xfc00;
    h.mipMapCount = 3;
    const size_t face = (16 + 4 + 1) * 4;
    std::vector<uint8_t> file = h.build(face * 6);
    // Every byte of a face holds the face number; every level's first byte
    // its level number on top.
    for (int f = 0; f < 6; ++f) {
        uint8_t* base = file.data() + 128 + f * face;
        std::fill(base, base + face, static_cast<uint8_t>(f * 16));
        base[16 * 4] += 1;
        base[20 * 4] += 2;
    }
    ImageData image;
    ASSERT_TRUE(read(file, image, false, 1));
    EXPECT_TRUE(image.isCubeMap);
    EXPECT_EQ(image.width, 4);  // not skipped
    EXPECT_EQ(image.lastMipLevel, 2);
    ASSERT_EQ(image.data.size(), face * 6);
    EXPECT_EQ(image.data[5 * face], 5 * 16);
    EXPECT_EQ(image.data[5 * face + 16 * 4], 5 * 16 + 1);

    // Too little data for six faces.
    file.resize(128 + face * 6 - 1);
    LogCapture log;
    EXPECT_FALSE(read(file, image));
    EXPECT_EQ(log.text(), "Error loading 't.dds': Corrupt dds image file.\n");
}

}  // namespace
