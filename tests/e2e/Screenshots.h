#pragma once
// Reading the screenshots a run of the engine saved.

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "resource/image/ImageData.h"
#include "resource/image/ImageIO.h"

#include <memory>
#include <string>

// A screenshot the engine saved, read by host path.
inline bool loadShot(const std::string& path, ImageData& shot) {
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>("/", 10));
    return imageio::loadImage(path, false, 0, shot);
}

// The mean of the red, green and blue values over a box of pixels (top-left
// origin, as the file stores them).
inline double meanColour(const ImageData& shot, int x0, int y0, int w, int h) {
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c) sum += shot.data[(static_cast<size_t>(y) * shot.width + x) * shot.channels + c];
    return w > 0 && h > 0 ? sum / (w * h * 3) : 0.0;
}
