#include "base/3d/Matrix4.h"
#include "base/3d/Plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Matrix4, ComposeIsTranslateRotateZYXScale) {
    const Vector3 t(1, 2, 3), r(0.3f, -0.7f, 1.1f), s(2, 3, 4);
    const Matrix4 m = Matrix4::compose(t, r, s);
    auto rot = [](int axis, float a) {
        Matrix4 x;
        const float c = std::cos(a), sn = std::sin(a);
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        x[i * 4 + i] = c;
        x[i * 4 + j] = sn;
        x[j * 4 + i] = -sn;
        x[j * 4 + j] = c;
        return x;
    };
    Matrix4 scale;
    scale[0] = 2;
    scale[5] = 3;
    scale[10] = 4;
    const Matrix4 expected = Matrix4::translation(t) * rot(2, r.z) * rot(1, r.y) * rot(0, r.x) * scale;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << i;
    // A point on +X is scaled first, then rotated, then moved.
    expectNear(m.transformPoint(Vector3(1, 0, 0)), expected.transformPoint(Vector3(1, 0, 0)));
}

TEST(Matrix4, EulerAnglesOfScaledMatricesAreTheRotation) {
    // Angles within (-pi/2, pi/2) for y are recovered exactly, whatever the
    // scale; large scales used to push the sine past 1 and give NaN.
    const struct { Vector3 r, s; } cases[] = {
        {{0.3f, -0.7f, 1.1f}, {1, 1, 1}},
        {{0.3f, -0.7f, 1.1f}, {5, 0.2f, 3}},
        {{0.0f, 1.2f, 0.0f}, {10, 10, 10}},
        {{-2.5f, 0.4f, 3.0f}, {0.01f, 7, 2}},
    };
    for (const auto& c : cases) {
        const Matrix4 m = Matrix4::compose(Vector3(4, 5, 6), c.r, c.s);
        const Vector3 a = m.getEulerAngles();
        EXPECT_FALSE(std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z));
        expectNear(a, c.r, 1e-4f);
    }
    // Gimbal lock: y = pi/2 puts all of x and z into x.
    const Vector3 a = Matrix4::compose(Vector3(), Vector3(0.5f, 1.5707964f, 0.0f), Vector3(3, 3, 3)).getEulerAngles();
    EXPECT_NEAR(a.y, 1.5707964f, 1e-3f);
    EXPECT_FALSE(std::isnan(a.x));
}

TEST(Matrix4, InversesUndoTheTransform) {
    const Matrix4 m = Matrix4::compose(Vector3(1, -2, 3), Vector3(0.2f, 0.4f, -0.9f), Vector3(2, 0.5f, 3));
    Matrix4 inv;
    ASSERT_TRUE(m.inverseAffine(inv));
    const Vector3 p(0.3f, 7, -2);
    expectNear(inv.transformPoint(m.transformPoint(p)), p, 1e-4f);
    Matrix4 general;
    ASSERT_TRUE(m.inverse(general));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(general[i], inv[i], 1e-4f);

    // A singular matrix is not inverted and the target keeps its contents.
    Matrix4 zero = Matrix4::compose(Vector3(), Vector3(), Vector3(0, 1, 1));
    Matrix4 untouched = Matrix4::translation(Vector3(9, 9, 9));
    EXPECT_FALSE(zero.inverseAffine(untouched));
    EXPECT_EQ(untouched.getTranslation(), Vector3(9, 9, 9));
}

TEST(Plane, HelpersFollowTheirRules) {
    // Through three points, with the normal from (B - C) x (A - C).
    const Plane p = Plane::fromPoints(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    expectNear(p.normal, Vector3(0, 1, 0));
    EXPECT_NEAR(p.d, 0.0f, 1e-6f);

    const Plane ground(Vector3(0, 1, 0), -2.0f);  // y = 2
    Vector3 hit;
    ASSERT_TRUE(ground.intersectRay(Vector3(1, 5, 1), Vector3(0, -1, 0), hit));
    expectNear(hit, Vector3(1, 2, 1));
    EXPECT_FALSE(ground.intersectRay(Vector3(1, 5, 1), Vector3(1, 0, 0), hit));

    const Plane moved = ground.transformed(Matrix4::translation(Vector3(0, 3, 0)));
    EXPECT_NEAR(moved.distance(Vector3(0, 5, 0)), 0.0f, 1e-5f);

    Vector3 point, dir;
    ASSERT_TRUE(Plane::intersectPlanes(ground, Plane(Vector3(1, 0, 0), -4.0f), point, dir));
    EXPECT_NEAR(ground.distance(point), 0.0f, 1e-5f);
    EXPECT_NEAR(point.x, 4.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(dir.z), 1.0f, 1e-5f);
    EXPECT_FALSE(Plane::intersectPlanes(ground, Plane(Vector3(0, 1, 0), 7.0f), point, dir));
    EXPECT_EQ(dir, Vector3());
}

}  // namespace
