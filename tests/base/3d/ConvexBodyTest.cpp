// Clipping a convex body by planes: a unit cube cut through its middle and
// across a corner against hand-computed polygons.

#include "base/3d/ConvexBody.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compares with a tolerance of 1e-5 in length, since clipped corners come from plane
// intersections.
bool contains(const std::vector<Vector3>& points, const Vector3& p) {
    return std::any_of(points.begin(), points.end(), [&](const Vector3& q) { return (q - p).length() < 1e-5f; });
}

}  // namespace

// clip keeps the part where normal·p + offset is at least zero. So (-1,0,0) with 0.5 keeps x ≤
// 0.5, (-1,-1,-1) with 0.5 keeps x+y+z ≤ 0.5, and (1,0,0) with -2 keeps x ≥ 2, which misses the
// cube.
TEST(ConvexBody, PlanesCutACubeIntoHandComputedPolygons) {
    struct Case {
        const char* what;
        Vector3 normal;
        float offset;
        size_t polygons;
        std::vector<Vector3> points;  // every corner of what remains
    };
    const Case cases[] = {
        {"half along x", {-1, 0, 0}, 0.5f, 6,
         {{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}, {0.5f, 1, 0}, {0, 0, 1}, {0.5f, 0, 1}, {0, 1, 1}, {0.5f, 1, 1}}},
        {"a corner", {-1, -1, -1}, 0.5f, 4, {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}},
        {"through a face", {1, 0, 0}, 0.0f, 6,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
        {"all away", {1, 0, 0}, -2.0f, 0, {}},
    };
    for (const Case& c : cases) {
        ConvexBody body;
        body.setBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
        body.clip(c.normal, c.offset);
        EXPECT_EQ(static_cast<size_t>(body.getPolygonCount()), c.polygons) << c.what;
        std::vector<Vector3> points;
        // Corners shared by several polygons are merged within 0.001, so the count equals the
        // number of distinct corners, e.g. 8 for the half cube.
        body.collectPoints(0.001f, points);
        EXPECT_EQ(points.size(), c.points.size()) << c.what;
        for (const Vector3& p : c.points) EXPECT_TRUE(contains(points, p)) << c.what << " " << p.x << " " << p.y << " " << p.z;
        for (int i = 0; i < body.getPolygonCount(); ++i) EXPECT_GE(body.getPolygon(i).size(), 3u) << c.what;
    }
}
