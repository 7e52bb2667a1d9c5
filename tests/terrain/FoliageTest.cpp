// Foliage layers on the recording device: plants placed from the density
// map with the engine's random sequence, their quads and atlas images, the
// cells' buffers and the pool they share, growth and its state files.

#include "TerrainTestSupport.h"
#include "base/util/RandomGenerator.h"
#include "render/device/IIndexBuffer.h"
#include "render/device/IVertexBuffer.h"
#include "resource/ResourceType.h"
#include "scenegraph/Shape.h"
#include "terrain/DensityMap.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/TerrainTransformGroup.h"
#include "terrain/VertexBufferPool.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Every pixel of a cell (column, row of K = 4 on a 64-pixel map) set to `value`.
void fillCell(DensityMap& map, int column, int row, int first, int count, uint32_t value) {
    for (int z = row * 16; z < row * 16 + 16; ++z)
        for (int x = column * 16; x < column * 16 + 16; ++x) map.setChannels(x, z, first, count, value);
}

float halfToFloat(uint16_t h) {
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                          : std::ldexp(static_cast<float>(mantissa | 1024), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

class Foliage : public ::testing::Test {
protected:
    void SetUp() override {
        // 65 x 65 samples, one metre apart: 5 m high rising 0.1 m per metre along x.
        folder.save("height.png", greyImage(65, 65, true, [](int x, int) { return 500 + x * 10; }));
        TerrainDesc desc;
        desc.heightMap = "height.png";
        desc.unitsPerPixel = 1.0f;
        desc.heightScale = 655.35f;
        terrain = std::make_unique<TerrainTransformGroup>("land", services);
        ASSERT_TRUE(terrain->build(desc));
        log.clear();
    }
    // A layer of 16 m cells (K = 4) with B = 4 blocks per cell.
    static FoliageDesc smallLayer() {
        FoliageDesc d;
        d.name = "grass";
        d.cellSize = 16.0f;
        d.numBlocksPerUnit = 0.25f;
        return d;
    }
    FoliageTransformGroup* make(const FoliageDesc& desc, DensityMap* map) {
        FoliageTransformGroup* layer = FoliageTransformGroup::create(desc, *terrain, map, services);
        if (layer) terrain->addChild(layer);
        return layer;
    }
    std::vector<uint8_t> cellBytes(FoliageTransformGroup& layer, int column, int row) {
        FoliageCellGeometry* geometry = layer.getCellGeometry(column, row);
        std::vector<uint8_t> bytes;
        if (!geometry || !geometry->getVertexBuffer()) return bytes;
        bytes.resize(static_cast<size_t>(geometry->getIndexCount() / 36) * 240);
        geometry->getVertexBuffer()->read(0, static_cast<unsigned>(bytes.size()), bytes.data());
        return bytes;
    }

    TerrainFolder folder;
    LogCapture log;
    RecordingRenderDevice device;
    TestTerrainServices services{&device};
    std::unique_ptr<TerrainTransformGroup> terrain;
};

TEST_F(Foliage, ASmallCellsPlantsMatchTheirGoldenListAndRebuildByteForByte) {
    RefPtr<DensityMap> map = makeDensityMap(64, 1);
    // Cell (1, 2): every block but those on pixel column 20.
    fillCell(*map, 1, 2, 0, 1, 1);
    for (int z = 32; z < 48; ++z) map->setChannels(20, z, 0, 1, 0);
    FoliageDesc desc = smallLayer();
    desc.atlasSize = 4;
    FoliageTransformGroup* layer = make(desc, map.get());
    ASSERT_NE(layer, nullptr) << log.text();
    EXPECT_EQ(layer->getBlocksPerCell(), 4);

    // The continuation of whoever else draws is kept.
    RandomGenerator::seed(1);
    std::vector<FoliageTransformGroup::Plant> plants;
    layer->placePlants(1, 2, plants);
    EXPECT_EQ(RandomGenerator::next(), 41);
    ASSERT_EQ(plants.size(), 12u);
    std::vector<FoliageVertex> vertices;
    BoundingSphere bounds;
    layer->buildVertices(plants, 1, 2, vertices, bounds);
    ASSERT_EQ(vertices.size(), 12u * 12u);
    struct Golden {
        float x, z, height, u0;
    };
    // Column 20 (the second block column) is empty; blocks are 4 m apart.
    const Golden golden[] = {
        {16.0098f, 32.0613f, 1.9163f, 0.00f}, {24.0022f, 31.9771f, 1.9715f, 0.75f},
        {27.8912f, 32.0512f, 1.9612f, 0.50f}, {16.1188f, 35.9623f, 2.0284f, 0.00f},
        {23.9708f, 35.9331f, 1.9556f, 0.25f}, {28.0996f, 35.9580f, 1.9294f, 0.75f},
        {16.1327f, 39.9533f, 2.0515f, 0.50f}, {23.9074f, 40.0382f, 2.0359f, 0.00f},
        {28.1015f, 39.9672f, 2.0261f, 0.25f}, {15.9294f, 44.1471f, 2.0663f, 0.75f},
        {24.0044f, 44.0621f, 1.9793f, 0.75f}, {27.9174f, 43.9150f, 1.9852f, 0.50f},
    };
    for (size_t i = 0; i < plants.size(); ++i) {
        const FoliageVertex& base = vertices[i * 12];
        const FoliageVertex& top = vertices[i * 12 + 3];
        SCOPED_TRACE(i);
        EXPECT_NEAR(plants[i].x, golden[i].x, 1e-4f);
        EXPECT_NEAR(plants[i].z, golden[i].z, 1e-4f);
        EXPECT_NEAR(top.position[1] - base.position[1], golden[i].height, 1e-4f);
        EXPECT_NEAR(halfToFloat(base.uv[0]), golden[i].u0, 1e-4f);
        // The base stands on the terrain: 5 m + 0.1 m per metre.
        EXPECT_NEAR(base.position[1], 5.0f + 0.1f * plants[i].x, 1e-3f);
    }
    // The quads' normals lean against the slope; the sphere holds the cell.
    EXPECT_LT(vertices[0].normal[0], 0);
    EXPECT_GT(vertices[0].normal[1], 120);
    EXPECT_NEAR(bounds.center().x, -32.0f + 24.0f, 1e-4f);
    EXPECT_NEAR(bounds.center().z, -32.0f + 40.0f, 1e-4f);
    EXPECT_GE(bounds.getRadius(), 16.0f * 1.4142135f * 0.5f * 1.2f);

    // Built, rebuilt after a change elsewhere, the same bytes.
    ASSERT_TRUE(layer->rebuildCell(1, 2));
    const std::vector<uint8_t> first = cellBytes(*layer, 1, 2);
    ASSERT_EQ(first.size(), 12u * 240u);
    EXPECT_EQ(layer->getCellGeometry(1, 2)->getIndexCount(), 12 * 36);
    RandomGenerator::seed(77);
    layer->setParallelogram(-30.0f, -30.0f, 4.0f, 0.0f, 0.0f, 4.0f, 0, 1, 1);
    ASSERT_TRUE(layer->rebuildCell(0, 0));
    ASSERT_TRUE(layer->rebuildCell(1, 2));
    EXPECT_EQ(cellBytes(*layer, 1, 2), first);
}

TEST_F(Foliage, GrowthStatesAtlasImagesAndEmptyCells) {
    // Four states and no availability channel: three growth bits; value 0
    // is no plant, 1 a plant in state 0 (not drawn), 4 the last state.
    RefPtr<DensityMap> map = makeDensityMap(64, 3);
    FoliageDesc desc = smallLayer();
    desc.separateAvailabilityChannel = false;
    desc.channelCount = 3;
    desc.growthNumStates = 4;
    desc.growthStateTime = 1000.0f;
    desc.heightVariance = 0.0f;
    FoliageTransformGroup* layer = make(desc, map.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getGrowthBits(), 3);
    EXPECT_EQ(layer->getFirstGrowthChannel(), 0);
    EXPECT_TRUE(layer->canGrow());
    struct Case {
        uint32_t value;
        size_t plants;
        int state;
        float height, u0, u1;
    };
    const float third = 1.0f / 3.0f;
    const Case cases[] = {{0, 0, 0, 0, 0, 0},
                          {1, 0, 0, 0, 0, 0},
                          {2, 16, 1, 2.0f * third, 0.0f, third},
                          {3, 16, 2, 2.0f * 2.0f * third, third, 2.0f * third},
                          {4, 16, 3, 2.0f, 2.0f * third, 1.0f}};
    std::vector<FoliageTransformGroup::Plant> plants;
    std::vector<FoliageVertex> vertices;
    BoundingSphere bounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fillCell(*map, 0, 0, 0, 3, c.value);
        layer->placePlants(0, 0, plants);
        ASSERT_EQ(plants.size(), c.plants);
        if (plants.empty()) continue;
        EXPECT_EQ(plants[0].state, c.state);
        layer->buildVertices(plants, 0, 0, vertices, bounds);
        EXPECT_NEAR(vertices[3].position[1] - vertices[0].position[1], c.height, 1e-4f);
        EXPECT_NEAR(halfToFloat(vertices[0].uv[0]), c.u0, 1e-3f);
        EXPECT_NEAR(halfToFloat(vertices[1].uv[0]), c.u1, 1e-3f);
    }

    // Atlas columns: with four, r3 = 0.6 picks the third (u 0.5 ... 0.75).
    FoliageDesc atlas = smallLayer();
    atlas.atlasSize = 4;
    FoliageTransformGroup* columns = make(atlas, map.get());
    ASSERT_NE(columns, nullptr);
    columns->buildVertices({{10.0f, 10.0f, 0.5f, 0.6f, 0}}, 0, 0, vertices, bounds);
    EXPECT_FLOAT_EQ(halfToFloat(vertices[0].uv[0]), 0.5f);
    EXPECT_FLOAT_EQ(halfToFloat(vertices[1].uv[0]), 0.75f);
    EXPECT_FLOAT_EQ(halfToFloat(vertices[2].uv[1]), 1.0f);
    // Three quads at 60 degrees: the first quad's direction turned by a third.
    const float a0 = std::atan2(vertices[1].position[2] - vertices[0].position[2],
                                vertices[1].position[0] - vertices[0].position[0]);
    const float a1 = std::atan2(vertices[5].position[2] - vertices[4].position[2],
                                vertices[5].position[0] - vertices[4].position[0]);
    EXPECT_NEAR(std::remainder(a1 - a0, 6.2831853f), 1.0471976f, 1e-4f);

    // A cell whose plants are rubbed out is hidden and gives its buffer back.
    fillCell(*map, 0, 0, 0, 3, 4);
    ASSERT_TRUE(layer->rebuildCell(0, 0));
    FoliageCellGeometry* geometry = layer->getCellGeometry(0, 0);
    ASSERT_TRUE(geometry->hasVertexBuffer());
    layer->setParallelogram(-32.0f, -32.0f, 16.0f, 0.0f, 0.0f, 16.0f, 0, 3, 0);
    EXPECT_FALSE(layer->rebuildCell(0, 0));
    EXPECT_FALSE(geometry->hasVertexBuffer());
    EXPECT_EQ(geometry->getIndexCount(), 0);
    Shape* shape = layer->getCellShape(0, 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->isVisible());
}

TEST_F(Foliage, TheSweepVisitsEveryCellInHalfTheStateTimeAndRestartsAfterIt) {
    // A separate availability channel and three growth channels above it;
    // 4 m cells: K = 16, 256 cells; T = 1000 ms, 0.512 cells per ms.
    RefPtr<DensityMap> map = makeDensityMap(64, 4);
    FoliageDesc desc = smallLayer();
    desc.cellSize = 4.0f;
    desc.channelCount = 4;
    desc.growthNumStates = 4;
    desc.growthStateTime = 1000.0f;
    FoliageTransformGroup* layer = make(desc, map.get());
    ASSERT_NE(layer, nullptr) << log.text();
    EXPECT_EQ(layer->getFirstGrowthChannel(), 1);
    EXPECT_FLOAT_EQ(layer->getSweepRate(), 0.512f);
    // Plants in state 1 in cells 0 and 1 (pixels 0 ... 7 of row 0).
    for (int x = 0; x < 8; ++x) map->setChannels(x, 0, 0, 4, 1 | (1 << 1));
    auto stateAt = [&](int x) { return static_cast<int>(map->getChannels(x, 0, 1, 3)); };

    std::vector<int> starts, ends;
    int previous = 0;
    for (int frame = 0; frame < 260; ++frame) {
        layer->advanceGrowth(10.0f);
        const int index = layer->getSweepIndex();
        if (previous == 0 && index != 0) starts.push_back(frame);
        if (previous != 0 && index == 0) ends.push_back(frame);
        previous = index;
    }
    ASSERT_GE(starts.size(), 2u);
    ASSERT_GE(ends.size(), 1u);
    EXPECT_EQ(starts[0], 99);                           // the timer ran out after 1000 ms
    EXPECT_NEAR((ends[0] - starts[0]) * 10.0f, 500.0f, 20.0f);  // about T / 2
    EXPECT_EQ(starts[1] - starts[0], 100);              // again T later
    EXPECT_EQ(stateAt(0), 3);  // two sweeps: 1 -> 2 -> 3, the last state, where it stays
    EXPECT_EQ(stateAt(4), 3);

    // A longer pause between sweeps, not a slower sweep.
    layer->setGrowthStateTime(2000.0f);
    EXPECT_FLOAT_EQ(layer->getSweepRate(), 0.512f);
    EXPECT_FLOAT_EQ(layer->getGrowthStateTime(), 2000.0f);

    // Painting cell 1 shortly before the sweep reaches it skips one step
    // there; cell 0, painted long before, advances.
    for (int x = 0; x < 8; ++x) map->setChannels(x, 0, 1, 3, 1);
    layer->setGrowthStateTime(1000.0f);
    while (layer->getSweepIndex() != 0) layer->advanceGrowth(10.0f);
    while (layer->getGrowthTimer() > 250.0f) layer->advanceGrowth(10.0f);
    EXPECT_TRUE(layer->getSkipBit(1));
    // Pixels 5 and 6 of row 0; the change reaches a pixel around them.
    layer->setParallelogram(-27.0f, -32.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0, 1, 1);
    EXPECT_FALSE(layer->getSkipBit(1));
    EXPECT_TRUE(layer->getSkipBit(0));
    while (layer->getSweepIndex() == 0) layer->advanceGrowth(10.0f);
    while (layer->getSweepIndex() != 0) layer->advanceGrowth(10.0f);
    EXPECT_EQ(stateAt(0), 2);
    EXPECT_EQ(stateAt(4), 1);  // the whole cell waited
    EXPECT_TRUE(layer->getSkipBit(1));

    // Held by the layer's switch, the engine's switch, or no time.
    const int index = layer->getSweepIndex();
    const float timer = layer->getGrowthTimer();
    layer->setGrowthEnabled(false);
    layer->advanceGrowth(5000.0f);
    layer->setGrowthEnabled(true);
    layer->setGrowthStateTime(0.0f);
    layer->advanceGrowth(5000.0f);
    EXPECT_EQ(layer->getSweepIndex(), index);
    EXPECT_EQ(layer->getGrowthTimer(), timer);
    EXPECT_EQ(stateAt(0), 2);
}

TEST_F(Foliage, OneSweepAdvancesEveryGrowingPixelOnceWhateverThePixelWidth) {
    // Maps of 2, 4 and 8 channels grow whole bytes at a time, others pixel
    // by pixel; cells of six pixels on a 96-pixel map put cell edges inside
    // bytes for narrow pixels. Every pixel must end as the rule says, alone.
    constexpr int kSize = 96;
    struct Case {
        int channels, states;
        bool separate;
    };
    const Case cases[] = {{2, 2, false}, {3, 3, false}, {4, 7, false}, {4, 4, true},
                          {5, 7, true},  {8, 7, false}, {8, 15, true}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(c.states) + " states" +
                                 (c.separate ? ", availability channel" : "");
        RefPtr<DensityMap> map = makeDensityMap(kSize, c.channels);
        RandomGenerator::seed(static_cast<uint32_t>(c.channels * 31 + c.states));
        std::vector<uint32_t> before(kSize * kSize);
        for (int z = 0; z < kSize; ++z)
            for (int x = 0; x < kSize; ++x) {
                const uint32_t v = static_cast<uint32_t>(RandomGenerator::next()) & ((1u << c.channels) - 1u);
                map->setChannels(x, z, 0, c.channels, v);
                before[z * kSize + x] = v;
            }
        FoliageDesc desc = smallLayer();
        desc.cellSize = 4.0f;
        desc.channelCount = c.channels;
        desc.growthNumStates = c.states;
        desc.separateAvailabilityChannel = c.separate;
        desc.growthStateTime = 1000.0f;
        FoliageTransformGroup* layer = make(desc, map.get());
        ASSERT_NE(layer, nullptr) << what << log.text();
        ASSERT_TRUE(layer->canGrow()) << what << log.text();
        for (int i = 0; i < 1000 && layer->getSweepIndex() == 0; ++i) layer->advanceGrowth(10.0f);
        for (int i = 0; i < 1000 && layer->getSweepIndex() != 0; ++i) layer->advanceGrowth(10.0f);
        ASSERT_EQ(layer->getSweepIndex(), 0) << what;
        const int bits = layer->getGrowthBits(), first = layer->getFirstGrowthChannel();
        int grown = 0, wrong = 0;
        for (int i = 0; i < kSize * kSize; ++i) {
            const uint32_t v = before[i], g = (v >> first) & ((1u << bits) - 1u);
            const bool plant = c.separate ? (v & 1u) != 0 : g != 0;
            const uint32_t state = c.separate ? g : g - 1;
            const bool grows = plant && static_cast<int>(state) < c.states - 1;
            const uint32_t expected = grows ? (v & ~(((1u << bits) - 1u) << first)) | ((g + 1) << first) : v;
            grown += grows;
            wrong += map->getChannels(i % kSize, i / kSize, 0, c.channels) != expected;
        }
        EXPECT_EQ(wrong, 0) << what;
        EXPECT_GT(grown, kSize * kSize / 8) << what;
        destroyEntity(layer);
    }
}

TEST_F(Foliage, AFullCellIsWrittenOverSeveralFramesAndStartsAgainWhenItsPlantsChange) {
    // 16 m cells of 128 x 128 blocks: 16,384 plants, two frames' budget
    // and the placement's share; a view reaching only cell (1, 1).
    RefPtr<DensityMap> map = makeDensityMap(64, 1);
    fillCell(*map, 1, 1, 0, 1, 1);
    FoliageDesc desc = smallLayer();
    desc.numBlocksPerUnit = 8.0f;
    desc.viewDistance = 6.0f;
    FoliageTransformGroup* layer = make(desc, map.get());
    ASSERT_NE(layer, nullptr) << log.text();
    ASSERT_EQ(layer->getBlocksPerCell() * layer->getBlocksPerCell(), 2 * FoliageTransformGroup::kPlantsPerFrame);
    const Vector3 centre(-8.0f, 8.0f, -8.0f);
    auto frame = [&] {
        services.frame += 1;
        return layer->buildCellsAround(centre, 1000);
    };
    auto framesUntilBuilt = [&] {
        for (int frames = 1; frames <= 10; ++frames)
            if (frame() == 1) return frames;
        return 0;
    };
    EXPECT_EQ(framesUntilBuilt(), 3);
    const std::vector<uint8_t> spread = cellBytes(*layer, 1, 1);
    ASSERT_EQ(spread.size(), 16384u * 240u);
    ASSERT_TRUE(layer->rebuildCell(1, 1));
    EXPECT_EQ(cellBytes(*layer, 1, 1), spread) << "written over three frames, the same bytes as at once";

    // Half the plants go; while that build is under way they come back:
    // it starts again, and the old plants stay drawn until it is done.
    layer->setParallelogram(-16.0f, -16.0f, 8.0f, 0.0f, 0.0f, 16.0f, 0, 1, 0);
    EXPECT_EQ(frame(), 0);
    layer->setParallelogram(-16.0f, -16.0f, 8.0f, 0.0f, 0.0f, 16.0f, 0, 1, 1);
    EXPECT_EQ(cellBytes(*layer, 1, 1), spread);
    EXPECT_EQ(framesUntilBuilt(), 3);
    EXPECT_EQ(cellBytes(*layer, 1, 1), spread);
}

TEST_F(Foliage, LayersThatCannotGrowOrCannotBeMade) {
    RefPtr<DensityMap> map = makeDensityMap(64, 2);
    // Growth states without a time: made, does not grow, one warning.
    FoliageDesc desc = smallLayer();
    desc.channelCount = 2;
    desc.separateAvailabilityChannel = false;
    desc.growthNumStates = 2;  // values 0 ... 2: two bits
    FoliageTransformGroup* untimed = make(desc, map.get());
    ASSERT_NE(untimed, nullptr);
    EXPECT_EQ(log.count("Warning: foliage layer 'grass' has growth states but no growth state time"), 1u);
    map->setChannels(0, 0, 0, 2, 1);
    untimed->advanceGrowth(100000.0f);
    EXPECT_EQ(map->getChannels(0, 0, 0, 2), 1u);
    // Too few channels: the error, a layer that never writes.
    desc.growthNumStates = 4;  // needs three bits, the layer has two
    desc.growthStateTime = 100.0f;
    FoliageTransformGroup* cramped = make(desc, map.get());
    ASSERT_NE(cramped, nullptr);
    EXPECT_TRUE(log.contains("Error: foliage, not enough channels to store growth state\n"));
    EXPECT_FALSE(cramped->canGrow());
    for (int i = 0; i < 100; ++i) cramped->advanceGrowth(100.0f);
    EXPECT_EQ(map->getChannels(0, 0, 0, 2), 1u);

    // Channels beyond the map's: made, showing no plants.
    FoliageDesc outside = smallLayer();
    outside.channelOffset = 1;
    outside.channelCount = 2;
    FoliageTransformGroup* blind = make(outside, map.get());
    ASSERT_NE(blind, nullptr);
    EXPECT_TRUE(log.contains("Error: foliage layer 'grass' uses channels 1 ... 2 of a density map of 2"));
    map->setChannels(0, 0, 0, 2, 3);
    int state = 0;
    EXPECT_FALSE(blind->plantAt(0, 0, state));

    // No block per cell, cells beyond the cap, no atlas column: refused.
    const std::pair<const char*, std::function<void(FoliageDesc&)>> refused[] = {
        {"has no block per cell", [](FoliageDesc& d) { d.numBlocksPerUnit = 0.01f; }},
        {"has no block per cell", [](FoliageDesc& d) { d.numBlocksPerUnit = NAN; }},
        {"has too many blocks per cell", [](FoliageDesc& d) { d.numBlocksPerUnit = 1000.0f; }},
        {"has no atlas column", [](FoliageDesc& d) { d.atlasSize = 0; }},
    };
    for (const auto& entry : refused) {
        FoliageDesc bad = smallLayer();
        entry.second(bad);
        log.clear();
        EXPECT_EQ(make(bad, map.get()), nullptr);
        EXPECT_TRUE(log.contains(std::string("Error: foliage layer 'grass' ") + entry.first)) << log.text();
    }
}

TEST_F(Foliage, OneIndexBufferPerLayerAndPooledVertexBuffers) {
    RefPtr<DensityMap> map = makeDensityMap(64, 1);
    fillCell(*map, 0, 0, 0, 1, 1);
    fillCell(*map, 1, 0, 0, 1, 1);
    RefPtr<VertexBufferPool> pool(new VertexBufferPool());
    FoliageDesc desc = smallLayer();
    desc.pool = pool;
    FoliageTransformGroup* layer = make(desc, map.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(pool->getBufferSize(), 16u * 240u);
    // Front faces, then the back faces, for each quad of each block.
    IIndexBuffer* indices = layer->getIndexBuffer();
    ASSERT_NE(indices, nullptr);
    EXPECT_FALSE(layer->uses32BitIndices());
    ASSERT_EQ(indices->getSize(), 16u * 36u * 2u);
    uint16_t head[30];
    ASSERT_TRUE(indices->read(0, sizeof(head), head));
    const uint16_t expected[30] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 4, 6, 5, 4, 7, 6,
                                   8, 9, 10, 8, 10, 11};
    EXPECT_EQ(std::memcmp(head, expected, sizeof(head)), 0);
    uint16_t last[2];
    indices->read(indices->getSize() - 4, 4, last);
    EXPECT_EQ(last[0], 16 * 12 - 1);
    EXPECT_EQ(last[1], 16 * 12 - 2);

    // A hidden cell's buffer serves the next cell built.
    ASSERT_TRUE(layer->rebuildCell(0, 0));
    IVertexBuffer* buffer = layer->getCellGeometry(0, 0)->getVertexBuffer();
    fillCell(*map, 0, 0, 0, 1, 0);
    EXPECT_FALSE(layer->rebuildCell(0, 0));
    EXPECT_EQ(pool->getNumFree(), 1u);
    ASSERT_TRUE(layer->rebuildCell(1, 0));
    EXPECT_EQ(layer->getCellGeometry(1, 0)->getVertexBuffer(), buffer);
    EXPECT_EQ(pool->getNumFree(), 0u);
    // A layer with larger cells raises the size; buffers of the old size go.
    FoliageDesc larger = smallLayer();
    larger.numBlocksPerUnit = 0.5f;  // B = 8
    larger.pool = pool;
    ASSERT_NE(make(larger, map.get()), nullptr);
    EXPECT_EQ(pool->getBufferSize(), 64u * 240u);
    fillCell(*map, 1, 0, 0, 1, 0);
    EXPECT_FALSE(layer->rebuildCell(1, 0));
    EXPECT_EQ(pool->getNumFree(), 0u);

    // Past 5461 plants a cell needs 32-bit indices: B = 74.
    FoliageDesc wide = smallLayer();
    wide.numBlocksPerUnit = 74.0f / 16.0f;
    FoliageTransformGroup* big = make(wide, map.get());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getBlocksPerCell(), 74);
    EXPECT_TRUE(big->uses32BitIndices());
    uint32_t tail;
    big->getIndexBuffer()->read(big->getIndexBuffer()->getSize() - 4, 4, &tail);
    EXPECT_EQ(tail, 74u * 74u * 12u - 2u);
}

TEST_F(Foliage, GrowthStateFilesAreWrittenExactlyAndRefusedWhenWrong) {
    EXPECT_EQ(FoliageTransformGroup::growthStateText(12, 250.5f),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n\n<foliageGrowthState>\n"
              "  <growthIndex value=\"12\"/>\n  <growthTime value=\"250.5\"/>\n</foliageGrowthState>\n");
    RefPtr<DensityMap> map = makeDensityMap(64, 3);
    FoliageDesc desc = smallLayer();
    desc.channelCount = 3;
    desc.growthNumStates = 3;
    desc.growthStateTime = 1000.0f;
    FoliageTransformGroup* layer = make(desc, map.get());
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < 103; ++i) layer->advanceGrowth(10.0f);
    const int index = layer->getSweepIndex();
    const float timer = layer->getGrowthTimer();
    ASSERT_NE(index, 0);
    const std::string path = folder.path("growth.xml");
    ASSERT_TRUE(layer->saveGrowthState(path));
    EXPECT_EQ(readTextFile(path), FoliageTransformGroup::growthStateText(index, timer));
    for (int i = 0; i < 5; ++i) layer->advanceGrowth(10.0f);
    ASSERT_TRUE(layer->loadGrowthState(path));
    EXPECT_EQ(layer->getSweepIndex(), index);
    EXPECT_FLOAT_EQ(layer->getGrowthTimer(), timer);

    const std::string head = "<?xml version=\"1.0\"?><foliageGrowthState>";
    const std::pair<const char*, std::string> refused[] = {
        {"missing time", head + "<growthIndex value=\"1\"/></foliageGrowthState>"},
        {"missing index", head + "<growthTime value=\"5\"/></foliageGrowthState>"},
        {"index past the cells", head + "<growthIndex value=\"16\"/><growthTime value=\"5\"/></foliageGrowthState>"},
        {"negative index", head + "<growthIndex value=\"-1\"/><growthTime value=\"5\"/></foliageGrowthState>"},
        {"time not finite", head + "<growthIndex value=\"1\"/><growthTime value=\"nan\"/></foliageGrowthState>"},
        {"index not a number", head + "<growthIndex value=\"x\"/><growthTime value=\"5\"/></foliageGrowthState>"},
        {"broken XML", head + "<growthIndex value=\"1\"/><growthTime value=\"5\"/></growthState>"},
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.first);
        folder.write("bad.xml", entry.second);
        EXPECT_FALSE(layer->loadGrowthState(folder.path("bad.xml")));
        EXPECT_EQ(layer->getSweepIndex(), index);
        EXPECT_FLOAT_EQ(layer->getGrowthTimer(), timer);
    }
    EXPECT_FALSE(layer->loadGrowthState(folder.path("missing.xml")));
    EXPECT_FALSE(layer->saveGrowthState(folder.path("no/such/folder/growth.xml")));

    // Without growth there is nothing to keep: true, and no file.
    FoliageTransformGroup* still = make(smallLayer(), map.get());
    EXPECT_TRUE(still->saveGrowthState(folder.path("still.xml")));
    EXPECT_FALSE(std::ifstream(folder.path("still.xml")).good());
    EXPECT_TRUE(still->loadGrowthState(folder.path("missing.xml")));
}

}  // namespace
