/*
 * Builds in-memory test images whose pixels come from a callback. The callback is called for each
 * x within each row z. Grey images take an int per pixel and store one byte, or two bytes for
 * sixteen-bit; RGB images hand the callback a pointer to the pixel's three bytes. Rows are packed
 * with no padding.
 */
#pragma once
// Images made in memory for tests: grey (8 or 16 bits, 16-bit samples in
// host order as the readers give them) and RGB, row 0 first.

#include "resource/image/ImageData.h"

#include <cstdint>
#include <functional>

inline ImageData greyImage(int width, int height, bool sixteen, const std::function<int(int, int)>& value) {
    ImageData image;
    image.width = width;
    image.height = height;
    image.channels = 1;
    image.imageFormat = ImageData::FormatLuminance;
    image.componentType = sixteen ? ImageData::ComponentShort : ImageData::ComponentByte;
    image.bitsPerChannel = sixteen ? 16 : 8;
    // The buffer holds width × height samples, each two bytes wide when sixteen is set.
    image.data.resize(static_cast<size_t>(width) * height * (sixteen ? 2 : 1));
    for (int z = 0; z < height; ++z)
        for (int x = 0; x < width; ++x) {
            const int v = value(x, z);
            const size_t i = static_cast<size_t>(z) * width + x;
            if (sixteen) {
                // The low byte goes first: v = 0x1234 stores 0x34 then 0x12. Bits above 16 are
                // dropped.
                image.data[i * 2] = static_cast<uint8_t>(v & 0xff);
                image.data[i * 2 + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
            } else {
                // For eight-bit images, values are truncated to their low byte.
                image.data[i] = static_cast<uint8_t>(v);
            }
        }
    return image;
}

inline ImageData rgbImage(int width, int height, const std::function<void(int, int, uint8_t*)>& color) {
    ImageData image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.imageFormat = ImageData::FormatRGB;
    image.data.resize(static_cast<size_t>(width) * height * 3);
    for (int z = 0; z < height; ++z)
        for (int x = 0; x < width; ++x) color(x, z, &image.data[(static_cast<size_t>(z) * width + x) * 3]);
    return image;
}
