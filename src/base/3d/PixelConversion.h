#pragma once
#include "base/3d/PixelFormat.h"

#include <cstddef>
#include <cstdint>

// Conversions between pixel layouts done on the CPU before an upload or
// after a read-back.
namespace pixelconversion {

// IEEE half precision <-> single precision (round to nearest even;
// infinities and NaNs kept).
float halfToFloat(uint16_t half);
uint16_t floatToHalf(float value);

// True for the formats convertPixels understands: PF_L8, PF_A8,
// PF_BYTE_LA16, PF_BYTE_RGB24, PF_BYTE_BGR24, PF_BYTE_RGBA32, PF_BYTE_BGRA32.
bool isByteFormat(int format);

// Converts `pixelCount` pixels between two byte formats (channels in memory
// in the order of the format's GL pixel format). Missing alpha becomes 255,
// luminance fills red, green and blue, colour becomes luminance with the
// Rec. 601 weights. False (nothing written) for other formats. `src` and
// `dst` must not overlap unless the formats are equal.
bool convertPixels(const void* src, int srcFormat, void* dst, int dstFormat, size_t pixelCount);

}  // namespace pixelconversion
