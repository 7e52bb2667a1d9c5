#include "scenegraph/nav/CatmullRomSpline.h"
#include "scenegraph/nav/CubicSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.14159265358979f;

void expectNear(const Vector3& a, const Vector3& b, float eps, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Arc length of the curve itself, measured with many more chords than the
// table uses.
float sampledLength(const Spline& s, int samples = 10000) {
    float length = 0.0f;
    Vector3 previous = s.evaluate(0.0f);
    for (int i = 1; i <= samples; ++i) {
        const Vector3 p = s.evaluate(static_cast<float>(i) / samples);
        length += (p - previous).length();
        previous = p;
    }
    return length;
}

std::vector<Vector3> polygon(int n, float radius) {
    std::vector<Vector3> points;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * kPi * i / n;
        points.emplace_back(radius * std::cos(a), 0.0f, radius * std::sin(a));
    }
    return points;
}

const std::vector<Vector3> kWiggle = {{0, 0, 0}, {4, 1, 0}, {6, 5, 2}, {2, 7, 3}, {-3, 4, 1}, {-1, 0, -2}};

TEST(SplineTest, BSplineWeightsSumToOne) {
    for (float u : {0.0f, 0.125f, 0.5f, 0.9f, 1.0f}) {
        float b[4];
        CubicSpline::weights(u, b);
        EXPECT_NEAR(b[0] + b[1] + b[2] + b[3], 1.0f, 1e-6f) << u;
    }
}

TEST(SplineTest, OpenCurvesRunFromFirstToLastControlPoint) {
    struct Case {
        std::vector<Vector3> points;
        float length;  // 0: not a closed form
    } cases[] = {
        {{{0, 0, 0}, {10, 0, 0}}, 10.0f},                       // mirrored ends make it a straight segment
        {{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, 30.0f},  // evenly spaced: a straight line
        {kWiggle, 0.0f},
    };
    for (const Case& c : cases) {
        auto s = CubicSpline::create(c.points, false);
        ASSERT_NE(s, nullptr);
        const std::string what = std::to_string(c.points.size()) + " points";
        EXPECT_EQ(s->getLengthTable().size(), c.points.size() + 1) << what;
        expectNear(s->evaluate(0.0f), c.points.front(), 1e-5f, what + " at 0");
        expectNear(s->evaluate(1.0f), c.points.back(), 1e-4f, what + " at 1");
        // An open curve clamps: beyond its ends it stays at them.
        expectNear(s->evaluate(1.25f), c.points.back(), 1e-4f, what + " at 1.25");
        expectNear(s->evaluate(-3.0f), c.points.front(), 1e-5f, what + " at -3");
        if (c.length > 0.0f) {
            EXPECT_NEAR(s->getTotalLength(), c.length, 1e-4f) << what;
            expectNear(s->evaluate(0.5f), (c.points.front() + c.points.back()) * 0.5f, 1e-4f, what + " midpoint");
        }
        EXPECT_NEAR(s->getTotalLength(), sampledLength(*s), 0.005f * sampledLength(*s)) << what;
    }
}

TEST(SplineTest, ClosedCurveWrapsAndFollowsARegularPolygon) {
    const float radius = 10.0f;
    const int n = 16;
    const std::vector<Vector3> points = polygon(n, radius);
    auto s = CubicSpline::create(points, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getLengthTable().size(), static_cast<size_t>(n + 1));
    // At the segment ends the curve is at (P(k-1) + 4 P(k) + P(k+1)) / 6,
    // on a circle of radius r (4 + 2 cos(2 pi / n)) / 6; all segments are
    // equally long, so knot k sits at t = k / n.
    const float knotRadius = radius * (4.0f + 2.0f * std::cos(2.0f * kPi / n)) / 6.0f;
    for (int k = 0; k < n; ++k) {
        const Vector3 expected = (points[(k + n - 1) % n] + points[k] * 4.0f + points[(k + 1) % n]) / 6.0f;
        expectNear(s->evaluate(static_cast<float>(k) / n), expected, 1e-3f, "knot " + std::to_string(k));
        EXPECT_NEAR(expected.length(), knotRadius, 1e-4f);
    }
    EXPECT_NEAR(s->getTotalLength(), 2.0f * kPi * knotRadius, 0.005f * 2.0f * kPi * knotRadius);
    EXPECT_NEAR(s->getTotalLength(), sampledLength(*s), 0.005f * s->getTotalLength());
    // t wraps: 1.25 is 0.25, -0.25 is 0.75; 1 and 0 meet.
    expectNear(s->evaluate(1.25f), s->evaluate(0.25f), 1e-4f, "1.25");
    expectNear(s->evaluate(-0.25f), s->evaluate(0.75f), 1e-4f, "-0.25");
    expectNear(s->evaluate(1.0f), s->evaluate(0.0f), 1e-4f, "1");
    expectNear(s->evaluate(1e9f), s->evaluate(0.0f), 1e-3f, "huge t");
    // A closed curve does not pass through its control points.
    EXPECT_GT((s->evaluate(0.0f) - points[0]).length(), 0.1f);
}

TEST(SplineTest, CurvesAreContinuousAcrossSegmentEnds) {
    for (bool closed : {false, true}) {
        auto s = CubicSpline::create(kWiggle, closed);
        ASSERT_NE(s, nullptr);
        // No jump between neighbouring samples: at most a few times the mean step.
        const int samples = 4000;
        const float step = s->getTotalLength() / samples;
        Vector3 previous = s->evaluate(0.0f);
        for (int i = 1; i <= samples; ++i) {
            const Vector3 p = s->evaluate(static_cast<float>(i) / samples);
            ASSERT_LT((p - previous).length(), 3.0f * step) << "closed " << closed << " sample " << i;
            previous = p;
        }
    }
}

TEST(SplineTest, CatmullRomPassesThroughItsInnerPoints) {
    const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {6, 2, 1}, {8, 0, 1}, {9, 0, 0}};
    auto s = CatmullRomSpline::create(points);
    ASSERT_NE(s, nullptr);
    const std::vector<float>& table = s->getLengthTable();
    ASSERT_EQ(table.size(), points.size() - 2);
    for (size_t k = 0; k < table.size(); ++k)
        expectNear(s->evaluate(table[k] / s->getTotalLength()), points[k + 1], 1e-4f, "segment end " + std::to_string(k));
    expectNear(s->evaluate(1.0f), points[points.size() - 2], 1e-5f, "end");
    EXPECT_NEAR(s->getTotalLength(), sampledLength(*s), 0.005f * s->getTotalLength());

    // Doubled end points: a straight run from A to B.
    const Vector3 a(1, 2, 3), b(4, 6, 3);
    auto straight = CatmullRomSpline::create({a, a, b, b});
    ASSERT_NE(straight, nullptr);
    EXPECT_NEAR(straight->getTotalLength(), 5.0f, 1e-5f);
    expectNear(straight->evaluate(0.0f), a, 1e-6f, "A");
    expectNear(straight->evaluate(1.0f), b, 1e-6f, "B");
}

TEST(SplineTest, BadInputMakesNoCurveOrAFiniteAnswer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CubicSpline::create({}, true), nullptr);
    EXPECT_EQ(CubicSpline::create({{1, 2, 3}}, false), nullptr);
    EXPECT_EQ(CubicSpline::create({{0, 0, 0}, {nan, 0, 0}}, false), nullptr);
    EXPECT_EQ(CubicSpline::create({{0, 0, 0}, {0, inf, 0}}, true), nullptr);
    EXPECT_EQ(CubicSpline::create({{-3e38f, 0, 0}, {3e38f, 0, 0}}, false), nullptr);  // length overflows
    EXPECT_EQ(CatmullRomSpline::create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), nullptr);

    // Coincident control points: segments of no length, no division by zero.
    auto flat = CubicSpline::create({{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}}, false);
    ASSERT_NE(flat, nullptr);
    EXPECT_NEAR(flat->getTotalLength(), sampledLength(*flat), 0.005f * flat->getTotalLength());
    for (int i = 0; i <= 200; ++i) {
        const float t = i / 200.0f;
        ASSERT_TRUE(finite(flat->evaluate(t))) << t;
        const Vector3 d = Spline::getDirection(*flat, Matrix4(), t);
        ASSERT_NEAR(d.length(), 1.0f, 1e-4f) << t;  // a zero chord widens the step
    }
    auto pinned = CatmullRomSpline::create({{1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {3, 3, 3}});
    ASSERT_NE(pinned, nullptr);
    expectNear(pinned->evaluate(0.5f), Vector3(2, 2, 2), 1e-6f, "pinned");

    // A curve of no length: its point, and no direction or orientation.
    auto point = CubicSpline::create({{2, 3, 4}, {2, 3, 4}, {2, 3, 4}}, true);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getTotalLength(), 0.0f);
    expectNear(point->evaluate(0.7f), Vector3(2, 3, 4), 1e-6f, "point");
    EXPECT_EQ(Spline::getDirection(*point, Matrix4(), 0.5f), Vector3());
    EXPECT_EQ(Spline::getOrientation(*point, Matrix4(), 0.5f, Vector3(0, 1, 0)), Vector3());

    // A parameter that is not a number evaluates at 0.
    auto wiggle = CubicSpline::create(kWiggle, true);
    expectNear(wiggle->evaluate(nan), wiggle->evaluate(0.0f), 0.0f, "nan t");
    expectNear(wiggle->evaluate(-inf), wiggle->evaluate(0.0f), 0.0f, "-inf t");
    EXPECT_TRUE(finite(Spline::getDirection(*wiggle, Matrix4(), nan)));
}

TEST(SplineTest, DirectionFollowsTheCurveThroughTheWorldMatrix) {
    auto line = CubicSpline::create({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, false);
    ASSERT_NE(line, nullptr);
    // Turned a quarter about Y and scaled: +X runs along -Z.
    const Matrix4 world = Matrix4::compose(Vector3(5, 0, 0), Vector3(0, kPi / 2, 0), Vector3(2, 2, 2));
    for (float t : {0.0f, 0.5f, 0.9999f, 1.0f, 7.0f}) {
        expectNear(Spline::getDirection(*line, Matrix4(), t), Vector3(1, 0, 0), 1e-4f, "identity");
        expectNear(Spline::getDirection(*line, world, t), Vector3(0, 0, -1), 1e-4f, "turned");
    }
    // Along -Z with Y up a follower needs no rotation at all.
    expectNear(Spline::getOrientation(*line, world, 0.5f, Vector3(0, 1, 0)), Vector3(), 1e-4f, "upright");
}

TEST(SplineTest, OrientationPointsMinusZAlongTheCurveWithYTowardsUp) {
    auto s = CubicSpline::create(kWiggle, true);
    ASSERT_NE(s, nullptr);
    const Matrix4 world = Matrix4::compose(Vector3(1, 2, 3), Vector3(0.3f, -0.7f, 0.2f), Vector3(1, 1, 1));
    const Vector3 ups[] = {{0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (float t = 0.0f; t <= 1.0f; t += 0.0625f) {
        const Vector3 d = Spline::getDirection(*s, world, t);
        ASSERT_NEAR(d.length(), 1.0f, 1e-4f) << t;
        for (const Vector3& up : ups) {
            const Matrix4 r = Matrix4::compose(Vector3(), Spline::getOrientation(*s, world, t, up), Vector3(1, 1, 1));
            const std::string what = "t " + std::to_string(t);
            expectNear(r.getColumn(2), -d, 1e-3f, what + " -Z along the curve");
            EXPECT_NEAR(r.getColumn(0).dot(up), 0.0f, 1e-3f) << what;  // no roll away from up
            EXPECT_GE(r.getColumn(1).dot(up), -1e-4f) << what;
        }
    }
    // An up vector along the curve still gives a proper frame.
    auto line = CubicSpline::create({{0, 0, 0}, {0, 10, 0}}, false);
    const Matrix4 r = Matrix4::compose(Vector3(), Spline::getOrientation(*line, Matrix4(), 0.5f, Vector3(0, 1, 0)),
                                       Vector3(1, 1, 1));
    expectNear(r.getColumn(2), Vector3(0, -1, 0), 1e-4f, "up along the curve");
    EXPECT_NEAR(r.getColumn(0).length(), 1.0f, 1e-4f);
}

}  // namespace
