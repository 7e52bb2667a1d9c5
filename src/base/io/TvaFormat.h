#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Layout of the engine's enciphered ".tva" archives, shared by the reader
// and the packer. All integers are 32-bit little-endian.
//
//   0      512        header (entry count at 104; the rest is free for the
//                     writer: the packer stores a magic word, a version and
//                     a key check, the cipher of one zero block, which
//                     the reader compares when the magic word is there)
//   512    N * 512    directory, enciphered as one stream
//   ...               entry data, each entry enciphered as its own stream
namespace tva {

constexpr size_t kHeaderSize = 512;
constexpr size_t kEntryCountOffset = 104;
constexpr size_t kRecordSize = 512;
constexpr size_t kBlockSize = 16;

// Offsets inside a deciphered directory record.
constexpr size_t kStoredSizeOffset = 8;
constexpr size_t kPlainSizeOffset = 16;
constexpr size_t kDataOffsetOffset = 24;
constexpr size_t kNameOffset = 40;
constexpr size_t kNameCapacity = kRecordSize - kNameOffset;  // including the NUL

// What the packer writes into the free part of the header.
constexpr char kMagic[4] = {'T', 'V', 'A', '1'};
constexpr uint32_t kVersion = 1;
constexpr size_t kKeyCheckOffset = 16;

inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeU32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Enciphered size of `plainSize` bytes: whole blocks, at least one, so an
// empty entry still has a valid stream.
inline uint64_t storedSizeFor(uint64_t plainSize) {
    if (plainSize == 0) return kBlockSize;
    return (plainSize + kBlockSize - 1) / kBlockSize * kBlockSize;
}

}  // namespace tva
