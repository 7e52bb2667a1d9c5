#pragma once
// The engine-wide pixel format values. The foundation's pixel-format table
// (base/3d/PixelFormatUtil.h) owns the enumeration once it exists; until
// then the device declares the same values itself.

#if __has_include("base/3d/PixelFormatUtil.h")
#include "base/3d/PixelFormatUtil.h"
#else
enum PixelFormat {
    PF_UNKNOWN = 0,
    PF_L8 = 1,
    PF_A8 = 2,
    PF_L16 = 3,
    PF_BYTE_LA16 = 4,
    PF_BYTE_RGB24 = 5,
    PF_BYTE_BGR24 = 6,
    PF_BYTE_RGBA32 = 7,
    PF_BYTE_BGRA32 = 8,
    PF_DXT1 = 9,
    PF_DXT1_A = 10,
    PF_DXT3 = 11,
    PF_DXT5 = 12,
    PF_FLOAT_R16 = 13,
    PF_FLOAT_RGB48 = 14,
    PF_FLOAT_RGBA64 = 15,
    PF_FLOAT_R32 = 16,
    PF_FLOAT_RGB96 = 17,
    PF_FLOAT_RGBA128 = 18,
    PF_SHORT_RGBA64 = 19,
    PF_DEPTH16 = 20,
    PF_DEPTH24 = 21,
    PF_DEPTH32 = 22
};
#endif
