// The image readers and writers against files ImageMagick writes and reads
// at test time.
#include "ImageTestSupport.h"
#include "resource/image/ImageFlip.h"
#include "resource/image/ImageIO.h"

#include <algorithm>

namespace {

// Reverses the rows of a top-row-first buffer.
std::vector<uint8_t> reversedRows(const std::vector<uint8_t>& pixels, size_t rowBytes) {
    // Bytes past the last whole row stay zero, and rowBytes must be non-zero.
    std::vector<uint8_t> out(pixels.size());
    const size_t rows = pixels.size() / rowBytes;
    for (size_t y = 0; y < rows; ++y)
        std::copy_n(pixels.begin() + y * rowBytes, rowBytes, out.begin() + (rows - 1 - y) * rowBytes);
    return out;
}

// BGR(A) bytes as RGB(A).
std::vector<uint8_t> swapRedBlue(std::vector<uint8_t> pixels, int channels) {
    // Stops before a trailing partial pixel, so a buffer whose size is not a multiple of channels
    // is never read past its end.
    for (size_t i = 0; i + 2 < pixels.size(); i += channels) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

class ImageReaders : public ImageFolderTest {
protected:
    // Both images are 32 x 16 and are written once per test into the fresh folder. Every case
    // below derives its files from them.
    void SetUp() override {
        ImageFolderTest::SetUp();
        // A colourful source and one with a varying alpha channel.
        convert("-seed 7 -size 32x16 plasma: -depth 8 source.png");
        // The white-to-black gradient becomes the alpha channel, so alpha runs from opaque to
        // transparent across the image.
        convert("source.png \\( -size 32x16 gradient:white-black \\) -alpha off -compose copy_opacity -composite "
                "-depth 8 png32:alpha.png");
    }
};

struct PngCase {
    const char* arguments;  // convert arguments writing case.png
    // Expected channel count after reading.
    int channels;
    int imageFormat;
    const char* layout;  // ImageMagick raw layout of the expected pixels
    // Largest allowed byte difference from the tool's decode; 1 for the 16-bit case, where
    // reducing to 8 bits may round differently.
    int tolerance;
};

TEST_F(ImageReaders, PngOfEveryColourTypeReadsAsTheToolDecodesIt) {
    // Grey palette and 16-colour palette files both come back as RGB. The grey-plus-alpha case has
    // an empty layout, so only its shape is checked.
    const PngCase cases[] = {
        {"source.png -colorspace gray -depth 8 -define png:color-type=0 case.png", 1, ImageData::FormatLuminance, "gray", 0},
        {"source.png -colorspace gray -depth 8 png8:case.png", 3, ImageData::FormatRGB, "rgb", 0},  // palette
        {"source.png -colorspace gray -depth 4 case.png", 1, ImageData::FormatLuminance, "gray", 0},
        {"source.png png24:case.png", 3, ImageData::FormatRGB, "rgb", 0},
        {"alpha.png png32:case.png", 4, ImageData::FormatRGBA, "rgba", 0},
        {"source.png -colors 16 png8:case.png", 3, ImageData::FormatRGB, "rgb", 0},
        {"source.png -depth 16 png48:case.png", 3, ImageData::FormatRGB, "rgb", 1},
        {"alpha.png -colorspace gray -define png:color-type=4 case.png", 2, ImageData::FormatRGB, "", 0},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        convert(c.arguments);
        ImageData image;
        ASSERT_TRUE(imageio::loadImage("case.png", false, 0, image)) << log.text();
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 16);
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(image.imageFormat, c.imageFormat);
        EXPECT_EQ(image.componentType, ImageData::ComponentByte);
        EXPECT_EQ(image.data.size(), 32u * 16 * c.channels);
        // An empty layout skips the pixel comparison.
        if (*c.layout) {
            EXPECT_LE(maxDifference(image.data, reference("case.png", c.layout)), c.tolerance);
        }
    }
}

TEST_F(ImageReaders, PngWithTransparencyChunkGetsAnAlphaChannel) {
    // The palette file gets a transparency entry by flood-filling from the corner, and the reader
    // must expand it into a fourth channel.
    convert("source.png -colors 8 -transparent-color black -fill none -draw 'color 0,0 floodfill' png8:case.png");
    ImageData image;
    ASSERT_TRUE(imageio::loadImage("case.png", false, 0, image)) << log.text();
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.imageFormat, ImageData::FormatRGBA);
    EXPECT_EQ(maxDifference(image.data, reference("case.png", "rgba")), 0);
}

TEST_F(ImageReaders, JpegColourAndGreyDecodeLikeTheTool) {
    for (const char* colour : {"", "-colorspace gray"}) {
        SCOPED_TRACE(colour);
        // The empty string gives a colour JPEG and "-colorspace gray" a greyscale one; the grey
        // flag below is just "the string is non-empty".
        convert(std::string("source.png ") + colour + " -quality 90 case.jpg");
        ImageData image;
        ASSERT_TRUE(imageio::loadImage("case.jpg", false, 0, image)) << log.text();
        const bool grey = *colour != 0;
        EXPECT_EQ(image.channels, grey ? 1 : 3);
        EXPECT_EQ(image.imageFormat, grey ? ImageData::FormatLuminance : ImageData::FormatRGB);
        // JPEG decoders may differ by one in rounding, hence the tolerance of 1.
        EXPECT_LE(maxDifference(image.data, reference("case.jpg", grey ? "gray" : "rgb")), 1);
    }
}

TEST_F(ImageReaders, FlipRequestedStoresTheLowestRowFirst) {
    ImageData image;
    ASSERT_TRUE(imageio::loadImage("source.png", true, 0, image));
    EXPECT_TRUE(image.flipRequested);
    // Rows are 32 pixels of 3 bytes, and the flipped data must be the tool's top-first pixels in
    // reverse row order.
    EXPECT_EQ(image.data, reversedRows(reference("source.png", "rgb"), 32 * 3));
}

TEST_F(ImageReaders, UncompressedDdsWithAndWithoutAlpha) {
    struct Case {
        const char* source;
        int channels;
        int imageFormat;
        const char* layout;
    };
    // The reader keeps the file's blue-first byte order, so the tool's RGB(A) decode is compared
    // after swapping red and blue.
    for (const Case& c : {Case{"source.png", 3, ImageData::FormatBGR, "rgb"},
                          Case{"alpha.png", 4, ImageData::FormatBGRA, "rgba"}}) {
        SCOPED_TRACE(c.source);
        // mipmaps=0 keeps a single level, so the data is exactly one image.
        convert(std::string(c.source) + " -define dds:compression=none -define dds:mipmaps=0 case.dds");
        ImageData image;
        ASSERT_TRUE(imageio::loadImage("case.dds", false, 0, image)) << log.text();
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(image.imageFormat, c.imageFormat);
        EXPECT_EQ(image.lastMipLevel, 0);
        EXPECT_FALSE(image.isCubeMap);
        const std::vector<uint8_t> expected = reference("case.dds", c.layout);
        EXPECT_EQ(swapRedBlue(image.data, c.channels), expected);

        ImageData flipped;
        ASSERT_TRUE(imageio::loadImage("case.dds", true, 0, flipped));
        // Loading with the flip must give the same pixels with rows reversed.
        EXPECT_EQ(swapRedBlue(flipped.data, c.channels), reversedRows(expected, 32u * c.channels));
    }
}

TEST_F(ImageReaders, DxtLevelsDecodeToWhatTheToolDecodes) {
    struct Case {
        const char* arguments;
        int imageFormat;
    };
    // DXT1 reads as imageFormat 6 and DXT5 as imageFormat 8.
    for (const Case& c : {Case{"source.png -define dds:compression=dxt1 -define dds:mipmaps=0 case.dds", 6},
                          Case{"alpha.png -define dds:compression=dxt5 -define dds:mipmaps=0 case.dds", 8}}) {
        SCOPED_TRACE(c.arguments);
        convert(c.arguments);
        ImageData image;
        ASSERT_TRUE(imageio::loadImage("case.dds", false, 0, image)) << log.text();
        EXPECT_EQ(image.imageFormat, c.imageFormat);
        EXPECT_EQ(image.channels, 4);
        // The data stays compressed: 8 x 4 blocks of 8 bytes for DXT1 (256 bytes) or 16 bytes for
        // DXT5 (512 bytes).
        EXPECT_EQ(image.data.size(), (32u / 4) * (16 / 4) * (c.imageFormat == 6 ? 8 : 16));
        const std::vector<uint8_t> expected = reference("case.dds", "rgba");
        const std::vector<uint8_t> decoded = decodeDxt(image.data.data(), 32, 16, c.imageFormat);
        // Two DXT decoders may round the interpolated colours differently; 3 allows for that.
        EXPECT_LE(maxDifference(decoded, expected), 3);

        // The block flip turns the image upside down exactly.
        ImageData flipped;
        ASSERT_TRUE(imageio::loadImage("case.dds", true, 0, flipped));
        // Flipping works on the compressed blocks, yet decoding the result must equal the decoded
        // original with its rows reversed, with no tolerance.
        EXPECT_EQ(decodeDxt(flipped.data.data(), 32, 16, c.imageFormat), reversedRows(decoded, 32 * 4));
    }
}

TEST_F(ImageReaders, DxtLevelsLowerThanABlockFlipOnlyTheirOwnRows) {
    // Heights 1 to 3 fill only part of one 4-row block. The flip must reverse just those rows and
    // not pull in the block's unused rows.
    for (int height : {1, 2, 3}) {
        SCOPED_TRACE(height);
        convert("alpha.png -crop 8x" + std::to_string(height) +
                "+0+0 +repage -define dds:compression=dxt5 -define dds:mipmaps=0 small.dds");
        ImageData image, flipped;
        ASSERT_TRUE(imageio::loadImage("small.dds", false, 0, image)) << log.text();
        ASSERT_TRUE(imageio::loadImage("small.dds", true, 0, flipped));
        EXPECT_EQ(decodeDxt(flipped.data.data(), 8, height, 8),
                  reversedRows(decodeDxt(image.data.data(), 8, height, 8), 8 * 4));
    }
}

TEST_F(ImageReaders, MipChainsAreReadWholeOrWithTopLevelsSkipped) {
    for (const char* compression : {"none", "dxt1", "dxt5"}) {
        SCOPED_TRACE(compression);
        // No mipmaps define, so the tool writes its full chain.
        convert(std::string("alpha.png -define dds:compression=") + compression + " case.dds");
        ImageData whole;
        ASSERT_TRUE(imageio::loadImage("case.dds", false, 0, whole)) << log.text();
        // 32 x 16 down to 1 x 1.
        EXPECT_EQ(whole.lastMipLevel, 5);
        ImageData skipped;
        // Skipping one level makes 16 x 8 the top and leaves four more levels.
        ASSERT_TRUE(imageio::loadImage("case.dds", false, 1, skipped)) << log.text();
        EXPECT_EQ(skipped.width, 16);
        EXPECT_EQ(skipped.height, 8);
        EXPECT_EQ(skipped.lastMipLevel, 4);
        // What remains is the whole chain without its top level.
        const size_t top = whole.data.size() - skipped.data.size();
        // A strictly smaller difference means the skipped load kept some data, so the comparison
        // below is not trivially true on an empty vector.
        ASSERT_LT(top, whole.data.size());
        EXPECT_TRUE(std::equal(skipped.data.begin(), skipped.data.end(), whole.data.begin() + top));
    }
}

TEST_F(ImageReaders, PngWriterOutputReadsBackInTheTool) {
    ImageData image;
    ASSERT_TRUE(imageio::loadImage("alpha.png", true, 0, image));
    // Lowest row first, as a screenshot is read: the file starts at the top.
    ASSERT_TRUE(imageio::saveImage(image, "written.png")) << log.text();
    EXPECT_EQ(reference("written.png", "rgba"), reference("alpha.png", "rgba"));
    // Checks that the written file carries the engine's text, as shown by identify.
    const std::string command = "identify -verbose '" + dir.file("written.png") + "' | grep -q 'Generated by the TOLVEX game engine'";
    EXPECT_EQ(std::system(command.c_str()), 0);

    ImageData grey;
    ASSERT_TRUE(imageio::loadImage("source.png", false, 0, grey));
    // The first 512 bytes of the RGB data are relabelled as one grey channel. The values are
    // arbitrary; only the round trip through the writer is tested.
    grey.imageFormat = ImageData::FormatLuminance;
    grey.channels = 1;
    grey.data.resize(32 * 16);
    ASSERT_TRUE(imageio::saveImage(grey, "grey.png"));
    EXPECT_EQ(reference("grey.png", "gray"), grey.data);
}

TEST_F(ImageReaders, JpegWriterKeepsTheImageAtFullQuality) {
    ImageData image;
    ASSERT_TRUE(imageio::loadImage("source.png", true, 0, image));
    ASSERT_TRUE(imageio::saveImage(image, "written.jpg")) << log.text();
    // The library defaults (2 x 2 chroma subsampling) at the maximum
    // quality: what the tool writes with the same settings.
    convert("source.png -quality 100 -sampling-factor 2x2 tool.jpg");
    EXPECT_LE(maxDifference(reference("written.jpg", "rgb"), reference("tool.jpg", "rgb")), 1);
    // RGBA has no JPEG form.
    ImageData rgba;
    ASSERT_TRUE(imageio::loadImage("alpha.png", false, 0, rgba));
    // A four-channel image must be refused by the JPEG writer.
    EXPECT_FALSE(imageio::saveImage(rgba, "rgba.jpg"));
}

TEST_F(ImageReaders, SavingChoosesTheFormatFromTheName) {
    ImageData image;
    ASSERT_TRUE(imageio::loadImage("source.png", false, 0, image));
    log.clear();
    // An unknown extension is refused with a logged error.
    EXPECT_FALSE(imageio::saveImage(image, "shot.bmp"));
    EXPECT_EQ(log.text(), "Error: Can't save image file 'shot.bmp'. Format is not supported\n");
    log.clear();
    // A DDS name is refused without any log line.
    EXPECT_FALSE(imageio::saveImage(image, "shot.dds"));
    EXPECT_EQ(log.text(), "");
    // Neither refused save may leave a file behind.
    EXPECT_TRUE(bytes("shot.bmp").empty());
    EXPECT_TRUE(bytes("shot.dds").empty());
    // Unknown names do not load, and say nothing.
    EXPECT_FALSE(imageio::loadImage("source.tga", false, 0, image));
    // The log is still empty from the DDS save, so this checks that the failed load added nothing.
    EXPECT_EQ(log.text(), "");
}

TEST_F(ImageReaders, SixteenBitGreyPngKeepsItsSamplesWhenAsked) {
    convert("-size 5x3 gradient:black-white -depth 16 grey16.png");
    // The tool's little-endian 16-bit samples: 5 x 3 pixels of 2 bytes, 30 bytes in all.
    const std::vector<uint8_t> tool = [&] {
        convert("grey16.png -depth 16 -endian LSB gray:grey16.raw");
        return bytes("grey16.raw");
    }();
    ImageData image;
    // The extra true argument asks to keep 16-bit samples, and the data must then match the tool
    // byte for byte.
    ASSERT_TRUE(imageio::loadImage("grey16.png", false, 0, image, true)) << log.text();
    EXPECT_EQ(image.componentType, ImageData::ComponentShort);
    EXPECT_EQ(image.bitsPerChannel, 16);
    EXPECT_EQ(image.channels, 1);
    EXPECT_EQ(image.data, tool);
    // Without asking, the samples are reduced to 8 bits as before.
    ASSERT_TRUE(imageio::loadImage("grey16.png", false, 0, image));
    EXPECT_EQ(image.componentType, ImageData::ComponentByte);
    // 5 x 3 pixels of one byte each.
    EXPECT_EQ(image.data.size(), 15u);
    // Flipping moves whole 16-bit rows.
    ImageData flipped;
    ASSERT_TRUE(imageio::loadImage("grey16.png", true, 0, flipped, true));
    // One row is 5 samples of 2 bytes, 10 bytes. After the flip the first row is the file's last
    // row, at bytes 20 to 29 of the tool's output.
    EXPECT_TRUE(std::equal(flipped.data.begin(), flipped.data.begin() + 10, tool.begin() + 20));
}

}  // namespace
