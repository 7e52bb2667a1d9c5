// The patch strips, for every level and every combination of coarser
// neighbours: they cover the patch exactly once with one winding, and the
// vertices on an edge toward a coarser neighbour lie on that neighbour's
// grid, so the two meet without a crack.

#include "TerrainTestSupport.h"
#include "terrain/GeoMipMappingTerrain.h"
#include "terrain/TerrainIndexStrips.h"

#include <set>

namespace {

struct StripCheck {
    double area = 0.0;
    int windings[2] = {0, 0};
    std::set<int> edgeVertices[4];  // positions along z = 0, z = c, x = 0, x = c
    bool inRange = true;
};

StripCheck check(const std::vector<uint16_t>& strip, int p) {
    StripCheck r;
    const int c = p - 1;
    for (uint16_t index : strip) {
        if (index >= p * p) r.inRange = false;
        const int x = index % p, z = index / p;
        if (z == 0) r.edgeVertices[0].insert(x);
        if (z == c) r.edgeVertices[1].insert(x);
        if (x == 0) r.edgeVertices[2].insert(z);
        if (x == c) r.edgeVertices[3].insert(z);
    }
    for (size_t i = 0; i + 2 < strip.size(); ++i) {
        int a = strip[i], b = strip[i + 1], d = strip[i + 2];
        if (i % 2 == 1) std::swap(a, b);
        const double ax = a % p, az = a / p, bx = b % p, bz = b / p, dx = d % p, dz = d / p;
        const double cross = (bx - ax) * (dz - az) - (bz - az) * (dx - ax);
        if (cross == 0.0) continue;  // degenerate turns and snapped corners
        r.windings[cross > 0 ? 1 : 0] += 1;
        r.area += std::abs(cross) * 0.5;
    }
    return r;
}

TEST(TerrainIndexStrips, EveryLevelAndFlagCombinationCoversThePatchWithoutCracks) {
    for (int p : {3, 5, 17, 33}) {
        const int c = p - 1, levels = GeoMipMappingTerrain::levelsFor(p);
        for (int lod = 0; lod <= levels; ++lod) {
            const int d = 1 << lod;
            for (int flags = 0; flags < 16; ++flags) {
                const StripCheck r = check(TerrainIndexStrips::buildPatchIndices(lod, flags, p), p);
                SCOPED_TRACE("P " + std::to_string(p) + " lod " + std::to_string(lod) + " flags " +
                             std::to_string(flags));
                EXPECT_TRUE(r.inRange);
                EXPECT_DOUBLE_EQ(r.area, static_cast<double>(c) * c);
                EXPECT_TRUE(r.windings[0] == 0 || r.windings[1] == 0);  // one winding throughout
                const int bits[4] = {TerrainIndexStrips::ROW_BEFORE, TerrainIndexStrips::ROW_AFTER,
                                     TerrainIndexStrips::COLUMN_BEFORE, TerrainIndexStrips::COLUMN_AFTER};
                for (int edge = 0; edge < 4; ++edge) {
                    // A coarser neighbour's grid has every 2d-th vertex; an
                    // edge of the same level keeps all of its d-th ones.
                    const int step = (flags & bits[edge]) ? 2 * d : d;
                    std::set<int> expected;
                    for (int v = 0; v <= c; v += step) expected.insert(v);
                    EXPECT_EQ(r.edgeVertices[edge], expected) << "edge " << edge;
                }
            }
        }
    }
}

TEST(TerrainIndexStrips, TheCacheBuildsEachStripOnceWithinItsBound) {
    RecordingRenderDevice device;
    TerrainIndexStrips strips;
    const int levels = GeoMipMappingTerrain::levelsFor(17);
    EXPECT_EQ(levels, 3);
    strips.reset(&device, 17, levels);
    for (int round = 0; round < 2; ++round)
        for (int lod = 0; lod <= levels; ++lod)
            for (int flags = 0; flags < 16; ++flags) {
                const TerrainIndexStrips::Strip& strip = strips.get(lod, flags);
                EXPECT_NE(strip.buffer, nullptr);
                EXPECT_EQ(strip.count, static_cast<int>(TerrainIndexStrips::buildPatchIndices(lod, flags, 17).size()));
            }
    EXPECT_EQ(strips.getBuiltCount(), (levels + 1) * 16);
    EXPECT_EQ(GeoMipMappingTerrain::levelsFor(3), 0);
    EXPECT_EQ(GeoMipMappingTerrain::levelsFor(33), 4);
}

}  // namespace
