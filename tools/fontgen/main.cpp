// fontgen: renders the engine's default texture font from two TrueType
// faces (regular and bold) into an RGBA image of 32 x 32 glyph cells and
// writes the font description beside it.
//
//   fontgen <regular.ttf> <bold.ttf> <output folder>
//
// Layout: 16 columns; the upper 16 rows hold the regular glyphs (cells
// 0..255), the lower 16 rows the same glyphs in bold (cells 256..511).
// Cell n holds character n for printable ASCII and Latin-1, the
// Windows-1252 extras (euro sign, quotes, dashes, ...) sit in cells
// 128..159 at their code-page positions, arrows in cells 1..4, and cell 0
// is the box drawn for characters the font does not have.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 32;
constexpr int kColumns = 16;
constexpr int kRowsPerHalf = 16;
constexpr int kCellsPerHalf = kColumns * kRowsPerHalf;
constexpr int kWidth = kCell * kColumns;
constexpr int kHeight = kCell * kRowsPerHalf * 2;
constexpr int kPixelSize = 26;

struct Glyph {
    int cell;
    unsigned code;
};

// Which character each cell shows.
std::vector<Glyph> glyphTable() {
    std::vector<Glyph> glyphs;
    for (unsigned c = 0x2190; c <= 0x2193; ++c) glyphs.push_back({static_cast<int>(c - 0x2190 + 1), c});
    for (unsigned c = 32; c <= 126; ++c) glyphs.push_back({static_cast<int>(c), c});
    // Windows-1252 0x80..0x9F; 0 where the code page has a hole.
    static const unsigned kCp1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (kCp1252[i]) glyphs.push_back({0x80 + i, kCp1252[i]});
    for (unsigned c = 160; c <= 255; ++c) glyphs.push_back({static_cast<int>(c), c});
    return glyphs;
}

void putCoverage(std::vector<unsigned char>& image, int x, int y, unsigned char coverage) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    unsigned char* p = &image[(static_cast<size_t>(y) * kWidth + x) * 4];
    p[0] = p[1] = p[2] = 255;
    p[3] = std::max(p[3], coverage);
}

// Draws one glyph into its cell; false when the face lacks it.
bool drawGlyph(FT_Face face, unsigned code, int cell, int baseline, std::vector<unsigned char>& image) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 && code != ' ') return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return false;
    const FT_GlyphSlot slot = face->glyph;
    const int cellX = (cell % kColumns) * kCell;
    const int cellY = (cell / kColumns) * kCell;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = slot->bitmap_left + static_cast<int>(column);
            const int y = baseline - slot->bitmap_top + static_cast<int>(row);
            if (x < 0 || x >= kCell || y < 0 || y >= kCell) continue;  // stays inside its cell
            putCoverage(image, cellX + x, cellY + y, bitmap.buffer[row * bitmap.pitch + column]);
        }
    }
    return true;
}

// The box of cell 0 (and of its bold twin).
void drawBox(int cell, int advance, int baseline, int top, std::vector<unsigned char>& image) {
    const int cellX = (cell % kColumns) * kCell;
    const int cellY = (cell / kColumns) * kCell;
    const int x0 = 2, x1 = advance - 3, y0 = top, y1 = baseline - 1;
    for (int x = x0; x <= x1; ++x) {
        putCoverage(image, cellX + x, cellY + y0, 255);
        putCoverage(image, cellX + x, cellY + y1, 255);
    }
    for (int y = y0; y <= y1; ++y) {
        putCoverage(image, cellX + x0, cellY + y, 255);
        putCoverage(image, cellX + x1, cellY + y, 255);
    }
}

bool writePng(const std::string& path, const std::vector<unsigned char>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen <regular.ttf> <bold.ttf> <output folder>\n");
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library)) return 1;
    FT_Face faces[2];
    for (int i = 0; i < 2; ++i) {
        if (FT_New_Face(library, argv[1 + i], 0, &faces[i]) || FT_Set_Pixel_Sizes(faces[i], 0, kPixelSize)) {
            std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1 + i]);
            return 1;
        }
    }
    const FT_Size_Metrics& metrics = faces[0]->size->metrics;
    const int ascent = static_cast<int>(metrics.ascender >> 6);
    const int descent = static_cast<int>(-metrics.descender >> 6);
    const int top = std::max(0, (kCell - ascent - descent) / 2);
    const int baseline = top + ascent;
    FT_Load_Char(faces[0], 'M', FT_LOAD_DEFAULT);
    const int advance = static_cast<int>(faces[0]->glyph->advance.x >> 6);
    FT_Load_Char(faces[0], 'H', FT_LOAD_DEFAULT);
    const int capTop = baseline - static_cast<int>(faces[0]->glyph->metrics.horiBearingY >> 6);

    std::vector<unsigned char> image(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    // Transparent pixels carry white so that filtering at glyph edges
    // blends towards white, not black.
    for (size_t i = 0; i < image.size(); i += 4) image[i] = image[i + 1] = image[i + 2] = 255;

    std::vector<Glyph> drawn;
    for (const Glyph& glyph : glyphTable()) {
        bool ok = true;
        for (int half = 0; half < 2; ++half)
            ok = drawGlyph(faces[half], glyph.code, glyph.cell + half * kCellsPerHalf, baseline, image) && ok;
        if (ok) drawn.push_back(glyph);
    }
    drawBox(0, advance, baseline, capTop, image);
    drawBox(kCellsPerHalf, advance, baseline, capTop, image);

    // Maps: runs of consecutive characters in consecutive cells.
    std::sort(drawn.begin(), drawn.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    struct Run {
        int from;
        unsigned to;
        int len;
    };
    std::vector<Run> runs;
    for (const Glyph& glyph : drawn) {
        if (!runs.empty() && runs.back().to + runs.back().len == glyph.code &&
            runs.back().from + runs.back().len == glyph.cell)
            ++runs.back().len;
        else
            runs.push_back({glyph.cell, glyph.code, 1});
    }

    const std::string folder = argv[3];
    if (!writePng(folder + "/defaultFont.png", image)) {
        std::fprintf(stderr, "fontgen: cannot write %s/defaultFont.png\n", folder.c_str());
        return 1;
    }
    // Every glyph advances by the face's fixed advance: the bold face has
    // the same one, and k / 32 is exact in the description.
    char width[32];
    std::snprintf(width, sizeof(width), "%.5f", static_cast<double>(advance) / kCell);
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<!-- Generated by tools/fontgen from DejaVu Sans Mono (regular and bold); do not edit. -->\n"
        << "<font>\n"
        << "  <texture>defaultFont.png</texture>\n"
        << "  <charWidth>" << kCell << "</charWidth>\n"
        << "  <charHeight>" << kCell << "</charHeight>\n"
        << "  <hasBold>true</hasBold>\n"
        << "  <monoSpaceGlyphWidth>" << width << "</monoSpaceGlyphWidth>\n"
        << "  <maps count=\"" << runs.size() << "\">\n";
    for (const Run& run : runs)
        xml << "    <map from=\"" << run.from << "\" to=\"" << run.to << "\" len=\"" << run.len << "\"/>\n";
    xml << "  </maps>\n"
        << "  <forceGlyphWidths count=\"" << runs.size() << "\">\n";
    for (const Run& run : runs)
        xml << "    <forceGlyphWidth from=\"" << run.to << "\" len=\"" << run.len << "\" width=\"" << width << "\"/>\n";
    xml << "  </forceGlyphWidths>\n"
        << "</font>\n";
    std::ofstream out(folder + "/defaultFont.xml", std::ios::binary);
    out << xml.str();
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s/defaultFont.xml\n", folder.c_str());
        return 1;
    }
    for (FT_Face face : faces) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
