#pragma once
// Rendered pictures against reference PNGs in tests/golden/. A pixel is off
// when one of its channels differs by more than 6; at most one pixel in
// 200 may be (other CPUs round a little differently). With
// TOLVEX_UPDATE_GOLDEN=1 the reference is written instead.

#include "resource/image/ImageData.h"
#include "resource/image/ImageIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// `image`: RGB, rows lowest first when its flipRequested is set (as a
// window is read), else top first. True when the reference was written
// (the caller may skip the test then).
inline bool writeOrCompareGolden(const ImageData& image, const std::string& path) {
    const char* update = std::getenv("TOLVEX_UPDATE_GOLDEN");
    if (update && *update == '1') {
        ImageData copy = image;
        EXPECT_TRUE(imageio::saveImage(copy, path));
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "no reference image " << path;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImageData golden;
    if (!imageio::readPng(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), golden)) {
        ADD_FAILURE() << "unreadable reference image " << path;
        return false;
    }
    EXPECT_EQ(golden.width, image.width);
    EXPECT_EQ(golden.height, image.height);
    EXPECT_EQ(golden.channels, 3);
    if (golden.width != image.width || golden.height != image.height || golden.channels != 3) return false;
    // The file starts with the top row.
    int off = 0, worst = 0;
    for (int y = 0; y < image.height; ++y) {
        const int row = image.flipRequested ? image.height - 1 - y : y;
        for (int x = 0; x < image.width; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                const int a = image.data[(static_cast<size_t>(row) * image.width + x) * 3 + c];
                const int b = golden.data[(static_cast<size_t>(y) * image.width + x) * 3 + c];
                d = std::max(d, std::abs(a - b));
            }
            worst = std::max(worst, d);
            if (d > 6) ++off;
        }
    }
    EXPECT_LE(off, image.width * image.height / 200) << path << ": pixels off " << off << ", worst difference "
                                                     << worst;
    return false;
}
