#pragma once
#include "terrain/DensityMapDesc.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BitVector;

// The density map file: "TRLE", version byte 1, width, height, value
// width in bytes (1 or 2) and payload length as little-endian 32-bit
// numbers, then the run-length payload (RLEUtil) of every pixel's whole
// value, in order z x width + x.
namespace trle {

constexpr size_t kHeaderSize = 21;
constexpr uint8_t kVersion = 1;

// Reads a file's bytes into a square map of `desc.numChannels` bits per
// pixel; values are masked to that many bits. False with the reason (for
// the caller's one log line) when the header does not match the file, the
// map is not square or too large, or the payload decodes to more or fewer
// pixels than the map has.
bool read(const uint8_t* bytes, size_t size, const DensityMapDesc& desc, int& mapSize, BitVector& bits,
          std::string& reason);
// The file bytes of a map; false for more than 16 channels.
bool write(const BitVector& bits, int mapSize, const DensityMapDesc& desc, std::string& out);

}  // namespace trle
