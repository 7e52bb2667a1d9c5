/*
 * Answers pixel format queries from one static table, kTable, which is indexed directly by the
 * format value. Each row must therefore sit at the index of the PF_ constant it is named after.
 * Out-of-range values fall back to the PF_UNKNOWN row, whose zero flags and byte size make every
 * flag query false and every uncompressed size 0. The flags column holds PixelFormatUtil::Flag
 * bits: 65 is PackedBytes | HasAlpha, 80 is PackedBytes | Luminance, and 3 is Compressed |
 * HasAlpha. Sizes use 64-bit arithmetic, with 4x4 block rounding for DXT formats.
 */
#include "base/3d/PixelFormatUtil.h"

#include "base/util/Log.h"

#include <algorithm>

namespace {

// OpenGL enumerants, spelled out so that this layer needs no GL headers.
enum : unsigned {
    GL_UNSIGNED_BYTE = 0x1401,
    GL_UNSIGNED_SHORT = 0x1403,
    GL_UNSIGNED_INT = 0x1405,
    GL_FLOAT = 0x1406,
    GL_HALF_FLOAT = 0x140B,
    GL_DEPTH_COMPONENT = 0x1902,
    GL_ALPHA = 0x1906,
    GL_RGB = 0x1907,
    GL_RGBA = 0x1908,
    GL_LUMINANCE = 0x1909,
    GL_LUMINANCE_ALPHA = 0x190A,
    GL_BGR = 0x80E0,
    GL_BGRA = 0x80E1,
    GL_ALPHA8 = 0x803C,
    GL_LUMINANCE8 = 0x8040,
    GL_LUMINANCE16 = 0x8042,
    GL_LUMINANCE8_ALPHA8 = 0x8045,
    GL_RGB8 = 0x8051,
    GL_RGBA8 = 0x8058,
    GL_RGBA16 = 0x805B,
    GL_DEPTH_COMPONENT16 = 0x81A5,
    GL_DEPTH_COMPONENT24 = 0x81A6,
    GL_DEPTH_COMPONENT32 = 0x81A7,
    GL_COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1,
    GL_COMPRESSED_RGBA_S3TC_DXT3 = 0x83F2,
    GL_COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3,
    GL_RGBA32F = 0x8814,
    GL_RGB32F = 0x8815,
    GL_LUMINANCE32F = 0x8818,
    GL_RGBA16F = 0x881A,
    GL_RGB16F = 0x881B,
    GL_LUMINANCE16F = 0x881E,
};

// clang-format off
const PixelFormatInfo kTable[PF_COUNT] = {
    // name                bytes flags  bits R G B A        shifts R G B A     masks R G B A                                   comps  internal / pixel format / type
    {"PF_UNKNOWN",         0,  0,  {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  0, GL_RGBA8, 0, GL_UNSIGNED_BYTE},
    {"PF_L8",              1,  80, {8, 0, 0, 0},     {0, 0, 0, 0},     {0xff, 0, 0, 0},                               1, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {"PF_A8",              1,  65, {0, 0, 0, 8},     {0, 0, 0, 0},     {0, 0, 0, 0xff},                               1, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {"PF_L16",             2,  80, {16, 0, 0, 0},    {0, 0, 0, 0},     {0xffff, 0, 0, 0},                             1, GL_LUMINANCE16, GL_LUMINANCE, GL_UNSIGNED_SHORT},
    {"PF_BYTE_LA16",       2,  17, {8, 0, 0, 8},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {"PF_BYTE_RGB24",      3,  64, {8, 8, 8, 0},     {16, 8, 0, 0},    {0xff0000, 0xff00, 0xff, 0},                   3, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {"PF_BYTE_BGR24",      3,  64, {8, 8, 8, 0},     {0, 8, 16, 0},    {0xff, 0xff00, 0xff0000, 0},                   3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {"PF_BYTE_RGBA32",     4,  65, {8, 8, 8, 8},     {24, 16, 8, 0},   {0xff000000u, 0xff0000, 0xff00, 0xff},         4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {"PF_BYTE_BGRA32",     4,  65, {8, 8, 8, 8},     {8, 16, 24, 0},   {0xff00, 0xff0000, 0xff000000u, 0xff},         4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {"PF_DXT1",            0,  2,  {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  3, GL_COMPRESSED_RGBA_S3TC_DXT1, 0, 0},
    {"PF_DXT1_A",          0,  3,  {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  4, GL_COMPRESSED_RGBA_S3TC_DXT1, 0, 0},
    {"PF_DXT3",            0,  3,  {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  4, GL_COMPRESSED_RGBA_S3TC_DXT3, 0, 0},
    {"PF_DXT5",            0,  3,  {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  4, GL_COMPRESSED_RGBA_S3TC_DXT5, 0, 0},
    {"PF_FLOAT_R16",       2,  4,  {16, 0, 0, 0},    {0, 0, 0, 0},     {0, 0, 0, 0},                                  1, GL_LUMINANCE16F, GL_LUMINANCE, GL_HALF_FLOAT},
    {"PF_FLOAT_RGB48",     6,  4,  {16, 16, 16, 0},  {0, 0, 0, 0},     {0, 0, 0, 0},                                  3, GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {"PF_FLOAT_RGBA64",    8,  5,  {16, 16, 16, 16}, {0, 0, 0, 0},     {0, 0, 0, 0},                                  4, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {"PF_FLOAT_R32",       4,  4,  {32, 0, 0, 0},    {0, 0, 0, 0},     {0, 0, 0, 0},                                  1, GL_LUMINANCE32F, GL_LUMINANCE, GL_FLOAT},
    {"PF_FLOAT_RGB96",     12, 4,  {32, 32, 32, 0},  {0, 0, 0, 0},     {0, 0, 0, 0},                                  3, GL_RGB32F, GL_RGB, GL_FLOAT},
    {"PF_FLOAT_RGBA128",   16, 5,  {32, 32, 32, 32}, {0, 0, 0, 0},     {0, 0, 0, 0},                                  4, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {"PF_SHORT_RGBA64",    8,  9,  {16, 16, 16, 16}, {0, 0, 0, 0},     {0, 0, 0, 0},                                  4, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {"PF_DEPTH16",         2,  32, {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  1, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {"PF_DEPTH24",         4,  32, {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  1, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {"PF_DEPTH32",         4,  32, {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},                                  1, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
};
// clang-format on

}  // namespace

const PixelFormatInfo& PixelFormatUtil::getInfo(int format) {
    // Negative or too-large values never index kTable; they get the PF_UNKNOWN row instead.
    return isValid(format) ? kTable[format] : kTable[PF_UNKNOWN];
}

// Invalid values give 0 directly, which is also the component count of the PF_UNKNOWN row.
int PixelFormatUtil::getComponentCount(int format) { return isValid(format) ? kTable[format].componentCount : 0; }

uint64_t PixelFormatUtil::getMemorySize(int width, int height, int format, int depth) {
    // Negative dimensions count as 0, and the product is taken in 64 bits. For example, 16384 x
    // 16384 x 1 x 16 bytes is 2^32, which is past the range of a 32-bit int.
    const uint64_t w = static_cast<uint64_t>(std::max(width, 0));
    const uint64_t h = static_cast<uint64_t>(std::max(height, 0));
    const uint64_t d = static_cast<uint64_t>(std::max(depth, 0));
    // An invalid format is not compressed and has 0 bytes per pixel, so it yields 0 without an
    // error report.
    if (!isCompressed(format)) return w * h * d * static_cast<uint64_t>(getBytesPerPixel(format));
    uint64_t blockBytes = 0;
    switch (format) {
        case PF_DXT1:
        case PF_DXT1_A: blockBytes = 8; break;
        case PF_DXT3:
        case PF_DXT5: blockBytes = 16; break;
        default:
            // This is reached only for a format flagged Compressed that is not one of the four DXT
            // cases. The error is reported and the size is 0.
            reportError(__FILE__, "PixelFormatUtil::getMemorySize: invalid compressed pixel format", __LINE__);
            return 0;
    }
    // Dimensions round up to whole 4x4 blocks, and depth is not used. A 5 x 5 DXT1 level needs 2 x
    // 2 blocks of 8 bytes, which is 32 bytes; a 1 x 1 level still takes one full block.
    return ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
}

int PixelFormatUtil::getFullMipChainLength(int width, int height, int depth) {
    // Depth is clamped to at least 1, so a 2D call with depth 0 still starts from the larger of
    // width and height. If all dimensions are at most 1, the chain has one level.
    int largest = std::max(std::max(width, height), std::max(depth, 1));
    int levels = 1;
    while (largest > 1) {
        // Halving rounds down: 300 x 200 runs 300, 150, 75, 37, 18, 9, 4, 2, 1 for 9 levels, and
        // 256 also gives 9.
        largest /= 2;
        ++levels;
    }
    return levels;
}
