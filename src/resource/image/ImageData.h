#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The in-memory image exchanged between the file readers, the writers and
// the texture resource.
//
// Pixel data: rows packed without padding. A plain image holds one level.
// A DDS image holds every level of face 0 from the largest down, then every
// level of face 1, and so on (faces +X, -X, +Y, -Y, +Z, -Z).
struct ImageData {
    enum ComponentType { ComponentByte = 1, ComponentShort = 2 };
    enum Format {
        FormatLuminance = 1,
        FormatRGB = 2,
        FormatBGR = 3,
        FormatRGBA = 4,
        FormatBGRA = 5,
        FormatDXT1 = 6,
        FormatDXT3 = 7,
        FormatDXT5 = 8,
    };

    int width = 0;
    int height = 0;
    int bitsPerChannel = 8;
    int channels = 0;  // 1 to 4; for saving: bytes per pixel
    int componentType = ComponentByte;
    int imageFormat = 0;
    int lastMipLevel = 0;  // 0: only the top level
    bool isCubeMap = false;
    std::vector<uint8_t> data;
    bool flipRequested = false;  // rows stored (or to be stored) lowest row first

    size_t dataSize() const { return data.size(); }
    bool isCompressed() const { return imageFormat >= FormatDXT1 && imageFormat <= FormatDXT5; }
    int faceCount() const { return isCubeMap ? 6 : 1; }
    void clear() { *this = ImageData(); }
};
