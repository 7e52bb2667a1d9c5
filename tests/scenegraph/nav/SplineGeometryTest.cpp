/*
 * Checks that a spline geometry turns a cubic spline into two drawable subsets: the control points
 * as a point list and sampled positions along the curve as a line strip, each vertex carrying its
 * own colour. The helpers read a subset's vertex buffer back and pick positions and colours out of
 * the interleaved floats. The tests also check the bounding sphere, that drawing goes through the
 * recording device, and that a shape holding the geometry reports itself as a curve shape.
 */
#include "render/device/RecordingRenderDevice.h"
#include "render/device/RenderTypes.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"
#include "scenegraph/nav/SplineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> readVertices(const VertexBufferGeometry::Subset& subset) {
    // The buffer is sized from the vertex count. If the subset has no vertex buffer, the
    // zero-filled vector is still returned, so later checks fail instead of reading past the end.
    std::vector<float> out(static_cast<size_t>(subset.vertexCount) * SplineGeometry::kFloatsPerVertex);
    EXPECT_NE(subset.vertexBuffer, nullptr);
    if (subset.vertexBuffer) {
        EXPECT_TRUE(subset.vertexBuffer->read(0, static_cast<unsigned>(out.size() * sizeof(float)), out.data()));
    }
    return out;
}

Vector3 position(const std::vector<float>& v, int i) {
    // Vertices are interleaved with kFloatsPerVertex floats each, and the position is the first
    // three.
    const float* p = &v[static_cast<size_t>(i) * SplineGeometry::kFloatsPerVertex];
    return Vector3(p[0], p[1], p[2]);
}

void expectColor(const std::vector<float>& v, int i, const float (&rgba)[4]) {
    // The colour starts right after the position at float 3, as four RGBA components.
    const float* c = &v[static_cast<size_t>(i) * SplineGeometry::kFloatsPerVertex + 3];
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c[k], rgba[k]) << "vertex " << i << " component " << k;
}

TEST(SplineGeometryTest, DrawsControlPointsAndSamplesWithTheirColours) {
    RecordingRenderDevice device;
    const std::vector<Vector3> square = {{1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {-1, 0, 1}};
    for (bool closed : {true, false}) {
        RefPtr<SplineGeometry> g(new SplineGeometry(CubicSpline::create(square, closed), "curve", &device));
        EXPECT_EQ(g->getKindFlags(), static_cast<uint32_t>(Geometry::KIND_SPLINE));
        EXPECT_TRUE(g->hasClassBits(SplineGeometry::kClassBit | Geometry::kClassBit));
        EXPECT_TRUE(g->isRegistered());
        ASSERT_EQ(g->getNumSubsets(), 2);

        const VertexBufferGeometry::Subset& points = g->getSubset(0);
        EXPECT_EQ(points.primitiveType, PRIM_POINTS);
        // A closed curve repeats its first control point so the points close the loop. That is why
        // index 4 is compared with square[4 % 4], which is square[0].
        ASSERT_EQ(points.vertexCount, closed ? 5 : 4);
        const std::vector<float> pv = readVertices(points);
        for (int i = 0; i < points.vertexCount; ++i) {
            EXPECT_EQ(position(pv, i), square[i % 4]) << i;
            expectColor(pv, i, {1.0f, 1.0f, 1.0f, 0.5f});
        }

        const VertexBufferGeometry::Subset& curve = g->getSubset(1);
        EXPECT_EQ(curve.primitiveType, PRIM_LINE_STRIP);
        // Both the open and the closed square give 33 samples, 8 for each of 4 spans plus the end
        // point.
        ASSERT_EQ(curve.vertexCount, 8 * 4 + 1);
        const std::vector<float> cv = readVertices(curve);
        for (int i = 0; i < curve.vertexCount; ++i) {
            // Sample i sits at t = i / 32, so i = 16 checks t = 0.5 and i = 32 checks t = 1.
            const Vector3 expected = g->getSpline().evaluate(static_cast<float>(i) / 32.0f);
            EXPECT_LT((position(cv, i) - expected).length(), 1e-6f) << i;
            expectColor(cv, i, {0.0f, 0.0f, 1.0f, 0.7f});
        }

        // The samples lie within the control points' box: the sphere is
        // the box of the square, radius half its diagonal.
        EXPECT_LT(g->getBoundingSphere().center().length(), 1e-6f);
        // The square's box spans -1..1 in x and z. Its centre is the origin, and half its diagonal
        // is sqrt(8) / 2 = sqrt(2).
        EXPECT_NEAR(g->getBoundingSphere().radius(), std::sqrt(2.0f), 1e-5f);

        // Clearing the recording leaves only the calls made by the two drawSubset calls below.
        device.clearCalls();
        RenderStatistics statistics;
        g->drawSubset(device, 1, statistics);
        g->drawSubset(device, 2, statistics);  // no such subset: nothing
        EXPECT_EQ(device.callsStartingWith("drawPrimitives").size(), 1u);
        // The recorded draw carries the curve subset's 33 vertices.
        EXPECT_EQ(device.callsStartingWith("drawPrimitives")[0], "drawPrimitives 33 0 3");
    }
}

TEST(SplineGeometryTest, AShapeShowingItIsACurveShape) {
    auto shape = std::make_unique<Shape>("curve", false);
    // A shape without geometry yields no spline geometry.
    EXPECT_EQ(splineGeometryOf(shape.get()), nullptr);
    shape->setGeometry(new SplineGeometry(CubicSpline::create({{0, 0, 0}, {1, 0, 0}}, false), "curve", nullptr));
    const SplineGeometry* g = splineGeometryOf(shape.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSpline().getNumControlPoints(), 2);
    // Giving the shape a spline geometry turns on per-vertex colours.
    EXPECT_TRUE(shape->getShapeFlags() & Shape::VERTEX_COLORS);
    // Without a device the subsets are there but draw nothing.
    EXPECT_EQ(g->getNumSubsets(), 2);
    EXPECT_EQ(g->getSubset(0).vertexBuffer, nullptr);
    EXPECT_EQ(splineGeometryOf(nullptr), nullptr);
}

}  // namespace
