// Height maps: the sizes a map may have and their padding, the sample
// forms, and the height and normal queries at and beyond the border.

#include "TerrainTestSupport.h"
#include "terrain/GeoMipMappingTerrain.h"
#include "terrain/HeightField.h"

#include <cmath>

namespace {

TEST(HeightField, HeightMapFilesOfEveryFormAndSize) {
    TerrainFolder folder;
    LogCapture log;
    struct Case {
        const char* file;
        ImageData image;
        int size;             // N, 0: refused
        const char* message;  // the refusal's line
    };
    const auto ramp = [](int x, int z) { return x * 40 + z * 7; };
    std::vector<Case> cases = {
        {"pow2.png", greyImage(1024, 1024, true, ramp), 1025, ""},
        {"pow2plus1.png", greyImage(33, 33, true, ramp), 33, ""},
        {"eight.png", greyImage(16, 16, false, [](int x, int) { return x * 17; }), 17, ""},
        {"notpow.png", greyImage(1000, 1000, true, ramp), 0,
         "load heightmap 'notpow.png': width must either be n^2 or n^2+1\n"},
        {"oblong.png", greyImage(1024, 512, true, ramp), 0, "load heightmap 'oblong.png': height must equal width\n"},
        {"missing.png", ImageData(), 0, "faild to load heightmap 'missing.png'\n"},
    };
    for (Case& c : cases) {
        if (!c.image.data.empty()) folder.save(c.file, c.image);
        GeoMipMappingTerrain terrain(nullptr);
        log.clear();
        EXPECT_EQ(terrain.loadHeightMap(c.file), c.size > 0) << c.file;
        EXPECT_EQ(terrain.getSize(), c.size) << c.file;
        EXPECT_EQ(log.text(), c.message) << c.file;
        if (c.size == 1025) {
            // The added row and column repeat their neighbours; the corner is
            // the integer mean of its two neighbours.
            const HeightField& h = terrain.getHeightField();
            EXPECT_EQ(h.getRaw(1024, 500), h.getRaw(1023, 500));
            EXPECT_EQ(h.getRaw(500, 1024), h.getRaw(500, 1023));
            EXPECT_EQ(h.getRaw(1024, 1024), (h.getRaw(1023, 1024) + h.getRaw(1024, 1023)) / 2);
            EXPECT_EQ(h.getRaw(3, 2), ramp(3, 2));
        }
        if (c.size == 17) {
            // 8-bit samples are not scaled up: heights stay at most 255 / 65535
            // of the height scale.
            terrain.setHeightScale(6553.6f);
            EXPECT_EQ(terrain.getHeightField().getMaxRaw(), 255);
            EXPECT_NEAR(terrain.getHeightField().getHeightAtPixel(15, 0), 25.5f, 1e-3f);
        }
    }
}

TEST(HeightField, TwoChannelsAreHighTimes256PlusLow) {
    ImageData image = rgbImage(2, 2, [](int x, int z, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x + 1);
        p[1] = static_cast<uint8_t>(z * 10);
        p[2] = 99;
    });
    HeightField field;
    ASSERT_TRUE(field.load(image, "rg.png"));
    EXPECT_EQ(field.getSize(), 3);
    EXPECT_EQ(field.getRaw(1, 1), 2 * 256 + 10);
    EXPECT_EQ(field.getMinRaw(), 256);
}

class HeightQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // 5 x 5 samples: height 100 x + z, one spike in the middle.
        std::vector<uint16_t> samples(25);
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 5; ++x) samples[static_cast<size_t>(z) * 5 + x] = static_cast<uint16_t>(100 * x + z);
        samples[12] = 4000;
        ASSERT_TRUE(field.assign(5, samples));
        field.setHeightScale(65535.0f);  // one unit per raw step
        field.setUnitsPerPixel(2.0f);
    }
    HeightField field;
};

TEST_F(HeightQueries, HeightsAtTheBorderAndBeyond) {
    const float f = field.getHeightFactor();
    struct Case {
        float fx, fz, height;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {1.5f, 0.0f, 150.0f},
        {1.0f, 0.5f, 100.5f},
        {4.0f, 4.0f, 404.0f},
        // Up to N: indices clamp to N - 1, the last row and column answer.
        {5.0f, 1.0f, 401.0f},
        {1.0f, 5.0f, 104.0f},
        {5.0f, 5.0f, 404.0f},
        {4.5f, 2.0f, 402.0f},
        // Outside: 0.
        {-0.01f, 1.0f, 0.0f},
        {1.0f, -0.01f, 0.0f},
        {5.01f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(field.getInterpolatedHeight(c.fx, c.fz), c.height * f, 1e-3f) << c.fx << " " << c.fz;
    EXPECT_FLOAT_EQ(field.getInterpolatedHeight(NAN, 1.0f), 0.0f);
}

TEST_F(HeightQueries, NormalsFromSobelDifferences) {
    // sx sums the left column minus the right one; the factor is
    // 0.1 x units per pixel times the height factor.
    const float k = 0.2f * field.getHeightFactor();
    const Vector3 n = field.getNormalAt(1, 1);
    EXPECT_NEAR(n.x, ((0 + 2 * 1 + 2) - (200 + 2 * 201 + 4000)) * k, 1e-3f);
    EXPECT_NEAR(n.z, ((0 + 2 * 100 + 200) - (2 + 2 * 102 + 4000)) * k, 1e-3f);
    EXPECT_EQ(n.y, 1.0f);
    // A corner stands in for its missing neighbours.
    const Vector3 corner = field.getNormalAt(0, 0);
    EXPECT_NEAR(corner.x, ((0 + 2 * 0 + 1) - (100 + 2 * 100 + 101)) * k, 1e-3f);
    EXPECT_NEAR(corner.z, ((0 + 2 * 0 + 100) - (1 + 2 * 1 + 101)) * k, 1e-3f);
    // Interpolated normals: the corner values at whole positions, (0, 1, 0)
    // outside, the last row at fz = N.
    const Vector3 at = field.getInterpolatedNormal(1.0f, 1.0f);
    EXPECT_NEAR(at.x, n.x, 1e-4f);
    EXPECT_NEAR(at.z, n.z, 1e-4f);
    const Vector3 outside = field.getInterpolatedNormal(-0.01f, 2.0f);
    EXPECT_EQ(outside, Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 last = field.getInterpolatedNormal(2.0f, 5.0f);
    const Vector3 row = field.getNormalAt(2, 4);
    EXPECT_NEAR(last.x, row.x, 1e-4f);
    EXPECT_NEAR(last.z, row.z, 1e-4f);
}

}  // namespace
