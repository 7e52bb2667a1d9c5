/*
 * Checks bounding spheres, axis-aligned boxes, frustums and the smallest-enclosing-sphere routine
 * against hand-worked values. The smallest-sphere tests compare against a slow reference built
 * here. circumBall finds the sphere through a subset of up to four points. bruteForceRadius tries
 * every such subset of a small set and keeps the smallest sphere that holds every point. Random
 * sets come from fixed seeds, so a failing round repeats with the same points.
 */
#include "base/3d/BoundingAxisAlignedBox.h"
#include "base/3d/BoundingSphere.h"
#include "base/3d/Frustum.h"
#include "base/3d/NPlaneFrustum.h"
#include "base/3d/SmallestEnclosingSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(BoundingSphere, MergeCases) {
    // Into an empty sphere: taken as is; a point sphere is replaced too.
    BoundingSphere s;
    // The second argument is a transform pointer, as the rotated-box test shows; nullptr merges
    // the sphere as given.
    s.merge(BoundingSphere(Vector3(1, 2, 3), 4), nullptr);
    EXPECT_EQ(s.center(), Vector3(1, 2, 3));
    EXPECT_EQ(s.radius(), 4.0f);
    BoundingSphere point(Vector3(5, 5, 5), 0);
    point.merge(BoundingSphere(Vector3(-1, 0, 0), 2), nullptr);
    EXPECT_EQ(point.center(), Vector3(-1, 0, 0));
    EXPECT_EQ(point.radius(), 2.0f);

    // Inside: unchanged; enclosing: replaced; apart: both covered.
    BoundingSphere big(Vector3(0, 0, 0), 10);
    big.merge(BoundingSphere(Vector3(1, 0, 0), 2), nullptr);
    EXPECT_EQ(big.radius(), 10.0f);
    big.merge(BoundingSphere(Vector3(0, 1, 0), 20), nullptr);
    EXPECT_EQ(big.center(), Vector3(0, 1, 0));
    EXPECT_EQ(big.radius(), 20.0f);
    BoundingSphere a(Vector3(0, 0, 0), 1);
    // Two unit spheres 10 apart span x = -1 to x = 11, so the enclosing sphere has centre 5 and
    // radius (1 + 10 + 1) / 2 = 6.
    a.merge(BoundingSphere(Vector3(10, 0, 0), 1), nullptr);
    EXPECT_NEAR(a.center().x, 5.0f, 1e-5f);
    EXPECT_NEAR(a.radius(), 6.0f, 1e-5f);

    // Boxes are ignored by spheres.
    BoundingSphere kept(Vector3(1, 1, 1), 1);
    // Both merge and copy are given a box far larger than the sphere, and the checks below expect
    // neither to change it.
    kept.merge(BoundingAxisAlignedBox(Vector3(-9, -9, -9), Vector3(9, 9, 9)), nullptr);
    kept.copy(BoundingAxisAlignedBox(Vector3(-9, -9, -9), Vector3(9, 9, 9)));
    EXPECT_EQ(kept.center(), Vector3(1, 1, 1));
    EXPECT_EQ(kept.radius(), 1.0f);
}

TEST(BoundingSphere, TransformRayAndContainment) {
    BoundingSphere s(Vector3(1, 0, 0), 2);
    // compose takes translation, rotation and scale. The centre (1,0,0) is scaled by (1,2,3) to
    // (1,0,0), then moved by (0,5,0) to (1,5,0). The radius 2 grows by the largest scale factor,
    // 3, giving 6.
    s.transform(Matrix4::compose(Vector3(0, 5, 0), Vector3(), Vector3(1, 2, 3)));
    EXPECT_EQ(s.center(), Vector3(1, 5, 0));
    EXPECT_NEAR(s.radius(), 6.0f, 1e-6f);

    const BoundingSphere unit(Vector3(0, 0, 0), 1);
    float t = 0;
    // The ray starts at x = -5 and meets the unit sphere's surface at x = -1, so the hit distance
    // is 4.
    EXPECT_TRUE(unit.getRayIntersection(Vector3(-5, 0, 0), Vector3(1, 0, 0), t));
    EXPECT_NEAR(t, 4.0f, 1e-6f);
    EXPECT_TRUE(unit.intersectsRay(Vector3(5, 0, 0), Vector3(1, 0, 0)));  // the whole line counts
    // The ray line passes 2 from the centre, outside radius 1. A miss sets t to infinity rather
    // than leaving it unchanged.
    EXPECT_FALSE(unit.getRayIntersection(Vector3(-5, 2, 0), Vector3(1, 0, 0), t));
    EXPECT_EQ(t, std::numeric_limits<float>::infinity());
    // The surface counts as inside: exactly radius 1 passes, and 1.001 fails.
    EXPECT_TRUE(unit.containsPoint(Vector3(1, 0, 0)));
    EXPECT_FALSE(unit.containsPoint(Vector3(1.001f, 0, 0)));
    // Centres 2 apart with radii 1 + 1 only touch, and this counts as an intersection. At 2.01
    // apart there is a gap.
    EXPECT_TRUE(unit.intersects(BoundingSphere(Vector3(2, 0, 0), 1)));
    EXPECT_FALSE(unit.intersects(BoundingSphere(Vector3(2.01f, 0, 0), 1)));
}

TEST(BoundingAxisAlignedBox, RotatedBoxMergeCoversAllCorners) {
    const BoundingAxisAlignedBox unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    // 0.7853982 radians about Z is a 45 degree turn.
    const Matrix4 rotation = Matrix4::compose(Vector3(), Vector3(0, 0, 0.7853982f), Vector3(1, 1, 1));
    BoundingAxisAlignedBox merged;
    merged.merge(unit, &rotation);
    // Every moved corner must lie inside (the two extreme corners alone
    // give a flat box for a 45 degree turn).
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the sign on x, y and z, so the loop visits all eight corners
        // of the cube.
        const Vector3 corner((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
        const Vector3 p = rotation.transformPoint(corner);
        // Each corner is pulled slightly towards the origin, so corners lying exactly on the box
        // face still pass after rounding.
        EXPECT_TRUE(merged.containsPoint(p * 0.9999f)) << i;
    }
    // Corner (1,-1,z) turned 45 degrees about Z lands at (sqrt 2, 0, z), which sets the largest x.
    EXPECT_NEAR(merged.getMax().x, std::sqrt(2.0f), 1e-5f);

    // transform on a copy must give the same extents as merging under the matrix. Corner (1,1,z)
    // reaches y = sqrt 2.
    BoundingAxisAlignedBox transformed(unit);
    transformed.transform(rotation);
    EXPECT_NEAR(transformed.getMax().y, std::sqrt(2.0f), 1e-5f);

    BoundingAxisAlignedBox fromSphere;
    // A sphere merged into an empty box gives its bounding cube: min = centre - radius = (0,1,2).
    fromSphere.merge(BoundingSphere(Vector3(1, 2, 3), 1), nullptr);
    EXPECT_EQ(fromSphere.getMin(), Vector3(0, 1, 2));
    EXPECT_EQ(fromSphere.getCenter(), Vector3(1, 2, 3));
    EXPECT_EQ(fromSphere.getRadius(), 0.0f);
    EXPECT_TRUE(fromSphere.isEmpty() == false);
    EXPECT_TRUE(BoundingAxisAlignedBox().isEmpty());
}

TEST(BoundingAxisAlignedBox, RayIntersection) {
    const BoundingAxisAlignedBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    float t = -1;
    // The ray enters through the face x = -1 after travelling 4 from x = -5.
    EXPECT_TRUE(box.getRayIntersection(Vector3(-5, 0, 0), Vector3(1, 0, 0), t));
    EXPECT_NEAR(t, 4.0f, 1e-5f);
    // At y = 3 the ray passes above the box, whose y range is -1..1.
    EXPECT_FALSE(box.getRayIntersection(Vector3(-5, 3, 0), Vector3(1, 0, 0), t));
    EXPECT_TRUE(box.getRayIntersection(Vector3(-1, 0.5f, 0), Vector3(0, 1, 0), t));  // on a face
}

TEST(Frustum, PlanesAndTests) {
    // An orthographic box -1..1 on every axis.
    Frustum f;
    // The identity matrix yields planes at plus and minus 1 on each axis.
    f.setFromMatrix(Matrix4());
    EXPECT_TRUE(f.containsPoint(Vector3(0, 0, 0)));
    EXPECT_FALSE(f.containsPoint(Vector3(1, 0, 0)));  // on a plane is outside
    EXPECT_FALSE(f.intersectsSphere(Vector3(3, 0, 0), 2.0f));  // distance -r
    // A sphere at x = 3 with radius 2 reaches x = 1 exactly, so it only touches the right plane
    // and is rejected. The slightly larger radius crosses the plane.
    EXPECT_TRUE(f.intersectsSphere(Vector3(3, 0, 0), 2.001f));
    // Plane normals point into the volume: the right plane faces -X and the near plane faces +Z.
    EXPECT_NEAR(f.getPlane(Frustum::RIGHT).normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(f.getPlane(Frustum::NEAR_PLANE).normal.z, 1.0f, 1e-6f);

    // With no planes nothing is culled, so even far-off points and spheres are accepted.
    NPlaneFrustum none;
    EXPECT_TRUE(none.containsPoint(Vector3(1e30f, 0, 0)));
    EXPECT_TRUE(none.intersectsSphere(Vector3(-1e30f, 0, 0), 0));
    NPlaneFrustum half;
    // Normal +X with d = 0 keeps the half space x > 0.
    half.addPlane(Plane(Vector3(1, 0, 0), 0));
    EXPECT_TRUE(half.containsPoint(Vector3(1, 0, 0)));
    EXPECT_FALSE(half.containsPoint(Vector3(-1, 0, 0)));
    // One plane is already in. The loop fills the rest up to kMaxPlanes, each add reporting
    // success, and then the next add is refused.
    for (int i = 1; i < NPlaneFrustum::kMaxPlanes; ++i) EXPECT_TRUE(half.addPlane(Plane(Vector3(1, 0, 0), 0)));
    EXPECT_FALSE(half.addPlane(Plane()));
}

// The smallest sphere through at most four points of a set, by trying
// every subset of up to four points.
struct Ball {
    // Centre of the sphere, in double precision.
    double c[3];
    // Squared radius, so comparisons avoid square roots.
    double r2;
    // False when the points are affinely dependent (duplicate, collinear four, and so on) and no
    // unique sphere exists.
    bool ok;
};

// Finds the sphere through all given points whose centre lies in their affine span. It solves a
// small linear system for the weights l_i.
Ball circumBall(const std::vector<Vector3>& pts) {
    Ball b{{0, 0, 0}, 0, true};
    const size_t n = pts.size();
    if (n == 1) {
        // A single point gives a zero-radius ball at that point.
        for (int k = 0; k < 3; ++k) b.c[k] = pts[0][k];
        return b;
    }
    // Solve for c = p0 + sum(l_i (p_i - p0)) with |c - p_i| = |c - p0|.
    double v[3][3];
    for (size_t i = 1; i < n; ++i)
        for (int k = 0; k < 3; ++k) v[i - 1][k] = double(pts[i][k]) - pts[0][k];
    const size_t m = n - 1;
    double a[3][4] = {};
    for (size_t i = 0; i < m; ++i) {
        // Writing c = p0 + sum l_j v_j, the equation |c - p_i|^2 = |c - p0|^2 becomes sum_j 2 (v_i
        // . v_j) l_j = v_i . v_i. Each row here is that equation, with the right-hand side in
        // column m.
        for (size_t j = 0; j < m; ++j) a[i][j] = 2 * (v[i][0] * v[j][0] + v[i][1] * v[j][1] + v[i][2] * v[j][2]);
        a[i][m] = v[i][0] * v[i][0] + v[i][1] * v[i][1] + v[i][2] * v[i][2];
    }
    // Gauss-Jordan elimination with partial pivoting clears every off-diagonal entry, so each
    // weight is then a[i][m] / a[i][i].
    for (size_t col = 0; col < m; ++col) {
        size_t piv = col;
        for (size_t r = col; r < m; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
        // A near-zero pivot means the Gram matrix is singular, so the subset is degenerate and is
        // reported as not ok.
        if (std::fabs(a[piv][col]) < 1e-12) return Ball{{0, 0, 0}, 0, false};
        for (size_t k = 0; k <= m; ++k) std::swap(a[col][k], a[piv][k]);
        for (size_t r = 0; r < m; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (size_t k = col; k <= m; ++k) a[r][k] -= f * a[col][k];
        }
    }
    for (int k = 0; k < 3; ++k) b.c[k] = pts[0][k];
    for (size_t i = 0; i < m; ++i)
        for (int k = 0; k < 3; ++k) b.c[k] += a[i][m] / a[i][i] * v[i][k];
    // The squared distance to p0 is also the squared distance to every other point of the subset,
    // by construction.
    for (int k = 0; k < 3; ++k) b.r2 += (b.c[k] - pts[0][k]) * (b.c[k] - pts[0][k]);
    return b;
}

double bruteForceRadius(const std::vector<Vector3>& pts) {
    double best = 1e300;
    const size_t n = pts.size();
    std::vector<Vector3> subset;
    // mask runs over every non-empty subset. With at most 11 points in the test this is 2047
    // subsets.
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        // In 3D the smallest enclosing sphere is fixed by at most four points, so larger subsets
        // are never needed.
        if (__builtin_popcount(mask) > 4) continue;
        subset.clear();
        for (size_t i = 0; i < n; ++i)
            if (mask & (1u << i)) subset.push_back(pts[i]);
        const Ball b = circumBall(subset);
        // Skips degenerate subsets and any sphere no smaller than the best found so far, before
        // the containment check.
        if (!b.ok || b.r2 >= best) continue;
        bool all = true;
        for (const Vector3& p : pts) {
            double d2 = 0;
            for (int k = 0; k < 3; ++k) d2 += (p[k] - b.c[k]) * (p[k] - b.c[k]);
            // The relative and absolute slack keeps points on the surface from failing through
            // rounding.
            if (d2 > b.r2 * (1 + 1e-9) + 1e-12) { all = false; break; }
        }
        if (all) best = b.r2;
    }
    return std::sqrt(best);
}

TEST(SmallestEnclosingSphere, MatchesBruteForceOnRandomSets) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    for (int round = 0; round < 200; ++round) {
        // n cycles through 1..11. Every fifth round is flat (z = 0), which produces coplanar sets.
        const int n = 1 + round % 11;
        std::vector<Vector3> pts;
        for (int i = 0; i < n; ++i) pts.emplace_back(coord(rng), coord(rng), round % 5 == 0 ? 0.0f : coord(rng));
        // Copying point 0 makes subsets with a repeated point singular, which exercises the not-ok
        // path of circumBall.
        if (round % 7 == 0 && n > 2) pts[1] = pts[0];  // duplicates
        const BoundingSphere s = computeSmallestEnclosingSphere(pts.data(), pts.size());
        EXPECT_NEAR(s.radius(), bruteForceRadius(pts), 1e-3) << "round " << round;
        // Every point must lie inside the returned sphere, allowing a small relative and absolute
        // tolerance.
        for (const Vector3& p : pts) EXPECT_LE((p - s.center()).length(), s.radius() * 1.0001f + 1e-4f);
    }
}

TEST(SmallestEnclosingSphere, EdgeSets) {
    // With no points, the result is a zero sphere at the origin.
    const BoundingSphere none = computeSmallestEnclosingSphere(nullptr, 0);
    EXPECT_EQ(none.center(), Vector3());
    EXPECT_EQ(none.radius(), 0.0f);
    const Vector3 one(3, 4, 5);
    EXPECT_EQ(computeSmallestEnclosingSphere(&one, 1).radius(), 0.0f);
    std::vector<Vector3> line;
    // Eleven points from 0 to 10 on the x axis give centre 5 and radius 5.
    for (int i = 0; i <= 10; ++i) line.emplace_back(float(i), 0, 0);
    const BoundingSphere s = computeSmallestEnclosingSphere(line.data(), line.size());
    EXPECT_NEAR(s.center().x, 5.0f, 1e-5f);
    EXPECT_NEAR(s.radius(), 5.0f, 1e-5f);

    // A large cloud: every point inside, and the support on the surface.
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.0f, 4.0f);
    std::vector<Vector3> cloud;
    // 20000 normally distributed points, standard deviation 4, with no exact structure.
    for (int i = 0; i < 20000; ++i) cloud.emplace_back(g(rng), g(rng), g(rng));
    const BoundingSphere big = computeSmallestEnclosingSphere(cloud.data(), cloud.size());
    float farthest = 0;
    for (const Vector3& p : cloud) farthest = std::max(farthest, (p - big.center()).length());
    // Together with the next check, the farthest point must sit on the surface. This shows the
    // sphere holds every point without being larger than needed.
    EXPECT_LE(farthest, big.radius() * 1.00001f);
    EXPECT_GE(farthest, big.radius() * 0.9999f);
}

}  // namespace
