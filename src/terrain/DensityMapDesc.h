#pragma once
#include <cstdint>

// How a density map's pixels are laid out: bits per pixel ("channels",
// 1 ... 16 in files) and how many of them, from bit 0, form the pixel's
// type index.
struct DensityMapDesc {
    static constexpr int kMaxChannels = 32;      // in memory
    static constexpr int kMaxFileChannels = 16;  // in TRLE files

    int32_t numChannels = 1;
    int32_t numTypeIndexChannels = 0;
};
