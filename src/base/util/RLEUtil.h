#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class BitVector;

// The run-length code of density map files. Values are 1 or 2 bytes wide
// (little-endian). Encoding writes the first value, then every value in
// turn; when a value equals the one written before it and that one did not
// end a run, the further equal values are counted and the count follows
// (at most 255 per count, 65535 for 2-byte values; counts are written
// while the last one was the maximum, so a 0 may end a run). Decoding
// mirrors it.
class RLEUtil {
public:
    static constexpr const char* kSourceName = "RLEUtil.cpp";
    static constexpr const char* kWidthMessage =
        "RLEUtil: decoding to BitVector is only supported with input char width 1 or 2";

    // Appends the code of `count` values of `bitsPerValue` bits each, read
    // one after the other from `bits`, as values of `valueWidth` (1 or 2)
    // bytes. False (nothing appended) for another width.
    static bool encode(const BitVector& bits, int bitsPerValue, uint64_t count, int valueWidth,
                       std::vector<uint8_t>& out);
    // The same for values in an array.
    static bool encode(const uint16_t* values, size_t count, int valueWidth, std::vector<uint8_t>& out);

    // Decodes exactly `count` values into `bits` (resized and cleared),
    // value i at bit i * bitsPerValue, each masked to bitsPerValue bits.
    // False when the payload decodes to more or fewer values, or when its
    // length is not a multiple of the width. A width other than 1 or 2 is
    // reported with the engine's error report and decodes nothing.
    static bool decode(const uint8_t* payload, size_t size, int valueWidth, int bitsPerValue, uint64_t count,
                       BitVector& bits);
    // The values of a payload, at most `limit` of them; false when there
    // would be more, the width is wrong or the length is not a multiple of it.
    static bool decode(const uint8_t* payload, size_t size, int valueWidth, size_t limit,
                       std::vector<uint16_t>& values);
};
