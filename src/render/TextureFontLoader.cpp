#include "render/TextureFontLoader.h"

#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "base/util/XMLConfigFile.h"
#include "resource/image/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The character map holds 16-bit cell numbers, one value of which means
// "no glyph": more cells cannot be addressed.
constexpr int kMaxCells = TextureFont::kNoGlyph;
constexpr int kMapSize = 65536;
// A description lists at most this many maps and overrides; counts in the
// file never run past the entries actually present either.
constexpr int kMaxEntries = 65536;

// A width given as a fraction of the cell, truncated to pixels; a value
// that is not a number counts as 0 and a huge one is held within reach of
// an int.
int cellFractionWidth(float fraction, int cellWidth) {
    const float pixels = fraction * static_cast<float>(cellWidth);
    if (!std::isfinite(pixels)) return 0;
    constexpr float kLimit = 1048576.0f;
    return static_cast<int>(std::max(-kLimit, std::min(kLimit, pixels)));
}

bool fail(const std::string& path) {
    logger() << "Error: Texture font loading failed. File " << path << "\n";
    return false;
}

// Largest x (within the cell) of a pixel with alpha above 128; 0 when none.
int glyphExtent(const ImageData& image, int cellX, int cellY, int cellWidth, int cellHeight) {
    int extent = 0;
    for (int y = 0; y < cellHeight; ++y) {
        const uint8_t* row = image.data.data() + (static_cast<size_t>(cellY + y) * image.width + cellX) * 4;
        for (int x = extent + 1; x < cellWidth; ++x)
            if (row[x * 4 + 3] > 128) extent = x;
    }
    return extent;
}

}  // namespace

bool readTextureFontDesc(const std::string& path, TextureFontDesc& out) {
    XMLConfigFile description(path, "defaultFont", false);
    if (!description.isLoaded()) return fail(path);

    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const char* textureName = description.getString("font.texture");
    if (!textureName) return fail(path);
    ImageData image;
    // Kept top row first: cells are numbered from the image's first row.
    if (!imageio::loadImage(folder + textureName, false, 0, image) || image.imageFormat != ImageData::FormatRGBA ||
        image.channels != 4 || image.componentType != ImageData::ComponentByte)
        return fail(path);

    const int charWidth = description.getInt("font.charWidth");
    const int charHeight = description.getInt("font.charHeight");
    // A cell size of 0 (or larger than the image) leaves no grid to divide by.
    if (charWidth <= 0 || charHeight <= 0) return fail(path);
    TextureFontDesc desc;
    desc.columns = image.width / charWidth;
    desc.rows = image.height / charHeight;
    if (desc.columns <= 0 || desc.rows <= 0 || desc.columns * desc.rows > kMaxCells) return fail(path);
    desc.cellWidth = image.width / desc.columns;
    desc.cellHeight = image.height / desc.rows;
    const int cells = desc.columns * desc.rows;
    desc.boldOffset = description.getBool("font.hasBold") ? cells / 2 : 0;
    desc.monoWidth = cellFractionWidth(description.getFloat("font.monoSpaceGlyphWidth"), desc.cellWidth);

    desc.widths.resize(static_cast<size_t>(cells));
    for (int cell = 0; cell < cells; ++cell) {
        const int extent = glyphExtent(image, (cell % desc.columns) * desc.cellWidth,
                                       (cell / desc.columns) * desc.cellHeight, desc.cellWidth, desc.cellHeight);
        desc.widths[static_cast<size_t>(cell)] =
            extent > 0 ? static_cast<int>(extent * 0.9f) : static_cast<int>(desc.cellWidth * 0.7f);
    }

    // Maps point characters at cells; a range reaching outside the map or
    // the glyph table is refused rather than written out of bounds.
    desc.charMap.assign(kMapSize, TextureFont::kNoGlyph);
    const int mapCount = std::min(description.getInt("font.maps#count"), kMaxEntries);
    for (int i = 0; i < mapCount; ++i) {
        const std::string key = "font.maps.map(" + std::to_string(i) + ")";
        if (!description.hasProperty(key)) break;
        const long long from = description.getInt(key + "#from");
        const long long to = description.getInt(key + "#to");
        const long long len = description.getInt(key + "#len");
        if (len <= 0) continue;
        if (from < 0 || to < 0 || from + len > cells || to + len > kMapSize) return fail(path);
        for (long long k = 0; k < len; ++k)
            desc.charMap[static_cast<size_t>(to + k)] = static_cast<uint16_t>(from + k);
    }

    const int overrideCount = std::min(description.getInt("font.forceGlyphWidths#count"), kMaxEntries);
    for (int i = 0; i < overrideCount; ++i) {
        const std::string key = "font.forceGlyphWidths.forceGlyphWidth(" + std::to_string(i) + ")";
        if (!description.hasProperty(key)) break;
        const long long from = description.getInt(key + "#from");
        const long long len = description.getInt(key + "#len");
        const int width = cellFractionWidth(description.getFloat(key + "#width"), desc.cellWidth);
        if (len <= 0) continue;
        if (from < 0 || from + len > kMapSize) return fail(path);
        for (long long k = 0; k < len; ++k) {
            const uint16_t cell = desc.charMap[static_cast<size_t>(from + k)];
            if (cell == TextureFont::kNoGlyph) continue;
            desc.widths[cell] = width;
            if (desc.boldOffset > 0 && cell + desc.boldOffset < cells) desc.widths[cell + desc.boldOffset] = width;
        }
    }
    desc.image = std::move(image);
    out = std::move(desc);
    return true;
}

std::unique_ptr<TextureFont> loadTextureFont(const std::string& descriptionPath, IRenderDevice* device,
                                             IProgramCache* programs) {
    TextureFontDesc desc;
    if (!readTextureFontDesc(descriptionPath, desc)) return nullptr;
    std::vector<char> program;
    if (FileSystem::instance().readFile(kFontProgramFile, program))
        desc.fragmentProgram.assign(program.begin(), program.end());
    else
        logger() << "Warning: Can't read the font program " << kFontProgramFile << "\n";
    auto font = std::make_unique<TextureFont>(device, std::move(desc), programs);
    if (device && !font->getTexture()) {
        fail(descriptionPath);
        return nullptr;
    }
    return font;
}
