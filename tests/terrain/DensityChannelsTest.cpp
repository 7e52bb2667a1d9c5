// Reading and writing a layer's channels of a density map: the rasterised
// parallelogram, sums with type indices and shifts, masked writes, region
// sums past the border, and what a layer is told when pixels change.

#include "TerrainTestSupport.h"
#include "resource/ResourceType.h"
#include "terrain/DensityMapChannels.h"
#include "terrain/IDensityMapListener.h"
#include "terrain/ParallelogramRasterizer.h"

#include <climits>
#include <cmath>

namespace {

struct Listener : IDensityMapListener {
    int offset = 0, count = 1, calls = 0;
    int x = -1, z = -1, w = -1, h = -1;
    int getDensityChannelOffset() const override { return offset; }
    int getDensityChannelCount() const override { return count; }
    void densityRegionChanged(int rx, int rz, int rw, int rh) override {
        ++calls;
        x = rx, z = rz, w = rw, h = rh;
    }
};

TEST(Parallelogram, TheFormatsExampleAndTheBorders) {
    PixelSpans spans;
    ASSERT_TRUE(rasterizeParallelogram(10.2f, 5.7f, 4.0f, 0.0f, 0.0f, 3.0f, 64, spans));
    ASSERT_EQ(spans.rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(spans.rows[i].z, 6 + i);
        EXPECT_EQ(spans.rows[i].x0, 10);
        EXPECT_EQ(spans.rows[i].x1, 14);
    }
    EXPECT_EQ(std::vector<int>({spans.x, spans.z, spans.width, spans.height}), std::vector<int>({10, 6, 5, 4}));
    // A rotated square covers about its area.
    ASSERT_TRUE(rasterizeParallelogram(20.0f, 10.0f, 10.0f, 10.0f, -10.0f, 10.0f, 64, spans));
    EXPECT_NEAR(static_cast<double>(spans.pixelCount()), 200.0, 30.0);
    // Partly outside: the corners clamp, the border pixels are painted.
    ASSERT_TRUE(rasterizeParallelogram(-5.0f, -5.0f, 7.0f, 0.0f, 0.0f, 7.0f, 64, spans));
    EXPECT_EQ(spans.rows.front().z, 0);
    EXPECT_EQ(spans.rows.front().x0, 0);
    EXPECT_EQ(spans.rows.front().x1, 2);
    EXPECT_EQ(spans.pixelCount(), 9);
    // Wholly outside, or not a number: nothing (the clamp would have
    // painted border pixels far from the brush).
    EXPECT_FALSE(rasterizeParallelogram(100.0f, 10.0f, 5.0f, 0.0f, 0.0f, 5.0f, 64, spans));
    EXPECT_FALSE(rasterizeParallelogram(-20.0f, -20.0f, 5.0f, 0.0f, 0.0f, 5.0f, 64, spans));
    EXPECT_FALSE(rasterizeParallelogram(NAN, 10.0f, 5.0f, 0.0f, 0.0f, 5.0f, 64, spans));
    EXPECT_EQ(spans.pixelCount(), 0);
    // No area: the one row.
    ASSERT_TRUE(rasterizeParallelogram(3.0f, 4.0f, 5.0f, 0.0f, 2.0f, 0.0f, 64, spans));
    ASSERT_EQ(spans.rows.size(), 1u);
    EXPECT_EQ(spans.rows[0].x1 - spans.rows[0].x0, 7);
}

class DensityChannels : public ::testing::Test {
protected:
    void SetUp() override {
        // 8 channels: a 2-bit type index, the layer's 3 channels from 2.
        map = makeDensityMap(32, 8, 2);
        map->addListener(&listener);
        listener.offset = 2;
        listener.count = 3;
    }
    void TearDown() override { map->removeListener(&listener); }
    PixelSpans rect(int x, int z, int w, int h) {
        PixelSpans s;
        rasterizeParallelogram(static_cast<float>(x), static_cast<float>(z), static_cast<float>(w - 1), 0.0f, 0.0f,
                               static_cast<float>(h - 1), map->getSize(), s);
        return s;
    }

    RefPtr<DensityMap> map;
    Listener listener;
    LogCapture log;
};

TEST_F(DensityChannels, TheEdgeCasesOfSumsAndWrites) {
    DensityMapChannels layer(map.get(), 2, 3, 2);
    // Value 0 over an all-zero area, no type change: sum 0, no notification.
    layer.setNewTypeIndexMode(1);
    DensityMapChannels::Result r = layer.set(rect(0, 0, 4, 4), 0, 3, 0);
    EXPECT_EQ(r.sum, 0);
    EXPECT_EQ(r.pixels, 16);
    EXPECT_EQ(listener.calls, 0);
    // Pixels of type 1, compare mode 0 with the layer's type 2: written
    // anyway, each adding max(0, shift) to the sum.
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) {
            map->setChannels(x, z, 0, 2, 1);
            map->setChannels(x, z, 2, 3, 5);
        }
    layer.setTypeIndexCompareMode(0);
    layer.setReturnValueShift(2);
    r = layer.set(rect(0, 0, 4, 4), 0, 3, 3);
    EXPECT_EQ(r.sum, 16 * 2);
    EXPECT_EQ(map->getChannels(1, 1, 2, 3), 3u);
    EXPECT_EQ(map->getTypeIndex(1, 1), 1u);  // mode 1 left it
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(std::vector<int>({listener.x, listener.z, listener.w, listener.h}), std::vector<int>({0, 0, 4, 4}));
    // A negative shift cannot make a sum negative; writing type index 2
    // makes the pixels count for this layer.
    layer.setReturnValueShift(-5);
    layer.setNewTypeIndexMode(0);
    r = layer.set(rect(0, 0, 2, 1), 0, 3, 7);
    EXPECT_EQ(r.sum, 0);
    EXPECT_EQ(map->getTypeIndex(0, 0), 2u);
    layer.setReturnValueShift(0);
    r = layer.get(rect(0, 0, 4, 1), 0, 3);
    EXPECT_EQ(r.sum, 14);     // two pixels of 7; the others are type 1
    EXPECT_EQ(r.pixels, 4);   // every visited pixel counts as visited
    layer.setTypeIndexCompareMode(1);
    EXPECT_EQ(layer.get(rect(0, 0, 4, 1), 0, 3).sum, 7 + 7 + 3 + 3);
    // One channel of the three; the values are masked to the channels.
    EXPECT_EQ(layer.get(rect(0, 0, 1, 1), 2, 1).sum, 1);
    layer.setNewTypeIndexMode(1);
    layer.set(rect(5, 5, 1, 1), 1, 1, 0xffff);
    EXPECT_EQ(map->getChannels(5, 5, 0, 8), 0x8u);
}

TEST_F(DensityChannels, ChannelRangesOutsideTheMapAreRefused) {
    DensityMapChannels layer(map.get(), 2, 3, -1);
    const struct {
        int first, count;
    } bad[] = {{4, 3}, {-3, 1}, {0, 0}, {0, 40}, {7, 1}};
    for (const auto& b : bad) {
        log.clear();
        const DensityMapChannels::Result r = layer.set(rect(0, 0, 2, 2), b.first, b.count, 1);
        EXPECT_EQ(r.pixels, 0);
        EXPECT_EQ(log.count("\n"), 1u) << b.first << " " << b.count;
        EXPECT_EQ(layer.getRegion(0, 0, 4, 4, b.first, b.count), 0);
    }
    EXPECT_EQ(map->getChannels(0, 0, 0, 8), 0u);
    // An unloaded map answers 0 and 0 without a word.
    RefPtr<DensityMap> empty(new DensityMap("empty", resourcetype::DensityMap, DensityMapDesc()));
    DensityMapChannels none(empty.get(), 0, 1, -1);
    log.clear();
    EXPECT_EQ(none.set(rect(0, 0, 2, 2), 0, 1, 1).pixels, 0);
    EXPECT_EQ(none.getRegion(0, 0, 4, 4, 0, 1), 0);
    EXPECT_TRUE(log.text().empty());
}

TEST_F(DensityChannels, RegionSumsCountTheBorderAgainPastIt) {
    DensityMapChannels layer(map.get(), 2, 3, -1);
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x) map->setChannels(x, z, 2, 3, x == 0 ? 1 : (x == 31 ? 2 : 0));
    // x = -3: column 0 four times per row.
    EXPECT_EQ(layer.getRegion(-3.0f, 0.0f, 6.0f, 2.0f, 0, 3), 4 * 2);
    // Rows past the border repeat the border row; far past it is
    // multiplied, not looped, and saturates instead of wrapping.
    EXPECT_EQ(layer.getRegion(-3.0f, -10.0f, 4.0f, 12.0f, 0, 3), 4 * 12);
    EXPECT_EQ(layer.getRegion(30.0f, 0.0f, 1.0e6f, 1.0f, 0, 3), 999999LL * 2);
    EXPECT_EQ(layer.getRegion(-1.0e30f, -1.0e30f, 2.0e30f, 2.0e30f, 0, 3), LLONG_MAX);
    EXPECT_EQ(layer.getRegion(5.0f, 5.0f, 0.0f, 3.0f, 0, 3), 0);
    // Positions round with floor(v + 0.5).
    EXPECT_EQ(layer.getRegion(-0.6f, 0.0f, 1.0f, 1.0f, 0, 3), 1);
}

TEST_F(DensityChannels, MaskedWritesTestTheMaskLayersPixels) {
    DensityMapChannels layer(map.get(), 2, 3, -1);
    // The mask: a map of twice the resolution, one channel, set in a
    // 4 x 4 block that covers target pixels 2 ... 3.
    RefPtr<DensityMap> maskMap = makeDensityMap(64, 1, 0);
    for (int z = 4; z < 8; ++z)
        for (int x = 4; x < 8; ++x) maskMap->setChannels(x, z, 0, 1, 1);
    DensityMapChannels mask(maskMap.get(), 0, 1, -1);
    layer.setMaskParams("equal", 1);
    DensityMapChannels::Result r = layer.setMasked(rect(0, 0, 8, 8), 0, 3, mask, 0, 1, 6);
    EXPECT_EQ(r.pixels, 4);
    EXPECT_EQ(map->getChannels(2, 2, 2, 3), 6u);
    EXPECT_EQ(map->getChannels(4, 2, 2, 3), 0u);
    // "greater" than 0 passes the same pixels; than 1 none.
    layer.setMaskParams("greater", 1);
    EXPECT_EQ(layer.setMasked(rect(0, 0, 8, 8), 0, 3, mask, 0, 1, 2).pixels, 0);
    // A mask smaller than the map: the mask pixel under each pixel, its
    // index kept inside the mask.
    RefPtr<DensityMap> coarse = makeDensityMap(5, 1, 0);
    coarse->setChannels(4, 4, 0, 1, 1);
    DensityMapChannels coarseMask(coarse.get(), 0, 1, -1);
    layer.setMaskParams("greater", 0);
    r = layer.setMasked(rect(0, 0, 32, 32), 0, 3, coarseMask, 0, 1, 1);
    EXPECT_GT(r.pixels, 0);
    EXPECT_EQ(map->getChannels(31, 31, 2, 3), 1u);
    EXPECT_EQ(map->getChannels(0, 0, 2, 3), 0u);
}

TEST_F(DensityChannels, ChangesReachTheLayersOfTheChannelsOrTheTypeIndex) {
    Listener other;  // channels 5 ... 7
    other.offset = 5;
    other.count = 3;
    map->addListener(&other);
    DensityMapChannels layer(map.get(), 2, 3, -1);
    layer.set(rect(0, 0, 2, 2), 0, 3, 1);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(other.calls, 0);
    // A write starting within the type index reaches every layer.
    DensityMapChannels typeWriter(map.get(), 0, 2, -1);
    typeWriter.set(rect(0, 0, 2, 2), 0, 2, 1);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(other.calls, 1);
    map->removeListener(&other);
}

}  // namespace
