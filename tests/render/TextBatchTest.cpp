// Queuing text and drawing the batch, on the recording device with the
// shipped default font.
#include "TextTestSupport.h"
#include "render/EngineTexts.h"
#include "render/TextureFontLoader.h"
#include "render/device/RecordingRenderDevice.h"

#include <memory>

namespace {

class TextBatch : public ::testing::Test {
protected:
    void SetUp() override {
        mountEngineData();
        font = loadTextureFont(kDefaultFontFile, &device);
        ASSERT_NE(font, nullptr) << log.text();
        device.clearCalls();
        log.clear();  // the recording device compiles no programs
    }
    void TearDown() override {
        font.reset();
        FileSystem::instance().clearFileLoaders();
    }
    const TextureFont::Vertex& vertex(size_t i) const { return font->getQueuedVertices()[i]; }
    size_t glyphs() const { return font->getQueuedVertexCount() / 6; }
    // Lower-left corner of glyph i.
    const TextureFont::Vertex& corner(size_t glyph) const { return vertex(glyph * 6); }

    RecordingRenderDevice device;
    std::unique_ptr<TextureFont> font;
    TextLog log;
};

TEST_F(TextBatch, GlyphsSitOnTheVirtualScreenWithTheirCells) {
    font->renderText(0.25f, 0.5f, 0.1f, "AB");
    ASSERT_EQ(glyphs(), 2u);
    const float h = 0.1f * 480.0f;
    EXPECT_FLOAT_EQ(corner(0).x, 160.0f);
    EXPECT_FLOAT_EQ(corner(0).y, 240.0f);
    // Every glyph a square of h: lower left, lower right, upper right, then
    // upper right, upper left, lower left.
    EXPECT_FLOAT_EQ(vertex(2).x - vertex(0).x, h);
    EXPECT_FLOAT_EQ(vertex(2).y - vertex(0).y, h);
    // Advance: h / cell width x 16 pixels - 0.01.
    EXPECT_NEAR(corner(1).x - corner(0).x, h / 32.0f * 16.0f - 0.01f, 1e-4);
    // 'A' is cell 65: column 1, row 4 of 16 x 32; the upper edge of the
    // quad shows the cell's first image row.
    EXPECT_FLOAT_EQ(vertex(0).u, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(vertex(5).v, 4.0f / 32.0f);
    EXPECT_FLOAT_EQ(vertex(0).v, 5.0f / 32.0f);
}

TEST_F(TextBatch, LinesAlignmentAndBold) {
    font->renderText(0.5f, 0.5f, 0.1f, "ab\ncd");
    ASSERT_EQ(glyphs(), 4u);
    EXPECT_NEAR(corner(0).y - corner(2).y, 0.1f * 1.1f * 480.0f, 1e-3);
    EXPECT_FLOAT_EQ(corner(2).x, corner(0).x);

    const float advance = 0.1f * 480.0f / 32.0f * 16.0f - 0.01f;
    for (int alignment : {1, 2}) {
        SCOPED_TRACE(alignment);
        font->flush();
        font->setAlignment(alignment);
        font->renderText(0.5f, 0.5f, 0.1f, "abc");
        // Centred: the middle of the line's advance at x; right: its end.
        const float end = corner(2).x + advance;
        EXPECT_NEAR(alignment == 2 ? end : (corner(0).x + end) / 2.0f, 320.0f, 1e-3);
    }

    font->flush();
    font->setAlignment(0);
    font->setBold(true);
    font->renderText(0.0f, 0.0f, 0.1f, "A");
    EXPECT_GE(vertex(5).v, 0.5f);  // the lower half of the image holds bold cells
    EXPECT_FLOAT_EQ(vertex(5).v, (256.0f + 64.0f) / 16.0f / 32.0f);
}

TEST_F(TextBatch, ColoursAreClampedBeforeTheyBecomeBytes) {
    font->setColor(2.0f, -1.0f, 0.5f, 1.0f);
    font->renderText(0, 0, 0.1f, "x");
    EXPECT_EQ(vertex(0).r, 255);
    EXPECT_EQ(vertex(0).g, 0);
    EXPECT_EQ(vertex(0).b, 127);  // truncated
    EXPECT_EQ(vertex(0).a, 255);
}

TEST_F(TextBatch, UnknownCharactersWarnOnceAndUseCellZero) {
    font->renderText(0, 0, 0.1f, "\xe4\xb8\x80\xe4\xb8\x80");  // U+4E00 twice
    font->renderText(0, 0, 0.1f, "\xe4\xb8\x80");
    EXPECT_EQ(glyphs(), 3u);
    EXPECT_EQ(log.text(), "Warning: Character 19968not found in texture font.\n");
    EXPECT_FLOAT_EQ(vertex(0).u, 0.0f);
    EXPECT_FLOAT_EQ(vertex(5).v, 0.0f);
}

TEST_F(TextBatch, MalformedUtf8NeverReadsPastTheText) {
    // Each text is copied into a buffer of exactly its length, so that a
    // read past the end is caught by the sanitizer build.
    const std::string texts[] = {"ab\xc3", "ab\xe2\x82", "\xe0\n\xe0", "\xff", "\x80\x80\x80", "\xc3\xa4"};
    const size_t expected[] = {2, 2, 0, 0, 1, 1};
    for (size_t i = 0; i < 6; ++i) {
        std::unique_ptr<char[]> exact(new char[texts[i].size() + 1]);
        std::copy(texts[i].begin(), texts[i].end(), exact.get());
        exact[texts[i].size()] = 0;
        font->flush();
        font->renderText(0, 0, 0.1f, exact.get());
        EXPECT_EQ(glyphs(), expected[i]) << i;
    }
}

TEST_F(TextBatch, OneBufferWriteAndOneDrawCallPerFrame) {
    for (int i = 0; i < 300; ++i) font->renderText(0.1f, 0.5f, 0.02f, "the quick brown fox jumps");
    EXPECT_EQ(glyphs(), 300u * 25);  // beyond the initial room: the array grew
    font->flush();
    const auto draws = device.callsStartingWith("drawPrimitives");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], "drawPrimitives 45000 0 0");
    EXPECT_EQ(device.callsStartingWith("createVertexBuffer").size(), 1u);
    EXPECT_EQ(font->getQueuedVertexCount(), 0u);

    device.clearCalls();
    font->flush();  // nothing queued: nothing drawn
    EXPECT_TRUE(device.callsStartingWith("drawPrimitives").empty());
    font->renderText(0.1f, 0.5f, 0.02f, "again");
    font->flush();  // the buffer is reused
    EXPECT_EQ(device.callsStartingWith("drawPrimitives").size(), 1u);
    EXPECT_TRUE(device.callsStartingWith("createVertexBuffer").empty());
}

TEST_F(TextBatch, FrameRateText) {
    EXPECT_EQ(enginetexts::formatFps(64.7f), " 64 FPS");
    EXPECT_EQ(enginetexts::formatFps(1234.0f), "1234 FPS");
    font->setColor(0.0f, 1.0f, 0.0f, 1.0f);
    enginetexts::queueFpsText(*font, 29.9f);
    EXPECT_EQ(vertex(0).r, 255);
    EXPECT_EQ(vertex(0).g, 25);
    EXPECT_NEAR(corner(0).x, 0.9f * 640.0f, 1e-3);
    EXPECT_NEAR(corner(0).y, 0.95f * 480.0f, 1e-3);
    font->flush();
    enginetexts::queueFpsText(*font, 30.0f);
    EXPECT_EQ(vertex(0).g, 255);
    // The script's colour comes back.
    float colour[4];
    font->getColor(colour);
    EXPECT_FLOAT_EQ(colour[0], 0.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
}

}  // namespace
