// The terrain on the recording device: the patch grid and its levels of
// detail, the patch sizes it refuses, which layers a patch blends, the
// patch vertices, the LOD colour texture and the region updates.

#include "TerrainTestSupport.h"
#include "terrain/GeoMipMappingTerrain.h"

#include <algorithm>
#include <cmath>

namespace {

class TerrainTest : public ::testing::Test {
protected:
    // N x N samples of a gentle slope; no layer yet.
    void makeTerrain(int n) {
        terrain = std::make_unique<GeoMipMappingTerrain>(&device);
        std::vector<uint16_t> samples(static_cast<size_t>(n) * n);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) samples[static_cast<size_t>(z) * n + x] = static_cast<uint16_t>(x * 20 + z * 3);
        ASSERT_TRUE(terrain->setSamples(n, samples));
        terrain->setHeightScale(655.35f);
        terrain->setUnitsPerPixel(1.0f);
    }
    void addLayer(int size, const std::function<int(int, int)>& weight, const uint8_t* color = kGrey) {
        ASSERT_TRUE(terrain->addLayer("layer" + std::to_string(terrain->getNumLayers()), nullptr,
                                      greyImage(size, size, false, weight), 8.0f, color, "weights.png"));
    }
    bool init(int patchSize, bool dynamic = false, int lodSize = 64) {
        return terrain->initPatches(patchSize, lodSize, dynamic, 0.0f, 160.0f, "ground");
    }

    static constexpr uint8_t kGrey[3] = {128, 128, 128};
    RecordingRenderDevice device;
    LogCapture log;
    std::unique_ptr<GeoMipMappingTerrain> terrain;
};
constexpr uint8_t TerrainTest::kGrey[3];

TEST_F(TerrainTest, PatchGridAndLevelsOfDetail) {
    makeTerrain(1025);
    addLayer(256, [](int, int) { return 255; });
    ASSERT_TRUE(init(17)) << log.text();
    EXPECT_EQ(terrain->getPatchesPerSide(), 64);
    EXPECT_EQ(terrain->getPatches().size(), 64u * 64u);
    EXPECT_EQ(terrain->getNumLevels(), 3);
    GeoMipMappingTerrainPatch& patch = *terrain->getPatch(5, 7);
    const struct {
        float distance, coefficient;
        int lod;
    } cases[] = {{0.0f, 1.0f, 0}, {53.3f, 1.0f, 0}, {53.4f, 1.0f, 1}, {159.0f, 1.0f, 2}, {200.0f, 1.0f, 3},
                 {53.4f, 0.5f, 2}, {1.0e9f, 1.0f, 3}, {NAN, 1.0f, 0}, {10.0f, 0.0f, 3}};
    for (const auto& c : cases) {
        terrain->setLodDistanceCoefficient(c.coefficient);
        patch.selectPatchLod(c.distance);
        EXPECT_EQ(patch.getLod(), c.lod) << c.distance << " x" << c.coefficient;
    }
    EXPECT_TRUE(log.text().empty()) << log.text();
}

TEST_F(TerrainTest, NeighboursStayWithinOneLevelSoNoEdgeCracks) {
    makeTerrain(257);
    addLayer(128, [](int, int) { return 255; });
    ASSERT_TRUE(init(9));
    const int c = terrain->getPatchesPerSide();
    // A steep gradient: the camera at a corner, the coarsest level 12 m away.
    terrain->setLodDistanceCoefficient(12.0f / 160.0f);
    terrain->selectLods(Vector3(-128.0f, 0.0f, -128.0f), 1.0f);
    int selectedJumps = 0;
    for (int row = 0; row < c; ++row)
        for (int column = 0; column + 1 < c; ++column) {
            const GeoMipMappingTerrainPatch* a = terrain->getPatch(column, row);
            const GeoMipMappingTerrainPatch* b = terrain->getPatch(column + 1, row);
            const GeoMipMappingTerrainPatch* below = terrain->getPatch(row, column + 1);
            const GeoMipMappingTerrainPatch* above = terrain->getPatch(row, column);
            EXPECT_LE(std::abs(a->getLod() - b->getLod()), 1);
            EXPECT_LE(std::abs(above->getLod() - below->getLod()), 1);
            EXPECT_LE(a->getLod(), a->getSelectedLod());
            if (std::abs(a->getSelectedLod() - b->getSelectedLod()) > 1) ++selectedJumps;
            // The flags name exactly the coarser neighbours.
            EXPECT_EQ((a->getNeighbourFlags() & TerrainIndexStrips::COLUMN_AFTER) != 0, b->getLod() > a->getLod());
            EXPECT_EQ((b->getNeighbourFlags() & TerrainIndexStrips::COLUMN_BEFORE) != 0, a->getLod() > b->getLod());
        }
    EXPECT_GT(selectedJumps, 0);  // the distances alone would have cracked
    const std::vector<int>& perLevel = terrain->getPatchesPerLevel();
    int total = 0;
    for (int n : perLevel) total += n;
    EXPECT_EQ(total, c * c);
    EXPECT_GT(perLevel.back(), 0);
    EXPECT_GT(perLevel.front(), 0);
}

TEST_F(TerrainTest, PatchSizesThatDoNotFitAreRefusedAndTheSamplesStay) {
    struct Case {
        int samples, weights, patchSize;
        const char* message;
    };
    const Case cases[] = {
        {257, 64, 16, "patchSize 16 does not fit"},
        {257, 64, 2, "patchSize 2 does not fit"},
        {257, 64, 0, "patchSize 0 does not fit"},
        {513, 64, 257, "patchSize 257 does not fit"},
        {17, 64, 33, "patchSize 33 does not fit"},
        {257, 64, 5, "patchSize 5 leaves fewer than 3 texels"},
        {257, 128, 9, nullptr},
    };
    for (const Case& c : cases) {
        makeTerrain(c.samples);
        addLayer(c.weights, [](int, int) { return 255; });
        log.clear();
        EXPECT_EQ(init(c.patchSize), c.message == nullptr) << c.patchSize;
        if (c.message) {
            EXPECT_EQ(log.count("\n"), 1u) << log.text();
            EXPECT_NE(log.text().find("'ground'"), std::string::npos) << log.text();
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
            EXPECT_FALSE(terrain->hasPatches());
        }
        EXPECT_GT(terrain->getInterpolatedHeight(3.0f, 0.0f), 0.0f);
    }
    // Without a usable first layer: one warning, nothing drawn, queries answer.
    makeTerrain(257);
    log.clear();
    EXPECT_FALSE(init(9));
    EXPECT_EQ(log.text(), "Warning: terrain 'ground' has no usable first layer; it is not drawn\n");
    EXPECT_NEAR(terrain->getInterpolatedHeight(2.0f, 1.0f), 43.0f * terrain->getHeightField().getHeightFactor(), 1e-4f);
}

TEST_F(TerrainTest, WeightMapsOfTheWrongFormOrSizeAreLeftOut) {
    makeTerrain(257);
    addLayer(64, [](int, int) { return 255; });
    EXPECT_FALSE(terrain->addLayer("b", nullptr, greyImage(32, 32, false, [](int, int) { return 1; }), 8.0f, nullptr,
                                   "small.png"));
    EXPECT_EQ(log.text(), "Error: Terrain weightmap 'small.png' size incorrect. Same size is needed.\n");
    log.clear();
    EXPECT_FALSE(terrain->addLayer("c", nullptr, rgbImage(64, 64, [](int, int, uint8_t*) {}), 8.0f, nullptr, "rgb.png"));
    EXPECT_EQ(log.text(), "Error: Terrain weightmap 'rgb.png' incorrect format. Must be 8bit single channel.\n");
    EXPECT_EQ(terrain->getNumLayers(), 1);
}

TEST_F(TerrainTest, PatchesBlendTheirStrongestLayers) {
    makeTerrain(33);  // 2 x 2 patches of 17
    // 16 x 16 weights: 8 x 8 texels per patch.
    auto quadrant = [](int x, int z) { return (x >= 8 ? 1 : 0) + (z >= 8 ? 2 : 0); };
    // Patch 0: layer 0 only. Patch 1: layers 1 (3/4) and 2 (1/4). Patch 2:
    // five layers, the fifth weakest is dropped. Patch 3: nothing above 1
    // after normalising except a single texel of layer 4: layer 0 alone.
    addLayer(16, [&](int x, int z) { return quadrant(x, z) == 0 ? 255 : (quadrant(x, z) == 2 ? 60 : 0); });
    addLayer(16, [&](int x, int z) { return quadrant(x, z) == 1 ? (x < 14 ? 255 : 0) : (quadrant(x, z) == 2 ? 50 : 0); });
    addLayer(16, [&](int x, int z) { return quadrant(x, z) == 1 ? (x < 14 ? 0 : 255) : (quadrant(x, z) == 2 ? 50 : 0); });
    addLayer(16, [&](int x, int z) { return quadrant(x, z) == 2 ? 40 : 0; });
    addLayer(16, [&](int x, int z) { return quadrant(x, z) == 2 ? 10 : (x == 15 && z == 15 ? 1 : 0); });
    ASSERT_TRUE(init(17));
    auto layers = [&](int column, int row) {
        std::vector<std::pair<int, int>> out;
        const GeoMipMappingTerrainPatch* p = terrain->getPatch(column, row);
        for (int i = 0; i < p->getNumLayers(); ++i) out.emplace_back(p->getLayers()[i].layer, p->getLayers()[i].percentage);
        return out;
    };
    EXPECT_EQ(layers(0, 0), (std::vector<std::pair<int, int>>{{0, 100}}));
    EXPECT_EQ(layers(1, 0), (std::vector<std::pair<int, int>>{{1, 75}, {2, 25}}));
    // 60 : 50 : 50 : 40 : 10 of 210, normalised to 255 per texel.
    const std::vector<std::pair<int, int>> mixed = layers(0, 1);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0].first, 0);
    EXPECT_EQ(mixed[1].first, 1);  // ties go to the lower index
    EXPECT_EQ(mixed[2].first, 2);
    EXPECT_EQ(mixed[3].first, 3);
    // All weights 0 make a texel fully layer 0 (normalisation); the single
    // texel of layer 4 then sums to 255, above 1.
    EXPECT_EQ(layers(1, 1)[0].first, 0);
    EXPECT_EQ(terrain->getLayer(0).weights.data[static_cast<size_t>(9) * 16 + 9], 255);
    EXPECT_TRUE(terrain->canUseLayerInRegion(4, 20, 20, 4, 4));   // patch (1, 1) uses it
    EXPECT_TRUE(terrain->canUseLayerInRegion(3, 20, 20, 4, 4));   // ... and has free slots
    EXPECT_FALSE(terrain->canUseLayerInRegion(4, 2, 20, 4, 4));   // patch (0, 1) is full without 4
    EXPECT_TRUE(terrain->canUseLayerInRegion(3, 2, 20, 4, 4));
    // A region at x 16 also touches the patch sharing that border.
    EXPECT_FALSE(terrain->canUseLayerInRegion(4, 16, 20, 4, 4));
    int x0, y0, w, h;
    terrain->getPatchWeightRect(20, 3, x0, y0, w, h);
    EXPECT_EQ(std::vector<int>({x0, y0, w, h}), std::vector<int>({8, 0, 8, 8}));
    terrain->getPatchWeightRect(32, 32, x0, y0, w, h);  // the last sample is in the last patch
    EXPECT_EQ(std::vector<int>({x0, y0, w, h}), std::vector<int>({8, 8, 8, 8}));
}

TEST_F(TerrainTest, PatchVerticesHoldPositionNormalAndWeightCoordinate) {
    makeTerrain(33);
    addLayer(16, [](int, int) { return 255; });
    ASSERT_TRUE(init(17));
    const GeoMipMappingTerrainPatch* patch = terrain->getPatch(1, 0);
    std::vector<TerrainPatchVertex> vertices(17 * 17);
    ASSERT_TRUE(patch->getVertexBuffer()->read(0, static_cast<unsigned>(vertices.size() * sizeof(TerrainPatchVertex)),
                                               vertices.data()));
    const float factor = terrain->getHeightField().getHeightFactor();
    // Local (0, 0) is sample (16, 0): centred on the node.
    const TerrainPatchVertex& first = vertices[0];
    EXPECT_FLOAT_EQ(first.position[0], 0.0f);
    EXPECT_FLOAT_EQ(first.position[1], 320.0f * factor);
    EXPECT_FLOAT_EQ(first.position[2], -16.0f);
    // ks = 1 - 2 / 8: the patch's 0 ... 1 maps onto 1/8 ... 7/8 of its texels.
    EXPECT_EQ(first.weightCoord[0], static_cast<int16_t>((0.125f) * 32767.0f));
    EXPECT_EQ(vertices.back().weightCoord[1], static_cast<int16_t>((0.875f) * 32767.0f));
    const Vector3 n = terrain->getHeightField().getNormalAt(16, 0).normalized();
    EXPECT_EQ(first.normal[0], static_cast<uint8_t>(n.x * 127.5f + 127.5f));
    EXPECT_EQ(first.normal[1], static_cast<uint8_t>(n.y * 127.5f + 127.5f));
    // The sphere holds every vertex.
    const BoundingSphere& sphere = patch->getBoundingSphere();
    for (const TerrainPatchVertex& v : vertices)
        EXPECT_LE((Vector3(v.position[0], v.position[1], v.position[2]) - sphere.center()).length(),
                  sphere.radius() + 1e-3f);
}

TEST_F(TerrainTest, LodColourTextureMixesLayerColoursAndIsRepaintedByOwner) {
    makeTerrain(33);
    const uint8_t red[3] = {200, 0, 0}, blue[3] = {0, 0, 100};
    addLayer(16, [](int x, int) { return x < 8 ? 255 : 0; }, red);
    addLayer(16, [](int x, int) { return x < 8 ? 0 : 255; }, blue);
    ASSERT_TRUE(init(17, true, 16));
    ASSERT_NE(terrain->getLodTexture(), nullptr);
    const std::vector<uint8_t>& colors = terrain->getLodColors();
    ASSERT_EQ(colors.size(), 16u * 16u * 3u);
    EXPECT_EQ(colors[0], 200);  // texel (0, 0): red, no global map, weight 0
    EXPECT_EQ(colors[15 * 3 + 2], 100);
    // Painting: the owner with weight above one half takes the texel; a
    // light paint of another owner leaves it; restoring takes only the
    // owner's (or an unowned) texel.
    const uint8_t green[3] = {0, 255, 0};
    terrain->paintLodTexel(green, 7, 1, 1, 1.0f);
    EXPECT_EQ(colors[(16 + 1) * 3 + 1], 255);
    EXPECT_EQ(colors[(16 + 1) * 3 + 0], 0);
    terrain->paintLodTexel(red, 9, 1, 1, 0.5f);
    EXPECT_EQ(colors[(16 + 1) * 3 + 1], 255);
    terrain->restoreLodTexel(9, 1, 1);
    EXPECT_EQ(colors[(16 + 1) * 3 + 1], 255);
    const uint8_t half[3] = {0, 100, 0};
    terrain->paintLodTexel(half, 9, 2, 1, 0.5f);  // unowned: painted, stays unowned
    EXPECT_EQ(colors[(16 + 2) * 3 + 0], 100);
    EXPECT_EQ(colors[(16 + 2) * 3 + 1], 100);
    terrain->restoreLodTexel(7, 1, 1);
    EXPECT_EQ(colors[(16 + 1) * 3 + 0], 200);
    EXPECT_TRUE(terrain->isLodTextureDirty());
    device.clearCalls();
    terrain->uploadLodTexture();
    EXPECT_FALSE(terrain->isLodTextureDirty());
    // Out of the texture: nothing.
    terrain->paintLodTexel(green, 7, 16, 0, 1.0f);
    terrain->restoreLodTexel(7, -1, 0);
    EXPECT_FALSE(terrain->isLodTextureDirty());
}

TEST_F(TerrainTest, RegionUpdatesTouchThePatchesSharingTheRegionsBorder) {
    makeTerrain(65);  // 4 x 4 patches of 17
    addLayer(32, [](int, int) { return 255; });
    addLayer(32, [](int, int) { return 0; });
    ASSERT_TRUE(init(17));
    // Raise the samples of x 16 ... 20 and rewrite the geometry there: the
    // patches of columns 0 (it shares x = 16) and 1 change.
    HeightField& heights = terrain->getHeightField();
    std::vector<uint16_t> samples(heights.getSamples(), heights.getSamples() + 65 * 65);
    for (int z = 0; z < 65; ++z)
        for (int x = 16; x <= 20; ++x) samples[static_cast<size_t>(z) * 65 + x] = 60000;
    heights.assign(65, samples);
    heights.setHeightScale(655.35f);
    const float before = terrain->getPatch(2, 0)->getBoundingSphere().center().y;
    terrain->updateGeometryInRegion(16, 0, 5, 10);
    EXPECT_GT(terrain->getPatch(0, 0)->getBoundingSphere().center().y, 10.0f);
    EXPECT_GT(terrain->getPatch(1, 0)->getBoundingSphere().center().y, 10.0f);
    EXPECT_EQ(terrain->getPatch(2, 0)->getBoundingSphere().center().y, before);
    // Paint layer 1 into one patch and reselect: it blends it now.
    terrain->getLayer(1).weights.data[static_cast<size_t>(3) * 32 + 3] = 200;
    terrain->getLayer(0).weights.data[static_cast<size_t>(3) * 32 + 3] = 55;
    terrain->updateLayerWeightsInRegion(3, 3, 1, 1);
    EXPECT_TRUE(terrain->getPatch(0, 0)->usesLayer(1));
    EXPECT_FALSE(terrain->getPatch(1, 1)->usesLayer(1));
}

}  // namespace
