#pragma once
#include <cstdint>

// Resampling of 8-bit images with interleaved channels (rows packed, no
// padding). Each axis is filtered on its own: shrinking averages the
// source pixels each target pixel covers (by area), enlarging interpolates
// linearly between pixel centres (edges repeat).
namespace imagescale {

void scale(const uint8_t* source, int sourceWidth, int sourceHeight, int channels, uint8_t* target,
           int targetWidth, int targetHeight);

}  // namespace imagescale
