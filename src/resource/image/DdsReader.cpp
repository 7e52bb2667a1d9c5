// The DDS reader: uncompressed 24- and 32-bit colour, DXT1/3/5, mip chains
// and cube maps.
#include "resource/image/ImageIO.h"

#include "base/3d/PixelFormatUtil.h"
#include "base/util/Log.h"
#include "resource/image/ImageFlip.h"
#include "resource/image/ImageLimits.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace imageio {

namespace {

// Files shorter than this are refused before any header field is read.
constexpr size_t kHeaderSize = 128;  // "DDS " and the 124-byte header

// Header fields, as byte offsets into the file (the header starts at 4).
constexpr size_t kHeight = 4 + 8;
constexpr size_t kWidth = 4 + 12;
constexpr size_t kMipMapCount = 4 + 24;
constexpr size_t kPixelFormatFlags = 4 + 76;
constexpr size_t kFourCC = 4 + 80;
constexpr size_t kRgbBitCount = 4 + 84;
constexpr size_t kRMask = 4 + 88;
constexpr size_t kBMask = 4 + 96;
constexpr size_t kAMask = 4 + 100;
constexpr size_t kCaps1 = 4 + 104;
constexpr size_t kCaps2 = 4 + 108;

constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200;

// The value is little-endian whatever the host byte order, because the bytes are assembled one by
// one.
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Returns 32 for a zero mask, so a missing mask compares above any mask with a bit set.
int lowestBit(uint32_t mask) {
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) return bit;
    return 32;
}

int bitCount(uint32_t mask) {
    int n = 0;
    // Each step clears the lowest set bit, so 0xff takes eight steps.
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// The pixel format of one level in the foundation's table, for sizes.
int pixelFormatOf(const ImageData& image) {
    switch (image.imageFormat) {
        case ImageData::FormatDXT1: return PF_DXT1_A;
        case ImageData::FormatDXT3: return PF_DXT3;
        case ImageData::FormatDXT5: return PF_DXT5;
        case ImageData::FormatRGB: return PF_BYTE_RGB24;
        case ImageData::FormatBGR: return PF_BYTE_BGR24;
        case ImageData::FormatRGBA: return PF_BYTE_RGBA32;
        default: return PF_BYTE_BGRA32;
    }
}

// Classifies the pixel format block; logs and returns false for what the
// engine does not read.
bool classify(const std::string& name, const unsigned char* bytes, ImageData& out) {
    const uint32_t flags = readU32(bytes + kPixelFormatFlags);
    const char* message = nullptr;
    // The FourCC takes precedence: a compressed file is accepted on its code alone, with four
    // channels, and its masks are not consulted.
    if (flags & kPixelFourCC) {
        const unsigned char* fourCC = bytes + kFourCC;
        if (!std::memcmp(fourCC, "DXT1", 4))
            out.imageFormat = ImageData::FormatDXT1;
        else if (!std::memcmp(fourCC, "DXT3", 4))
            out.imageFormat = ImageData::FormatDXT3;
        else if (!std::memcmp(fourCC, "DXT5", 4))
            out.imageFormat = ImageData::FormatDXT5;
        else {
            logger() << "'" << name << "' has an invalid dxt format, only DXT1, DXT3 and DXT5 are support.\n";
            return false;
        }
        out.channels = 4;
        return true;
    }
    if (!(flags & kPixelRgb)) {
        logger() << "'" << name << "' has unsupported pixel format (Unknow format)\n";
        return false;
    }
    const uint32_t bits = readU32(bytes + kRgbBitCount);
    // The channel whose mask sits higher is stored later in memory. A red mask of 0x00ff0000
    // (lowest bit 16) against a blue mask of 0x000000ff (bit 0) means the bytes run B, G, R,
    // giving BGR or BGRA.
    const bool rAboveB = lowestBit(readU32(bytes + kRMask)) >= lowestBit(readU32(bytes + kBMask));
    if (flags & kPixelAlpha) {
        const int alphaBits = bitCount(readU32(bytes + kAMask));
        // Only 8-bit alpha in 32 bits is read; the other alpha layouts only decide which message
        // is logged.
        if (bits == 32 && alphaBits == 8) {
            out.channels = 4;
            out.imageFormat = rAboveB ? ImageData::FormatBGRA : ImageData::FormatRGBA;
            return true;
        }
        if (bits == 32)
            message = " has unsupported pixel format DDS_A2R10G10B10\n";
        else if (bits == 16)
            message = alphaBits == 1 ? " has unsupported pixel format DDS_A1R5G5B5\n"
                                     : " has unsupported pixel format DDS_A4R4G4B4\n";
        else
            message = " has unsupported pixel format (Unknow format)\n";
    } else {
        // Without alpha, only 24-bit colour is read.
        if (bits == 24) {
            out.channels = 3;
            out.imageFormat = rAboveB ? ImageData::FormatBGR : ImageData::FormatRGB;
            return true;
        }
        if (bits == 32)
            message = " has unsupported pixel format DDS_X8R8G8B8\n";
        else if (bits == 16)
            message = " has unsupported pixel format DDS_R5G6B5\n";
        else
            message = " has unsupported pixel format (Unknow format)\n";
    }
    logger() << "'" << name << "'" << message;
    return false;
}

uint64_t levelSize(int width, int height, int format) {
    return PixelFormatUtil::getMemorySize(width, height, format, 1);
}

int half(int size) { return std::max(1, size / 2); }

}  // namespace

bool readDds(const std::string& name, const unsigned char* bytes, size_t size, bool flipRequested,
             int skipMipLevels, ImageData& out) {
    out.clear();
    if (!bytes || size < kHeaderSize) return false;
    bool magicOk = true;
    for (int i = 0; i < 4; ++i)
        if (std::toupper(bytes[i]) != "DDS "[i]) magicOk = false;
    if (!magicOk) {
        // The code as a text: up to its first zero byte.
        std::string code(reinterpret_cast<const char*>(bytes), 4);
        // A code of "AB\0C" is shown as "AB".
        code = code.substr(0, code.find('\0'));
        logger() << "'" << name << "' is an invalid DDS file. Header code: '" << code << "'\n";
        return false;
    }

    const uint32_t height = readU32(bytes + kHeight);
    const uint32_t width = readU32(bytes + kWidth);
    const uint32_t mipMapCount = readU32(bytes + kMipMapCount);
    const uint32_t caps1 = readU32(bytes + kCaps1);
    const uint32_t caps2 = readU32(bytes + kCaps2);

    ImageData image;
    // The format is checked before the sizes, so an unsupported format is logged by classify and
    // never reaches the corruption message.
    if (!classify(name, bytes, image)) return false;
    // Sizes come from the header: refuse what no real file holds before
    // computing anything from them.
    if (!imagelimits::dimensionsOk(width, height)) {
        logger() << "Error loading '" << name << "': Corrupt dds image file.\n";
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bitsPerChannel = 8;
    image.componentType = ImageData::ComponentByte;
    if (caps1 & kCapsMipMap) {
        // A count beyond the 1 x 1 level describes levels that cannot exist.
        const int chain = PixelFormatUtil::getFullMipChainLength(image.width, image.height, 1);
        // The count is clamped to the full chain for these dimensions; a count of 0 with the mip
        // flag set means only the base level.
        image.lastMipLevel = mipMapCount == 0 ? 0 : static_cast<int>(std::min<uint32_t>(mipMapCount, chain) - 1);
    }
    // A cube map needs both the complex flag and the cube-map bit.
    image.isCubeMap = (caps1 & kCapsComplex) && (caps2 & kCaps2CubeMap);
    const int faces = image.faceCount();
    const int format = pixelFormatOf(image);

    uint64_t offset = kHeaderSize;
    // Levels are skipped only for single-face images with at least as many extra levels as are
    // skipped, so at least one level remains. Example: skipping 2 levels of a 512 x 256 chain
    // moves past the 512 x 256 and 256 x 128 levels and starts at 128 x 64.
    if (skipMipLevels > 0 && faces == 1 && image.lastMipLevel >= skipMipLevels) {
        for (int i = 0; i < skipMipLevels; ++i) {
            offset += levelSize(image.width, image.height, format);
            image.width = half(image.width);
            image.height = half(image.height);
            --image.lastMipLevel;
        }
    }

    uint64_t faceBytes = 0;
    // Adds up the byte size of one face's chain, starting from the base level that remains after
    // any skip. half keeps each side at least 1, so a 4 x 1 level is followed by 2 x 1 and then 1
    // x 1.
    for (int level = 0, w = image.width, h = image.height; level <= image.lastMipLevel; ++level) {
        faceBytes += levelSize(w, h, format);
        w = half(w), h = half(h);
    }
    const uint64_t payload = faceBytes * static_cast<uint64_t>(faces);
    // Rejects payloads above the decoded-size limit, and files too short to hold every face's
    // chain after the skipped levels.
    if (payload > imagelimits::kMaxDecodedBytes || size < offset + payload) {
        logger() << "Error loading '" << name << "': Corrupt dds image file.\n";
        return false;
    }

    image.data.resize(static_cast<size_t>(payload));
    uint8_t* dst = image.data.data();
    const unsigned char* src = bytes + offset;
    // Faces are stored one after another, each with its full chain, so levels are copied face by
    // face in that order.
    for (int face = 0; face < faces; ++face) {
        for (int level = 0, w = image.width, h = image.height; level <= image.lastMipLevel; ++level) {
            const size_t bytesOfLevel = static_cast<size_t>(levelSize(w, h, format));
            std::memcpy(dst, src, bytesOfLevel);
            // Each level is flipped in place after the copy. Compressed data goes through the
            // DXT-aware flip; plain data has its rows swapped, each row being width times channels
            // bytes.
            if (flipRequested) {
                if (image.isCompressed())
                    imageflip::flipDxt(dst, w, h, image.imageFormat);
                else
                    imageflip::flipRows(dst, static_cast<size_t>(w) * image.channels, h);
            }
            dst += bytesOfLevel;
            src += bytesOfLevel;
            w = half(w), h = half(h);
        }
    }
    image.flipRequested = flipRequested;
    // out is replaced only on success; every failure leaves it as it was cleared at the start.
    out = std::move(image);
    return true;
}

}  // namespace imageio
