// Image resampling: area averages when shrinking, linear between pixel
// centres when enlarging, each channel on its own.

#include "resource/image/ImageScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ImageScale, ShrinkingAveragesTheCoveredPixels) {
    // 4 x 2, two channels: each target pixel averages a 2 x 2 block.
    const std::vector<uint8_t> source = {0, 10, 100, 10, 20, 30, 40, 30,   //
                                         0, 10, 100, 10, 60, 70, 80, 70};
    std::vector<uint8_t> target(2 * 1 * 2);
    imagescale::scale(source.data(), 4, 2, 2, target.data(), 2, 1);
    EXPECT_EQ(target, (std::vector<uint8_t>{50, 10, 50, 50}));
    // 3 -> 2 covers one and a half pixels each.
    const std::vector<uint8_t> row = {0, 90, 180};
    std::vector<uint8_t> two(2);
    imagescale::scale(row.data(), 3, 1, 1, two.data(), 2, 1);
    EXPECT_EQ(two, (std::vector<uint8_t>{30, 150}));
}

TEST(ImageScale, EnlargingInterpolatesAndRepeatsTheEdges) {
    const std::vector<uint8_t> source = {0, 200};
    std::vector<uint8_t> target(4);
    imagescale::scale(source.data(), 2, 1, 1, target.data(), 4, 1);
    EXPECT_EQ(target, (std::vector<uint8_t>{0, 50, 150, 200}));
    // The same size copies.
    std::vector<uint8_t> same(2);
    imagescale::scale(source.data(), 2, 1, 1, same.data(), 2, 1);
    EXPECT_EQ(same, source);
}

}  // namespace
