/*
 * Converts half floats to and from single floats by moving the sign, exponent and mantissa bits
 * and rounding what is dropped. Converts between byte pixel formats by unpacking each pixel to an
 * RGBA byte quadruple and packing it again. isByteFormat is checked before any pixel is read, so
 * unpack and pack only ever see those seven formats.
 */
#include "base/3d/PixelConversion.h"

#include "base/3d/PixelFormatUtil.h"

#include <cstring>

namespace pixelconversion {

float halfToFloat(uint16_t half) {
    // The sign moves from bit 15 to bit 31. Exponents are rebiased from 15 to 127, and the 10
    // mantissa bits shift up by 13.
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise it.
            exponent = 127 - 15 + 1;
            // Each left shift, until the implicit bit 0x400 appears, lowers the exponent by one.
            // For example, half 0x0001 shifts 10 times to exponent 103, which is 2^-24.
            while ((mantissa & 0x400) == 0) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3ff) << 13);
        }
    } else if (exponent == 31) {
        // Infinity and NaN keep their mantissa bits, so a NaN stays a NaN.
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint16_t floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const uint32_t exponent = (bits >> 23) & 0xff;
    uint32_t mantissa = bits & 0x7fffff;
    // Any NaN becomes a quiet NaN with only mantissa bit 0x200 set, so its payload is dropped.
    if (exponent == 0xff) return static_cast<uint16_t>(sign | 0x7c00 | (mantissa ? 0x200 : 0));
    const int unbiased = static_cast<int>(exponent) - 127;
    if (unbiased > 15) return static_cast<uint16_t>(sign | 0x7c00);  // overflow: infinity
    if (unbiased >= -14) {
        // Normal half: round the 13 dropped bits to nearest even.
        uint32_t half = (static_cast<uint32_t>(unbiased + 15) << 10) | (mantissa >> 13);
        // A mantissa of all ones with unbiased exponent 15 rounds 0x7bff up to 0x7c00, which is
        // infinity.
        const uint32_t rest = mantissa & 0x1fff;
        if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // may carry into the exponent: fine
        return static_cast<uint16_t>(sign | half);
    }
    if (unbiased < -25) return sign;  // underflow: signed zero
    // Subnormal half.
    mantissa |= 0x800000;
    // shift runs from 14 (unbiased -15) to 24 (unbiased -25). For example, 2^-24 gives shift 23
    // and half 1, while 2^-25 lands exactly halfway and rounds to the even value 0.
    const int shift = -unbiased - 14 + 13;
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1))) ++half;
    return static_cast<uint16_t>(sign | half);
}

bool isByteFormat(int format) {
    switch (format) {
        case PF_L8:
        case PF_A8:
        case PF_BYTE_LA16:
        case PF_BYTE_RGB24:
        case PF_BYTE_BGR24:
        case PF_BYTE_RGBA32:
        case PF_BYTE_BGRA32: return true;
        default: return false;
    }
}

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

Rgba unpack(const uint8_t* p, int format) {
    switch (format) {
        case PF_L8: return {p[0], p[0], p[0], 255};
        case PF_A8: return {0, 0, 0, p[0]};
        case PF_BYTE_LA16: return {p[0], p[0], p[0], p[1]};
        case PF_BYTE_RGB24: return {p[0], p[1], p[2], 255};
        case PF_BYTE_BGR24: return {p[2], p[1], p[0], 255};
        case PF_BYTE_RGBA32: return {p[0], p[1], p[2], p[3]};
        default: return {p[2], p[1], p[0], p[3]};  // PF_BYTE_BGRA32
    }
}

// The weights sum to 1000 and the +500 rounds to nearest, so white stays 255 and pure red 255
// gives 76.
uint8_t luminance(const Rgba& c) { return static_cast<uint8_t>((299u * c.r + 587u * c.g + 114u * c.b + 500u) / 1000u); }

void pack(const Rgba& c, uint8_t* p, int format) {
    switch (format) {
        case PF_L8: p[0] = luminance(c); break;
        case PF_A8: p[0] = c.a; break;
        case PF_BYTE_LA16: p[0] = luminance(c); p[1] = c.a; break;
        case PF_BYTE_RGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
        case PF_BYTE_BGR24: p[0] = c.b; p[1] = c.g; p[2] = c.r; break;
        case PF_BYTE_RGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
        default: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; break;
    }
}

}  // namespace

bool convertPixels(const void* src, int srcFormat, void* dst, int dstFormat, size_t pixelCount) {
    // Unknown formats are rejected before any byte is read or written.
    if (!isByteFormat(srcFormat) || !isByteFormat(dstFormat)) return false;
    const size_t srcBytes = static_cast<size_t>(PixelFormatUtil::getBytesPerPixel(srcFormat));
    const size_t dstBytes = static_cast<size_t>(PixelFormatUtil::getBytesPerPixel(dstFormat));
    if (srcFormat == dstFormat) {
        // memmove tolerates overlap, and a conversion onto itself writes nothing.
        if (src != dst) std::memmove(dst, src, pixelCount * srcBytes);
        return true;
    }
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    // Every pixel goes through the Rgba intermediate, so all 42 pairs of distinct formats share
    // the same unpack and pack code.
    for (size_t i = 0; i < pixelCount; ++i) pack(unpack(in + i * srcBytes, srcFormat), out + i * dstBytes, dstFormat);
    return true;
}

}  // namespace pixelconversion
