/*
 * Converts a density map between its bit vector form and the TRLE file bytes. read checks the
 * 21-byte header field by field and bounds the map size and the payload length before anything is
 * decoded, then hands the payload to RLEUtil::decode. write chooses a value width from the channel
 * count, encodes with RLEUtil::encode and puts the header in front. The two little-endian helpers
 * are the header's only codec and are shared by both directions.
 */
#include "terrain/TrleFormat.h"

#include "base/util/BitVector.h"
#include "base/util/RLEUtil.h"
#include "resource/image/ImageLimits.h"

#include <cstring>

namespace trle {

namespace {

// Assembles four bytes least significant first, so the bytes 10 00 00 00 (hex) give 16; the caller
// must guarantee four readable bytes, which read does by checking kHeaderSize before reading any
// field up to offset 17.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void appendU32(std::string& out, uint32_t v) {
    // Emits v low byte first, so 256 becomes 00 01 00 00 and readU32 reads the same number back.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

bool read(const uint8_t* bytes, size_t size, const DensityMapDesc& desc, int& mapSize, BitVector& bits,
          std::string& reason) {
    // The outputs are reset first, so a failed read leaves an empty map rather than the caller's
    // previous one.
    mapSize = 0;
    bits.clear();
    if (!bytes || size <= kHeaderSize - 1) {
        reason = "too short for a header";
        return false;
    }
    if (std::memcmp(bytes, "TRLE", 4) != 0) {
        reason = "not a TRLE file";
        return false;
    }
    if (bytes[4] != kVersion) {
        reason = "version " + std::to_string(bytes[4]) + " instead of 1";
        return false;
    }
    // Width and height are widened to 64 bits, so width * height below cannot overflow even for
    // two maximal 32-bit fields.
    const uint64_t width = readU32(bytes + 5), height = readU32(bytes + 9);
    const uint32_t valueWidth = readU32(bytes + 13);
    const uint64_t payload = readU32(bytes + 17);
    if (width != height) {
        reason = "not square";
        return false;
    }
    // size is at least kHeaderSize here, so the subtraction cannot wrap; bytes past the stated
    // payload are ignored.
    if (payload > size - kHeaderSize) {
        reason = "payload beyond the end of the file";
        return false;
    }
    if (desc.numChannels < 1 || desc.numChannels > DensityMapDesc::kMaxChannels) {
        reason = std::to_string(desc.numChannels) + " channels per pixel";
        return false;
    }
    // Sizes in 64 bits, checked before anything is allocated.
    const uint64_t pixels = width * height;
    // The last test compares a bit count, pixels times channels, with the decoded byte limit times
    // 8.
    if (width == 0 || width > imagelimits::kMaxDimension ||
        pixels * static_cast<uint64_t>(desc.numChannels) > imagelimits::kMaxDecodedBytes * 8) {
        reason = width == 0 ? "an empty map" : "a map of " + std::to_string(width) + " pixels per side";
        return false;
    }
    // Only widths 1 and 2 get this precheck; any other width goes straight to decode, and its
    // failure is reported as a bad value width.
    if (valueWidth == 1 || valueWidth == 2) {
        // A unit of the payload (a value or a count) stands for at most the
        // largest count of pixels.
        const uint64_t units = payload / valueWidth, perUnit = valueWidth == 1 ? 255 : 65535;
        // For example, valueWidth 1 and a 10-byte payload allow at most 10 * 255 + 1 = 2551
        // pixels, so a 64 x 64 map (4096 pixels) is rejected before decoding.
        if (pixels > units * perUnit + 1) {
            reason = "the payload is too short for the map";
            return false;
        }
    }
    if (!RLEUtil::decode(bytes + kHeaderSize, static_cast<size_t>(payload), static_cast<int>(valueWidth),
                         desc.numChannels, pixels, bits)) {
        reason = valueWidth == 1 || valueWidth == 2 ? "the payload does not decode to the map's pixels"
                                                    : "value width " + std::to_string(valueWidth);
        return false;
    }
    // mapSize is set only after decoding succeeds.
    mapSize = static_cast<int>(width);
    return true;
}

bool write(const BitVector& bits, int mapSize, const DensityMapDesc& desc, std::string& out) {
    out.clear();
    // Negative sizes and channel counts outside 1..kMaxFileChannels produce no output.
    if (desc.numChannels < 1 || desc.numChannels > DensityMapDesc::kMaxFileChannels || mapSize < 0) return false;
    const uint64_t pixels = static_cast<uint64_t>(mapSize) * mapSize;
    // Up to 8 channels fit a one-byte value; 9 to 16 take two bytes.
    const int valueWidth = desc.numChannels <= 8 ? 1 : 2;
    std::vector<uint8_t> payload;
    // The reservation is only an estimate; the encoder may grow the vector past it.
    payload.reserve(static_cast<size_t>(pixels / 4 + 16));
    if (!RLEUtil::encode(bits, desc.numChannels, pixels, valueWidth, payload)) return false;
    out.reserve(kHeaderSize + payload.size());
    out.append("TRLE", 4);
    out.push_back(static_cast<char>(kVersion));
    // Width and height are both mapSize, which matches read's rule that the map is square.
    appendU32(out, static_cast<uint32_t>(mapSize));
    appendU32(out, static_cast<uint32_t>(mapSize));
    appendU32(out, static_cast<uint32_t>(valueWidth));
    appendU32(out, static_cast<uint32_t>(payload.size()));
    out.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return true;
}

}  // namespace trle
