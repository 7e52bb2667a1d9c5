#pragma once
#include "base/3d/PixelFormat.h"

#include <cstdint>

// One row of the pixel format table. Shifts and masks describe the packed
// byte formats as the table has always stored them; in memory the channels
// of an uncompressed format lie in the order of its GL pixel format.
struct PixelFormatInfo {
    const char* name;
    int bytesPerPixel;  // 0 for compressed formats
    unsigned flags;     // PixelFormatUtil::Flag bits
    int bits[4];        // R, G, B, A
    int shifts[4];
    uint32_t masks[4];
    int componentCount;
    // OpenGL enumerants for uploads (0 where none applies).
    unsigned glInternalFormat;
    unsigned glPixelFormat;
    unsigned glComponentType;
};

class PixelFormatUtil {
public:
    enum Flag : unsigned {
        HasAlpha = 1,
        Compressed = 2,
        FloatingPoint = 4,
        ShortChannels = 8,
        Luminance = 16,
        Depth = 32,
        PackedBytes = 64,
    };

    // The row of a format; values outside the table get the PF_UNKNOWN row
    // with a component count of 0.
    static const PixelFormatInfo& getInfo(int format);
    static bool isValid(int format) { return format >= 0 && format < PF_COUNT; }

    // Bytes of one level: width x height x depth x bytes per pixel, or for
    // DXT formats 4x4 blocks of 8 (DXT1) or 16 (DXT3, DXT5) bytes, depth
    // ignored.
    static uint64_t getMemorySize(int width, int height, int format, int depth);
    static int getComponentCount(int format);
    static int getBytesPerPixel(int format) { return getInfo(format).bytesPerPixel; }
    static bool hasFlag(int format, Flag flag) { return (getInfo(format).flags & flag) != 0; }
    static bool isCompressed(int format) { return hasFlag(format, Compressed); }
    static bool isDepth(int format) { return hasFlag(format, Depth); }
    static bool isFloat(int format) { return hasFlag(format, FloatingPoint); }

    // Levels of a full mip chain down to 1 x 1 (x 1).
    static int getFullMipChainLength(int width, int height, int depth);
};
