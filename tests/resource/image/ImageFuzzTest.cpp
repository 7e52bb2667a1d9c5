// Truncated and randomly damaged image files never crash a reader, never
// read outside their data (the sanitizer build checks) and, when a reader
// accepts one, give a consistent image.
#include "ImageTestSupport.h"
#include "resource/image/ImageIO.h"

#include <random>

namespace {

// Reads each file whole, then cut short at many lengths, then with random bytes overwritten. A
// crash or out-of-bounds read fails the run; a reader that returns false passes; an accepted image
// must pass checkConsistent. Files are produced by ImageMagick through convert().
class ImageFuzz : public ImageFolderTest {
protected:
    using Reader = bool (*)(const std::vector<uint8_t>&, ImageData&);

    // An empty vector passes a null pointer with size 0, so every reader also sees the empty
    // input. Any kind other than "png" or "jpg" goes to the DDS reader with fixed extra arguments.
    static bool readAny(const std::string& kind, const std::vector<uint8_t>& file, ImageData& out) {
        const unsigned char* data = file.empty() ? nullptr : file.data();
        if (kind == "png") return imageio::readPng("fuzz", data, file.size(), out);
        if (kind == "jpg") return imageio::readJpeg("fuzz", data, file.size(), out);
        return imageio::readDds("fuzz", data, file.size(), true, 1, out);
    }

    // Positive dimensions are required of every accepted image. The byte count is checked only for
    // uncompressed, single-level, non-cube images, where it must be exactly width * height *
    // channels.
    static void checkConsistent(const ImageData& image) {
        ASSERT_GT(image.width, 0);
        ASSERT_GT(image.height, 0);
        if (!image.isCompressed() && image.lastMipLevel == 0 && !image.isCubeMap) {
            EXPECT_EQ(image.data.size(), size_t(image.width) * image.height * image.channels);
        }
    }

    // The intact file must read first, so a failure later comes from the damage and not from the
    // source file.
    void hammer(const std::string& file, const std::string& kind) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> original = bytes(file);
        ASSERT_FALSE(original.empty());
        ImageData image;
        ASSERT_TRUE(readAny(kind, original, image)) << log.text();

        // Every cut in the first few hundred bytes, then every 37th.
        for (size_t length = 0; length < original.size(); length += length < 400 ? 1 : 37) {
            // The length never reaches the full size. For a 1000-byte file the cuts are 0 to 399,
            // then 400, 437, 474 and so on.
            std::vector<uint8_t> cut(original.begin(), original.begin() + length);
            if (readAny(kind, cut, image)) checkConsistent(image);
        }
        // A fixed seed gives the same 400 damaged files on every run, so a failure can be
        // reproduced.
        std::mt19937 random(12345);
        for (int round = 0; round < 400; ++round) {
            std::vector<uint8_t> damaged = original;
            // One to eight bytes change per round.
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i) {
                // Mostly in the headers, where the sizes live.
                const size_t span = random() % 2 ? std::min<size_t>(damaged.size(), 160) : damaged.size();
                damaged[random() % span] = static_cast<uint8_t>(random());
            }
            if (readAny(kind, damaged, image)) checkConsistent(image);
        }
    }
};

// Covers 8-bit RGBA, a 16-colour palette and 16-bit RGB.
TEST_F(ImageFuzz, DamagedPngFiles) {
    convert("-seed 3 -size 32x16 plasma: -alpha set -depth 8 png32:a.png");
    convert("-seed 3 -size 32x16 plasma: -colors 16 png8:b.png");
    convert("-seed 3 -size 32x16 plasma: -depth 16 png48:c.png");
    for (const char* file : {"a.png", "b.png", "c.png"}) hammer(file, "png");
}

// Covers a plain JPEG and an interlaced one.
TEST_F(ImageFuzz, DamagedJpegFiles) {
    convert("-seed 3 -size 32x16 plasma: a.jpg");
    convert("-seed 3 -size 32x16 plasma: -interlace plane b.jpg");
    for (const char* file : {"a.jpg", "b.jpg"}) hammer(file, "jpg");
}

// Covers uncompressed, DXT1 and DXT5 DDS files, each with the tool's default mip chain.
TEST_F(ImageFuzz, DamagedDdsFiles) {
    convert("-seed 3 -size 32x16 plasma: -alpha set -define dds:compression=none a.dds");
    convert("-seed 3 -size 32x16 plasma: -define dds:compression=dxt1 b.dds");
    convert("-seed 3 -size 32x16 plasma: -alpha set -define dds:compression=dxt5 c.dds");
    for (const char* file : {"a.dds", "b.dds", "c.dds"}) hammer(file, "dds");
}

}  // namespace
