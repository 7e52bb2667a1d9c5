/*
 * Tests the vertex cache optimizer and IndexedTriangleSetGeometry: vertex reordering, building
 * interleaved vertex and index buffers, index width, repairing bad input and computing tangents.
 * It also covers binding a Shape to a bone skeleton. makeGrid supplies a flat grid mesh,
 * optionally with its triangle order shuffled. Draw calls are observed through
 * RecordingRenderDevice and log messages through LogCapture.
 */
#include "SceneTestSupport.h"

#include "render/device/RecordingRenderDevice.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"
#include "scenegraph/VertexCacheOptimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A grid mesh of (n+1)^2 vertices and 2 n^2 triangles, optionally shuffled.
TriangleSetData makeGrid(int n, uint32_t flags, unsigned shuffleSeed = 0) {
    // Vertex (x, z) is stored at index z * (n + 1) + x in the y = 0 plane, and each grid cell
    // becomes two triangles.
    TriangleSetData d;
    d.vertexCount = static_cast<uint32_t>((n + 1) * (n + 1));
    d.vertexFlags = flags;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            d.positions.insert(d.positions.end(), {float(x), 0.0f, float(z)});
            if (flags & TriangleSetData::NORMAL) d.normals.insert(d.normals.end(), {0.0f, 1.0f, 0.0f});
            // UV0 runs from 0 to 1 across the grid, so u grows along +X.
            if (flags & TriangleSetData::UV0) d.uvs[0].insert(d.uvs[0].end(), {float(x) / n, float(z) / n});
            if (flags & TriangleSetData::COLOR) d.colors.insert(d.colors.end(), {1.0f, 0.5f, 0.25f});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const uint32_t i = static_cast<uint32_t>(z * (n + 1) + x);
            // For n = 1, cell 0 gives triangles {0, 2, 1} and {1, 2, 3}, sharing the diagonal 1-2.
            d.indices.insert(d.indices.end(), {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2});
        }
    // A seed of 0 leaves the grid order. Otherwise a Fisher-Yates shuffle swaps whole index
    // triples, so each triangle stays intact and only the triangle order changes.
    if (shuffleSeed) {
        std::mt19937 rng(shuffleSeed);
        const size_t t = d.indices.size() / 3;
        for (size_t i = t - 1; i > 0; --i) {
            const size_t j = rng() % (i + 1);
            for (int k = 0; k < 3; ++k) std::swap(d.indices[3 * i + k], d.indices[3 * j + k]);
        }
    }
    // One subset covering every vertex and every index.
    d.subsets.push_back({0, d.vertexCount, 0, static_cast<uint32_t>(d.indices.size())});
    return d;
}

// The fast optimizer must give exactly the same index order as optimizeByFullScan, on both
// shuffled grids and random soups.
TEST(VertexCacheOptimizer, MatchesTheFullScanChoice) {
    VertexCacheOptimizer optimizer;
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint32_t> indices;
        uint32_t vertexCount;
        if (round % 2 == 0) {
            const TriangleSetData grid = makeGrid(3 + round % 9, 0, 100 + round);
            indices = grid.indices;
            vertexCount = grid.vertexCount;
        } else {
            // Random triangle soup with shared vertices and degenerate ones.
            vertexCount = 5 + rng() % 60;
            const int triangles = 1 + rng() % 200;
            // Indices are drawn freely, so a triangle can repeat a vertex and be degenerate.
            for (int i = 0; i < triangles * 3; ++i) indices.push_back(rng() % vertexCount);
        }
        std::vector<uint32_t> fast = indices, reference = indices;
        // Both calls take the index array, the triangle count and the vertex count, and reorder
        // the array in place.
        optimizer.optimize(fast.data(), fast.size() / 3, vertexCount);
        VertexCacheOptimizer::optimizeByFullScan(reference.data(), reference.size() / 3, vertexCount);
        ASSERT_EQ(fast, reference) << "round " << round;
    }
}

TEST(IndexedTriangleSetGeometry, ReorderAndRenumberCases) {
    // Two triangles sharing an edge keep their order and numbers.
    TriangleSetData quad;
    quad.vertexCount = 4;
    quad.positions.assign(12, 0.0f);
    quad.indices = {0, 1, 2, 2, 3, 0};
    quad.subsets.push_back({0, 4, 0, 6});
    IndexedTriangleSetGeometry::optimizeVertexOrder(quad);
    EXPECT_EQ(quad.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));

    // The first triangle emitted gets 0, 1, 2; the vertex arrays follow;
    // an unused vertex keeps its data after the used ones.
    TriangleSetData d;
    d.vertexCount = 9;
    for (int i = 0; i < 9; ++i) d.positions.insert(d.positions.end(), {float(i), 0, 0});
    d.indices = {5, 6, 7};
    d.subsets.push_back({0, 9, 0, 3});
    // Vertices are renumbered in first-use order: 5, 6, 7 become 0, 1, 2. Position x values move
    // with them, so positions[0] = 5 and positions[3] = 6. Old vertex 0 ends up as the fourth
    // vertex, so its x of 0 is at positions[9]. The subset's vertex count shrinks to the 3 used
    // vertices.
    IndexedTriangleSetGeometry::optimizeVertexOrder(d);
    EXPECT_EQ(d.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(d.positions[0], 5.0f);
    EXPECT_EQ(d.positions[3], 6.0f);
    EXPECT_EQ(d.positions[9], 0.0f);
    EXPECT_EQ(d.subsets[0].firstVertex, 0u);
    EXPECT_EQ(d.subsets[0].vertexCount, 3u);
}

TEST(IndexedTriangleSetGeometry, BuildsInterleavedBuffersAndDraws) {
    RecordingRenderDevice device;
    TriangleSetData grid = makeGrid(4, TriangleSetData::NORMAL | TriangleSetData::UV0 | TriangleSetData::COLOR |
                                           TriangleSetData::TANGENTS);
    // A 4 by 4 grid has 25 vertices and 96 indices. The second subset starts at index 24 and holds
    // the remaining 72.
    grid.subsets = {{0, 25, 0, 24}, {0, 25, 24, 72}};
    auto* geometry = new IndexedTriangleSetGeometry("grid", grid, &device);
    // The geometry is reference counted. release at the end frees it, and the live buffer count
    // then falls to 0.
    geometry->addRef();
    // position 12 + normal 12 + colour 12 + uv 8 + tangent 16
    EXPECT_EQ(geometry->getLayout().stride, 60);
    EXPECT_TRUE(geometry->hasTangents());
    EXPECT_EQ(geometry->getVertexBuffer()->getSize(), 25u * 60u);
    EXPECT_EQ(geometry->getAttributeFlags(), Geometry::ATTRIBUTE_COLORS);
    // 25 vertices fit in 16-bit indices.
    EXPECT_FALSE(geometry->getIndexBuffer()->uses32BitIndices());
    // The sphere of a 4 x 4 square.
    EXPECT_NEAR(geometry->getBoundingSphere().radius(), std::sqrt(8.0f), 1e-4f);

    // Tangents of a flat grid with u along +X.
    float tangent[4];
    // Vertex 0's tangent starts at byte 44 = 12 + 12 + 12 + 8 (position, normal, colour, uv). It
    // is four floats, and the fourth holds the handedness sign.
    ASSERT_TRUE(geometry->getVertexBuffer()->read(44, 16, tangent));
    EXPECT_NEAR(tangent[0], 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(tangent[3]), 1.0f, 1e-6f);

    device.clearCalls();
    RenderStatistics stats;
    geometry->drawSubset(device, 1, stats);
    geometry->drawSubset(device, 2, stats);  // past the end: nothing
    // Only subset 1 produces a draw; the out-of-range index 2 adds no call.
    EXPECT_EQ(device.callsStartingWith("drawPrimitives"), (std::vector<std::string>{"drawPrimitives 72 24 0"}));
    EXPECT_EQ(stats.vertexBuffers, 1);
    // The statistics count subset 1's 72 indices as 72 vertices and 24 triangles.
    EXPECT_EQ(stats.triangles, 24);
    EXPECT_EQ(stats.vertices, 72);
    geometry->release();
    EXPECT_EQ(RecordingRenderDevice::liveBufferCount(), 0);
}

TEST(IndexedTriangleSetGeometry, IndexWidthFollowsTheVertexCount) {
    // With 65536 vertices the largest index, 65535, still fits 16 bits, giving 3 indices x 2 bytes
    // = 6. With 65537 vertices it needs 32 bits, giving 12.
    for (uint32_t vertices : {65536u, 65537u}) {
        RecordingRenderDevice device;
        TriangleSetData d;
        d.vertexCount = vertices;
        d.positions.assign(vertices * 3, 0.0f);
        d.indices = {0, 1, vertices - 1};
        d.subsets.push_back({0, vertices, 0, 3});
        IndexedTriangleSetGeometry geometry("wide", d, &device);
        EXPECT_EQ(geometry.getIndexBuffer()->uses32BitIndices(), vertices > 65536) << vertices;
        EXPECT_EQ(geometry.getIndexBuffer()->getSize(), vertices > 65536 ? 12u : 6u);
    }
}

TEST(IndexedTriangleSetGeometry, BadInputIsReportedNotFatal) {
    LogCapture log;
    RecordingRenderDevice device;
    {
        // An empty mesh logs an error on construction. Drawing it then binds no vertex buffer.
        IndexedTriangleSetGeometry empty("empty", TriangleSetData(), &device);
        RenderStatistics stats;
        empty.drawSubset(device, 0, stats);
        EXPECT_EQ(stats.vertexBuffers, 0);
    }
    EXPECT_TRUE(log.contains("Error: Mesh with zero triangles\n"));

    TriangleSetData broken;
    broken.vertexCount = 3;
    broken.vertexFlags = TriangleSetData::NORMAL;
    broken.positions.assign(9, 1.0f);  // normals missing
    // The kept source data ends with 3 indices, and the subset's index count of 99 is cut to
    // match.
    broken.indices = {0, 1, 7, 2};     // out of range, not a multiple of 3
    broken.subsets.push_back({0, 3, 0, 99});
    IndexedTriangleSetGeometry repaired("broken", broken, &device);
    EXPECT_TRUE(log.contains("Warning: Mesh 'broken'"));
    EXPECT_EQ(repaired.getSourceData()->indices.size(), 3u);
    EXPECT_EQ(repaired.getSourceData()->subsets[0].indexCount, 3u);
}

TEST(IndexedTriangleSetGeometry, DegenerateUVsGiveDefaultTangentDirections) {
    TriangleSetData d;
    d.vertexCount = 3;
    d.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::UV1 | TriangleSetData::TANGENTS;
    d.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    d.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Equal UVs make the UV edge determinant zero, so the tangent falls back to (1,0,0).
    d.uvs[1].assign(6, 0.5f);  // all uvs equal: determinant 0
    d.indices = {0, 1, 2};
    const std::vector<float> t = IndexedTriangleSetGeometry::computeTangents(d);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], 0.0f);
    EXPECT_EQ(t[3], 1.0f);  // (n x (1,0,0)) . (0,1,0) = 1 > 0
    d.vertexFlags &= ~TriangleSetData::NORMAL;
    // Without normals no tangents are produced, and the result is empty.
    EXPECT_TRUE(IndexedTriangleSetGeometry::computeTangents(d).empty());
}

TEST(Shape, SkinBindingAndBoneDeletion) {
    LogCapture log;
    // A 1 by 1 grid has 4 vertices, each with four weights and four bone indices.
    TriangleSetData d = makeGrid(1, TriangleSetData::BLEND_WEIGHTS);
    d.blendWeights.assign(4 * 4, 0.25f);
    d.blendIndices.assign(4 * 4, 0);
    // No render device is passed; skinning and bounds are tested without buffers.
    RefPtr<Geometry> geometry(new IndexedTriangleSetGeometry("skin", d, nullptr));
    TransformGroup root("root");
    auto* shape = new Shape("shape");
    root.addChild(shape);
    shape->setGeometry(geometry.get());
    EXPECT_TRUE(shape->getShapeFlags() & Shape::SKINNED);

    std::vector<RawTransformGroup*> bones;
    // 41 bones in a chain, each a child of the one before and 1 unit above it.
    for (int i = 0; i < 41; ++i) {
        auto* bone = new TransformGroup("bone");
        (i == 0 ? static_cast<Node*>(&root) : bones.back())->addChild(bone);
        bone->setTranslation(Vector3(0, 1, 0));
        bones.push_back(bone);
    }
    shape->bindSkin(bones);
    // 41 bones exceed the per-mesh limit. The warning is logged once, and all 41 bones are still
    // kept.
    EXPECT_EQ(log.count("Warning: Max bones per mesh limit exceeded\n"), 1u);
    EXPECT_EQ(shape->getBones().size(), 41u);
    // At bind time every bone matrix is the identity.
    for (int i : {0, 17, 40}) {
        const Matrix4 m = shape->getBoneMatrix(i, shape->currentSkeletonReference());
        // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, so this checks for the
        // identity.
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], (k % 5 == 0) ? 1.0f : 0.0f, 1e-4f);
    }
    // Moving the whole character moves the skin with it once: the bone
    // matrices stay the identity, the shape's own matrix places it.
    root.setTranslation(Vector3(3, 0, -2));
    for (int i : {0, 40}) {
        const Matrix4 m = shape->getBoneMatrix(i, shape->currentSkeletonReference());
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], (k % 5 == 0) ? 1.0f : 0.0f, 1e-4f);
    }
    root.setTranslation(Vector3(0, 0, 0));
    // Moving bone 0 moves the shape's bounds.
    const Vector3 before = root.getWorldBounds(BOUNDS_GEOMETRY).center();
    // Bone 0 heads the chain, so moving it moves every bone and, with them, the skinned bounds.
    static_cast<TransformGroup*>(bones[0])->setTranslation(Vector3(10, 1, 0));
    EXPECT_NEAR(root.getWorldBounds(BOUNDS_GEOMETRY).center().x, before.x + 10.0f, 1e-4f);

    // Deleting a bone unbinds the shape instead of leaving it pointing at
    // freed memory.
    delete bones[5];  // with its 35 descendants
    EXPECT_TRUE(shape->getBones().empty());
    EXPECT_FALSE(shape->getShapeFlags() & Shape::SKINNED);
    // A bounds query after the deletion must run without touching the freed bones.
    root.getWorldBounds(BOUNDS_GEOMETRY);

    // A null bone unbinds as well.
    shape->setGeometry(geometry.get());
    shape->bindSkin({bones[0], nullptr});
    EXPECT_TRUE(shape->getBones().empty());
}

}  // namespace
