/*
 * Builds the byte table once, on the first update call. Each call folds its bytes into the running
 * CRC low bit first, so calls can be chained over consecutive slices of the same data.
 */
#include "base/io/Crc64.h"

#include <array>

namespace crc64 {
namespace {

std::array<uint64_t, 256> makeTable() {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

}  // namespace

uint64_t update(uint64_t crc, const void* data, size_t size) {
    static const std::array<uint64_t, 256> table = makeTable();
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

}  // namespace crc64
