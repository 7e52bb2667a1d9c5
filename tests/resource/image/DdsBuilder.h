/*
 * Assembles a DDS file in memory: four magic bytes, a 124-byte header filled from the fields, then
 * payloadBytes of fill. The defaults describe an uncompressed 4 x 4 24-bit image with a zero mip
 * count. A non-empty fourCC replaces pixelFlags with a fixed flag value and writes the code into
 * the header.
 */
#pragma once
// Writes DDS headers by hand, for the cases no tool produces on request
// (cube maps, unsupported pixel formats, hostile sizes).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DdsHeader {
    uint32_t width = 4, height = 4, mipMapCount = 0;
    uint32_t pixelFlags = 0x40;  // RGB
    std::string fourCC;
    uint32_t bitCount = 24;
    uint32_t rMask = 0xff0000, gMask = 0xff00, bMask = 0xff, aMask = 0;
    uint32_t caps1 = 0x1000, caps2 = 0;
    std::string magic = "DDS ";

    std::vector<uint8_t> build(size_t payloadBytes, uint8_t fill = 0) const {
        std::vector<uint8_t> out(128 + payloadBytes, fill);
        // Copies exactly four bytes, so magic must be at least four characters long.
        std::memcpy(out.data(), magic.data(), 4);
        // Writes little-endian at an offset counted from the header start, just after the magic:
        // put(8, height) fills file bytes 12 to 15.
        auto put = [&](size_t offset, uint32_t value) {
            for (int i = 0; i < 4; ++i) out[4 + offset + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        put(0, 124);
        put(4, 0x1007);
        put(8, height);
        put(12, width);
        put(24, mipMapCount);
        put(72, 32);
        put(76, fourCC.empty() ? pixelFlags : 0x4);
        if (!fourCC.empty()) std::memcpy(out.data() + 4 + 80, fourCC.data(), 4);
        put(84, bitCount);
        put(88, rMask);
        put(92, gMask);
        put(96, bMask);
        put(100, aMask);
        put(104, caps1);
        put(108, caps2);
        return out;
    }
};
