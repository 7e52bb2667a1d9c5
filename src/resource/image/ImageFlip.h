#pragma once
#include <cstddef>
#include <cstdint>

// Vertical flips of one image level in place.
namespace imageflip {

// Exchanges rows top to bottom; rowBytes is the size of one row.
void flipRows(uint8_t* data, size_t rowBytes, int rows);

// A DXT level: rows of 4 x 4 blocks are exchanged and the four pixel rows
// inside every block reversed. imageFormat 6 (DXT1), 7 (DXT3) or 8 (DXT5).
void flipDxt(uint8_t* data, int width, int height, int imageFormat);

}  // namespace imageflip
