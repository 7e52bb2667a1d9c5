#pragma once
#include "resource/image/ImageData.h"

#include <cstddef>
#include <string>

// Reading and writing image files through the engine's file loaders.
namespace imageio {

// Chooses the reader from the name: ".png" anywhere in it reads PNG, else
// ".jpg" JPEG, else ".dds" DDS (first match in that order); other names fail
// without a message. With flipRequested the rows end up lowest row first.
// skipMipLevels drops that many top levels of a DDS with a mip chain.
// keepSixteenBits keeps 16-bit PNG samples (little-endian, componentType
// 2) instead of reducing them to 8 bits: height maps need them.
bool loadImage(const std::string& fileName, bool flipRequested, int skipMipLevels, ImageData& out,
               bool keepSixteenBits = false);

// ".png" or ".jpg" in the name writes PNG or JPEG; ".dds" fails silently;
// other names log that the format is not supported.
bool saveImage(ImageData& image, const std::string& fileName);

// The readers on a file already in memory; `name` is used in messages.
bool readDds(const std::string& name, const unsigned char* bytes, size_t size, bool flipRequested,
             int skipMipLevels, ImageData& out);
bool readPng(const std::string& name, const unsigned char* bytes, size_t size, ImageData& out,
             bool keepSixteenBits = false);
bool readJpeg(const std::string& name, const unsigned char* bytes, size_t size, ImageData& out);

// The writers into memory (the file is written by saveImage).
bool writePng(const ImageData& image, std::string& out);
bool writeJpeg(ImageData& image, std::string& out);

}  // namespace imageio
