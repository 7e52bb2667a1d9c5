#pragma once
#include <cstddef>
#include <cstdint>

// Table-driven 64-bit CRC over the reflected ECMA-182 polynomial, started
// from all ones and without a final inversion: the checksum of the base
// archive.
namespace crc64 {

constexpr uint64_t kPolynomial = 0xC96C5795D7870F42ULL;  // reflected
constexpr uint64_t kInitial = ~0ULL;

uint64_t update(uint64_t crc, const void* data, size_t size);
inline uint64_t compute(const void* data, size_t size) { return update(kInitial, data, size); }

}  // namespace crc64
