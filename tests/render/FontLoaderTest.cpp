// Reading font descriptions: the shipped default font, glyph widths
// measured from alpha, maps and overrides, and descriptions refused.
#include "TextTestSupport.h"
#include "resource/image/ImageIO.h"
#include "render/TextureFontLoader.h"
#include "support/TempDir.h"

namespace {

// Each test mounts the engine data in its own temp directory; TearDown clears the file loaders so
// mounts do not carry over.
class FontLoader : public ::testing::Test {
protected:
    void SetUp() override { mountEngineData(dir.path()); }
    void TearDown() override { FileSystem::instance().clearFileLoaders(); }

    // An RGBA image of two 8 x 8 cells side by side: cell 0 opaque up to
    // x = 5, cell 1 opaque only in its first column (so counted empty).
    void writeCellImage(const std::string& name, int channels = 4) {
        ImageData image;
        image.width = 16;
        image.height = 8;
        image.channels = channels;
        image.imageFormat = channels == 4 ? ImageData::FormatRGBA : ImageData::FormatRGB;
        image.data.assign(16 * 8 * channels, 0);
        if (channels == 4) {
            for (int y = 0; y < 8; ++y) {
                // Columns 0 to 4 have alpha 200; column 5 has 100 except in row 3, where it has
                // 200.
                for (int x = 0; x <= 5; ++x) image.data[(y * 16 + x) * 4 + 3] = x == 5 && y != 3 ? 100 : 200;
                image.data[(y * 16 + 8) * 4 + 3] = 255;
            }
        }
        ASSERT_TRUE(imageio::saveImage(image, dir.file(name)));
    }
    void writeDescription(const std::string& body) {
        // Every description uses cells.png as its texture; the body supplies the rest.
        writeTextFile(dir.file("font.xml"), "<font><texture>cells.png</texture>" + body + "</font>");
    }

    TempDir dir;
    TextLog log;
};

TEST_F(FontLoader, TheDefaultFontHasLatin1InBothWeights) {
    TextureFontDesc desc;
    ASSERT_TRUE(readTextureFontDesc(kDefaultFontFile, desc)) << log.text();
    // 16 x 32 is 512 cells: 256 regular glyphs, then their bold twins 256 cells on, which is why
    // widths[code + 256] is checked too.
    EXPECT_EQ(desc.columns, 16);
    EXPECT_EQ(desc.rows, 32);
    EXPECT_EQ(desc.cellWidth, 32);
    EXPECT_EQ(desc.boldOffset, 256);
    EXPECT_EQ(desc.monoWidth, 16);
    for (uint32_t code = 32; code < 256; ++code) {
        if (code >= 127 && code < 160) continue;
        EXPECT_EQ(desc.charMap[code], code) << code;
        EXPECT_EQ(desc.widths[code], 16) << code;
        EXPECT_EQ(desc.widths[code + 256], 16) << code;
    }
    // Code points the map does not name, such as 0x4E00, read kNoGlyph.
    EXPECT_EQ(desc.charMap[0x20AC], 0x80);  // the euro sign
    EXPECT_EQ(desc.charMap[0x4E00], TextureFont::kNoGlyph);
    EXPECT_EQ(log.text(), "");
}

TEST_F(FontLoader, GlyphWidthsAreMeasuredFromAlphaAndOverridden) {
    writeCellImage("cells.png");
    // 8 x 8 cells on the 16 x 8 image give 2 columns and 1 row; the mono width 0.5 x 8 = 4; the
    // map gives cells 0 and 1 to 'A' and 'B'.
    writeDescription("<charWidth>8</charWidth><charHeight>8</charHeight><monoSpaceGlyphWidth>0.5</monoSpaceGlyphWidth>"
                     "<maps count='1'><map from='0' to='65' len='2'/></maps>");
    TextureFontDesc desc;
    ASSERT_TRUE(readTextureFontDesc("font.xml", desc)) << log.text();
    EXPECT_EQ(desc.columns, 2);
    EXPECT_EQ(desc.rows, 1);
    EXPECT_EQ(desc.boldOffset, 0);
    EXPECT_EQ(desc.monoWidth, 4);
    // Cell 0: one row has x = 5 above 128 -> truncate(5 x 0.9) = 4. Cell 1:
    // only x = 0 is opaque, which counts as empty -> truncate(8 x 0.7) = 5.
    EXPECT_EQ(desc.widths[0], 4);
    EXPECT_EQ(desc.widths[1], 5);
    EXPECT_EQ(desc.charMap['A'], 0);
    EXPECT_EQ(desc.charMap['B'], 1);

    // With hasBold the one row of 2 cells splits into 1 regular and 1 bold, so boldOffset is 1;
    // the width 0.25 x 8 = 2 for 'A' replaces the measured 4.
    writeDescription("<charWidth>8</charWidth><charHeight>8</charHeight><hasBold>TRUE</hasBold>"
                     "<maps count='1'><map from='0' to='65' len='1'/></maps>"
                     "<forceGlyphWidths count='2'><forceGlyphWidth from='65' len='1' width='0.25'/>"
                     "<forceGlyphWidth from='90' len='3' width='1'/></forceGlyphWidths>");
    ASSERT_TRUE(readTextureFontDesc("font.xml", desc)) << log.text();
    EXPECT_EQ(desc.boldOffset, 1);
    EXPECT_EQ(desc.widths[0], 2);
    EXPECT_EQ(desc.widths[1], 2);  // the bold twin gets the same width
}

TEST_F(FontLoader, BrokenDescriptionsAreRefusedWithTheFontError) {
    writeCellImage("cells.png");
    writeCellImage("rgb.png", 3);
    const char* cell = "<charWidth>8</charWidth><charHeight>8</charHeight>";
    // Each case must be refused with the same single log line: zero width, no height, a width of
    // 17 on a 16-pixel image, a map reaching cell 2 of 2, a map ending at code 65536, a negative
    // source, and an override ending at 65538.
    const std::string cases[] = {
        "<charWidth>0</charWidth><charHeight>8</charHeight>",
        "<charWidth>8</charWidth>",
        "<charWidth>17</charWidth><charHeight>8</charHeight>",
        std::string(cell) + "<maps count='1'><map from='1' to='65' len='2'/></maps>",
        std::string(cell) + "<maps count='1'><map from='0' to='65535' len='2'/></maps>",
        std::string(cell) + "<maps count='1'><map from='-1' to='65' len='1'/></maps>",
        std::string(cell) + "<forceGlyphWidths count='1'><forceGlyphWidth from='65530' len='9' width='1'/></forceGlyphWidths>",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        writeDescription(body);
        log.clear();
        TextureFontDesc desc;
        EXPECT_FALSE(readTextureFontDesc("font.xml", desc));
        EXPECT_EQ(log.text(), "Error: Texture font loading failed. File font.xml\n");
    }
    // rgb.png has no alpha channel, so loadTextureFont returns null with the same error.
    writeTextFile(dir.file("font.xml"), std::string("<font><texture>rgb.png</texture>") + cell + "</font>");
    log.clear();
    EXPECT_EQ(loadTextureFont("font.xml", nullptr), nullptr);
    EXPECT_EQ(log.text(), "Error: Texture font loading failed. File font.xml\n");

    log.clear();
    EXPECT_EQ(loadTextureFont("missing/font.xml", nullptr), nullptr);
    // Other lines may be logged for a missing file, so only the presence of the font error is
    // checked.
    EXPECT_NE(log.text().find("Error: Texture font loading failed. File missing/font.xml\n"), std::string::npos);
}

}  // namespace

namespace {

// Counts in a description are only as good as the elements behind them: a
// huge count walks the maps that exist and stops.
TEST_F(FontLoader, HugeCountsStopAtTheElementsPresent) {
    // Each list holds one element under a huge count; the override 0.5 x 8 = 4 still lands on cell
    // 0 through 'A'.
    writeCellImage("cells.png");
    writeDescription(
        "<charWidth>8</charWidth><charHeight>8</charHeight>"
        "<maps count=\"2000000000\"><map from=\"0\" to=\"65\" len=\"2\"/></maps>"
        "<forceGlyphWidths count=\"2147483647\"><forceGlyphWidth from=\"65\" len=\"1\" width=\"0.5\"/>"
        "</forceGlyphWidths>");
    TextureFontDesc desc;
    ASSERT_TRUE(readTextureFontDesc("font.xml", desc)) << log.text();
    EXPECT_EQ(desc.charMap['A'], 0);
    EXPECT_EQ(desc.charMap['B'], 1);
    EXPECT_EQ(desc.widths[0], 4);
}

}  // namespace
