#include "resource/image/ImageFlip.h"

#include "resource/image/ImageData.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace imageflip {

void flipRows(uint8_t* data, size_t rowBytes, int rows) {
    if (!data || rows < 2 || rowBytes == 0) return;
    std::vector<uint8_t> scratch(rowBytes);
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = data + rowBytes * static_cast<size_t>(top);
        uint8_t* b = data + rowBytes * static_cast<size_t>(bottom);
        std::copy(a, a + rowBytes, scratch.data());
        std::copy(b, b + rowBytes, a);
        std::copy(scratch.begin(), scratch.end(), b);
    }
}

namespace {

// The pixel rows inside a block are reversed among the first `rows` (4,
// or fewer for a level less than four pixels high, whose other rows are
// padding).
template <typename T>
void reverse(T* values, int rows) {
    for (int a = 0, b = rows - 1; a < b; ++a, --b) std::swap(values[a], values[b]);
}

// Colour indices: one byte per pixel row.
void flipColourIndices(uint8_t* indices, int rows) { reverse(indices, rows); }

// DXT3 explicit alpha: four 16-bit rows in bytes 0..7.
void flipExplicitAlpha(uint8_t* block, int rows) {
    uint16_t values[4];
    for (int r = 0; r < 4; ++r) values[r] = static_cast<uint16_t>(block[2 * r] | (block[2 * r + 1] << 8));
    reverse(values, rows);
    for (int r = 0; r < 4; ++r) {
        block[2 * r] = static_cast<uint8_t>(values[r]);
        block[2 * r + 1] = static_cast<uint8_t>(values[r] >> 8);
    }
}

// DXT5 interpolated alpha: 48 bits of 3-bit indices, four 12-bit rows, in
// bytes 2..7 (little-endian).
void flipInterpolatedAlpha(uint8_t* block, int rows) {
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    uint64_t values[4];
    for (int r = 0; r < 4; ++r) values[r] = (bits >> (12 * r)) & 0xFFF;
    reverse(values, rows);
    uint64_t flipped = 0;
    for (int r = 0; r < 4; ++r) flipped |= values[r] << (12 * r);
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(flipped >> (8 * i));
}

void flipBlock(uint8_t* block, int imageFormat, int rows) {
    switch (imageFormat) {
        case ImageData::FormatDXT1: flipColourIndices(block + 4, rows); break;
        case ImageData::FormatDXT3:
            flipExplicitAlpha(block, rows);
            flipColourIndices(block + 12, rows);
            break;
        case ImageData::FormatDXT5:
            flipInterpolatedAlpha(block, rows);
            flipColourIndices(block + 12, rows);
            break;
        default: break;
    }
}

}  // namespace

void flipDxt(uint8_t* data, int width, int height, int imageFormat) {
    if (!data || width < 1 || height < 1) return;
    const size_t blockBytes = imageFormat == ImageData::FormatDXT1 ? 8 : 16;
    const size_t blocksX = static_cast<size_t>((width + 3) / 4);
    const int blocksY = (height + 3) / 4;
    const size_t rowBytes = blocksX * blockBytes;
    flipRows(data, rowBytes, blocksY);
    // Levels 1 to 3 pixels high (the small end of a mip chain) hold one row
    // of blocks whose lower rows are padding.
    const int rows = height < 4 ? height : 4;
    for (size_t i = 0; i < blocksX * static_cast<size_t>(blocksY); ++i)
        flipBlock(data + i * blockBytes, imageFormat, rows);
}

}  // namespace imageflip
