#pragma once
#include <cstdint>

// Bounds on what an image header may ask for before any pixel memory is
// allocated: a corrupt or hostile header must not make the engine reserve
// gigabytes or overflow a size computation.
namespace imagelimits {

// Largest width or height of any image (far above every GPU's texture
// limit).
constexpr uint32_t kMaxDimension = 32768;
// Largest decoded image in bytes (an 8192 x 8192 RGBA image).
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 28;
// Deflate cannot expand data by more than about 1032:1; a PNG that claims
// more pixels than that allows is corrupt. Kept generous for the chunk and
// filter-byte overhead.
constexpr uint64_t kMaxPngExpansion = 1100;

inline bool dimensionsOk(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDimension && height <= kMaxDimension;
}

}  // namespace imagelimits
