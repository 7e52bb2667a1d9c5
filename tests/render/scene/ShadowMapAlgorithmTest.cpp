// The directional and spot light cameras of shadow maps: a map along the
// light, the warp decision, the initial look-at without receivers,
// everything the map must hold landing in [-1, 1]^3 over random views and
// lights (with and without the warp), casters outside
// the view between it and the light, and degenerate bodies giving finite
// matrices.

#include "base/3d/Projection.h"
#include "render/scene/ShadowMapAlgorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using Input = ShadowMapAlgorithm::DirectionalInput;

Input baseInput() {
    Input in;
    in.cameraWorld = Matrix4::compose(Vector3(0, 2, 10), Vector3(-0.2f, 0, 0), Vector3(1, 1, 1));
    in.cameraProjection = projection::perspective(60.0f, 4.0f / 3.0f, 0.5f, 200.0f);
    in.cameraNear = 0.5f;
    in.lightDirection = Vector3(0.3f, -1.0f, 0.2f);
    in.shadowFarDistance = 40.0f;
    in.shadowExtrusionDistance = 100.0f;
    in.receivers.add(Vector3(-50, -1, -50));
    in.receivers.add(Vector3(50, 0, 50));
    in.casters.add(Vector3(-3, 0, -3));
    in.casters.add(Vector3(3, 4, 3));
    return in;
}

bool insideUnitCube(const Vector3& p) {
    const float e = 1e-3f;
    return std::fabs(p.x) <= 1 + e && std::fabs(p.y) <= 1 + e && std::fabs(p.z) <= 1 + e;
}

// Two points on one light ray share x and y in the map; the one nearer the
// light has the smaller depth.
void expectAlongTheLight(const Input& in, const ShadowMapAlgorithm::Result& r) {
    const Matrix4 light = r.projection * r.view;
    const Vector3 a(1, 1, 1), b = a + in.lightDirection.normalized() * 2.0f;
    const Vector3 pa = light.transformPointProjective(a), pb = light.transformPointProjective(b);
    EXPECT_NEAR(pa.x, pb.x, 1e-4f);
    EXPECT_NEAR(pa.y, pb.y, 1e-4f);
    EXPECT_LT(pa.z, pb.z);
}

}  // namespace

TEST(ShadowMapAlgorithm, TheMapLooksAlongTheLightWithDepthGrowingAwayFromIt) {
    Input in = baseInput();
    ShadowMapAlgorithm::Result r;
    ASSERT_TRUE(ShadowMapAlgorithm::directional(in, r));
    EXPECT_TRUE(r.fitted);
    EXPECT_EQ(r.depthRange, 1.0f);
    expectAlongTheLight(in, r);
}

TEST(ShadowMapAlgorithm, WarpOnlyWhereTheLightCrossesTheView) {
    Input in = baseInput();
    in.perspectiveWarp = true;
    ShadowMapAlgorithm::Result r;
    ASSERT_TRUE(ShadowMapAlgorithm::directional(in, r));
    EXPECT_TRUE(r.warped);
    EXPECT_GT(r.depthRange, 1.0f);
    // Light rays stay parallel to the map's z under the warp.
    expectAlongTheLight(in, r);
    // Along the camera's own axis (|cos| above 0.92): never warped.
    in.lightDirection = in.cameraWorld.getColumn(2) * -1.0f + Vector3(0.05f, 0, 0);
    ASSERT_TRUE(ShadowMapAlgorithm::directional(in, r));
    EXPECT_FALSE(r.warped);
    EXPECT_EQ(r.depthRange, 1.0f);
}

TEST(ShadowMapAlgorithm, NoReceiversKeepsTheInitialLookAt) {
    Input in = baseInput();
    in.receivers = ShadowMapAlgorithm::Box();
    ShadowMapAlgorithm::Result r;
    ASSERT_TRUE(ShadowMapAlgorithm::directional(in, r));
    EXPECT_FALSE(r.fitted);
    Matrix4 expectedView;
    ASSERT_TRUE(ShadowMapAlgorithm::lookAt(in.cameraWorld.getTranslation(), in.lightDirection.normalized(),
                                           ShadowMapAlgorithm::lightUp(in.cameraWorld, in.lightDirection.normalized()),
                                           expectedView));
    EXPECT_EQ(r.view, expectedView);
    Matrix4 flip;
    flip[10] = -1.0f;
    EXPECT_EQ(r.projection, flip);
}

TEST(ShadowMapAlgorithm, EverythingTheMapMustHoldFitsOverRandomViewsAndLights) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int warped = 0;
    for (int round = 0; round < 1000; ++round) {
        Input in = baseInput();
        in.cameraWorld = Matrix4::compose(Vector3(unit(random) * 20, 1 + std::fabs(unit(random)) * 10, unit(random) * 20),
                                          Vector3(unit(random) * 0.7f, unit(random) * 3.14f, 0), Vector3(1, 1, 1));
        in.lightDirection = Vector3(unit(random), -0.2f - std::fabs(unit(random)), unit(random));
        in.perspectiveWarp = round % 2 == 0;
        in.shadowPerspectiveParameter = 0.5f + std::fabs(unit(random));
        in.casters = ShadowMapAlgorithm::Box();
        const Vector3 c(unit(random) * 15, 0, unit(random) * 15);
        in.casters.add(c - Vector3(1 + std::fabs(unit(random)) * 3, 0, 2));
        in.casters.add(c + Vector3(2, 1 + std::fabs(unit(random)) * 5, 1 + std::fabs(unit(random)) * 3));
        ShadowMapAlgorithm::Result r;
        ASSERT_TRUE(ShadowMapAlgorithm::directional(in, r)) << round;
        warped += r.warped;
        const Matrix4 light = r.projection * r.view;
        for (const Vector3& p : ShadowMapAlgorithm::focusPoints(in))
            ASSERT_TRUE(insideUnitCube(light.transformPointProjective(p))) << "round " << round;
    }
    EXPECT_GT(warped, 100);
}

TEST(ShadowMapAlgorithm, ACasterOutsideTheViewBetweenItAndTheLightLandsInTheMap) {
    Input in = baseInput();
    // A tall caster behind the camera, the light from behind it: the
    // caster is out of view but throws its shadow into it.
    in.lightDirection = Vector3(0, -0.5f, -1.0f);
    in.casters = ShadowMapAlgorithm::Box();
    in.casters.add(Vector3(-2, 0, 14));
    in.casters.add(Vector3(2, 12, 16));
    ShadowMapAlgorithm::Result r;
    ASSERT_TRUE(ShadowMapAlgorithm::directional(in, r));
    const Matrix4 light = r.projection * r.view;
    // The caster's top edge nearest the view lies in the map.
    EXPECT_TRUE(insideUnitCube(light.transformPointProjective(Vector3(0, 6, 14))));
}

TEST(ShadowMapAlgorithm, DegenerateInputsGiveFiniteMatricesOrNoMap) {
    Input flat = baseInput();
    // Receivers and casters as one flat sheet: a body of no height.
    flat.receivers = ShadowMapAlgorithm::Box();
    flat.receivers.add(Vector3(-5, 0, -5));
    flat.receivers.add(Vector3(5, 0, 5));
    flat.casters = flat.receivers;
    ShadowMapAlgorithm::Result r;
    EXPECT_TRUE(ShadowMapAlgorithm::directional(flat, r));
    for (float v : (r.projection * r.view).m) EXPECT_TRUE(std::isfinite(v));

    Input point = baseInput();  // everything merged into one point
    point.receivers = point.casters = ShadowMapAlgorithm::Box();
    point.receivers.add(Vector3(0, 0, 0));
    point.casters.add(Vector3(0, 0, 0));
    EXPECT_TRUE(ShadowMapAlgorithm::directional(point, r));
    for (float v : (r.projection * r.view).m) EXPECT_TRUE(std::isfinite(v));

    Input none = baseInput();
    none.lightDirection = Vector3();
    EXPECT_FALSE(ShadowMapAlgorithm::directional(none, r));
    none.lightDirection = Vector3(NAN, 1, 0);
    EXPECT_FALSE(ShadowMapAlgorithm::directional(none, r));

    const Matrix4 camera;
    EXPECT_TRUE(ShadowMapAlgorithm::spot(camera, Vector3(0, 5, 0), Vector3(0, -1, 0), 60.0f, 20.0f, r));
    EXPECT_EQ(r.depthRange, 20.0f);
    struct Spot {
        Vector3 direction;
        float cone, range;
    };
    for (const Spot& s : {Spot{{0, 0, 0}, 60, 20}, Spot{{0, -1, 0}, 0, 20}, Spot{{0, -1, 0}, 180, 20},
                          Spot{{0, -1, 0}, 60, 0.1f}, Spot{{0, -1, 0}, 60, NAN}})
        EXPECT_FALSE(ShadowMapAlgorithm::spot(camera, Vector3(0, 5, 0), s.direction, s.cone, s.range, r));
}

// A point light's face cameras put every direction where a cube map
// lookup reads it: the face of the direction's major axis, at the face
// coordinates of the cube map rule (s = (sc / |ma| + 1) / 2, t likewise),
// and nowhere else; ranges that leave no view give no camera.
TEST(ShadowMapAlgorithm, PointLightFacesMatchTheCubeMapLookup) {
    const Vector3 light(2.0f, -1.0f, 3.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (int i = 0; i < 500; ++i) {
        const Vector3 d(any(random), any(random), any(random));
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        const float top = std::max(ax, std::max(ay, az));
        const float second = std::max(std::min(ax, ay), std::min(std::max(ax, ay), az));
        if (top < 0.05f || second > 0.99f * top) continue;  // no seams between faces
        int face;
        float sc, tc, ma;
        if (ax >= ay && ax >= az) face = d.x > 0 ? 0 : 1, sc = d.x > 0 ? -d.z : d.z, tc = -d.y, ma = ax;
        else if (ay >= az) face = d.y > 0 ? 2 : 3, sc = d.x, tc = d.y > 0 ? d.z : -d.z, ma = ay;
        else face = d.z > 0 ? 4 : 5, sc = d.z > 0 ? d.x : -d.x, tc = -d.y, ma = az;
        const Vector3 point = light + d * 3.0f;
        for (int f = 0; f < 6; ++f) {
            ShadowMapAlgorithm::Result r;
            ASSERT_TRUE(ShadowMapAlgorithm::pointFace(light, f, 10.0f, r));
            EXPECT_FLOAT_EQ(r.depthRange, 10.0f);
            const Matrix4 m = r.projection * r.view;
            float c[4];
            for (int row = 0; row < 4; ++row)
                c[row] = m[row] * point.x + m[4 + row] * point.y + m[8 + row] * point.z + m[12 + row];
            const bool inside = c[3] > 0 && std::fabs(c[0]) < c[3] * 0.999f && std::fabs(c[1]) < c[3] * 0.999f;
            if (f != face) {
                EXPECT_FALSE(inside) << "direction " << d.x << " " << d.y << " " << d.z << " in face " << f;
                continue;
            }
            ASSERT_GT(c[3], 0.0f);
            EXPECT_NEAR(c[0] / c[3], sc / ma, 1e-4f) << "face " << f;
            EXPECT_NEAR(c[1] / c[3], tc / ma, 1e-4f) << "face " << f;
        }
    }
    ShadowMapAlgorithm::Result r;
    EXPECT_FALSE(ShadowMapAlgorithm::pointFace(light, 0, 0.1f, r));
    EXPECT_FALSE(ShadowMapAlgorithm::pointFace(light, 0, std::nanf(""), r));
    EXPECT_FALSE(ShadowMapAlgorithm::pointFace(light, 6, 10.0f, r));
    EXPECT_FALSE(ShadowMapAlgorithm::pointFace(Vector3(INFINITY, 0, 0), 0, 10.0f, r));
}
