/*
 * Tests of the Precipitation effect, run through its public calls. A description from rain() is
 * stepped with camera matrices, and the tests then check the drop array, the box bounds, the
 * generated vertex data and the draw calls recorded by a RecordingRenderDevice.
 * RandomGenerator::seed is called before any stepping, so drop placement repeats between runs.
 * expectAllInBox is the shared check that every active drop lies within getBoxMin and getBoxMax.
 * The last test covers descriptions that invalidAttribute must name as unusable.
 */
#include "base/util/RandomGenerator.h"
#include "render/device/RecordingRenderDevice.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/effects/Precipitation.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Default-constructed matrix, passed to step as both transforms by the tests that keep the camera
// still.
const Matrix4 kIdentity;

// Builds a camera transform that differs from a default matrix only by its translation, so step
// sees the camera moved to position.
Matrix4 cameraAt(const Vector3& position) {
    Matrix4 m;
    m.setTranslation(position);
    return m;
}

// Description shared by all tests: a box 20 wide and 10 high, every other field left at its
// default. With the camera at the origin this gives y from -5 to 5 and z from -15 to 5, as
// FillsTheBoxAndDropsLeaveOneByOne checks.
PrecipitationDesc rain(unsigned drops) {
    PrecipitationDesc d;
    d.name = "rain";
    d.maxNumDrops = drops;
    d.boundsWidth = 20.0f;
    d.boundsHeight = 10.0f;
    return d;
}

// Checks only the first getActiveDropCount entries of getDrops(), with inclusive bounds on all
// three axes, and prints the index and position of any drop outside.
void expectAllInBox(const Precipitation& p) {
    const Vector3& lo = p.getBoxMin();
    const Vector3& hi = p.getBoxMax();
    for (unsigned i = 0; i < p.getActiveDropCount(); ++i) {
        const Precipitation::Drop& d = p.getDrops()[i];
        EXPECT_TRUE(d.x >= lo.x && d.x <= hi.x && d.y >= lo.y && d.y <= hi.y && d.z >= lo.z && d.z <= hi.z)
            << i << ": " << d.x << " " << d.y << " " << d.z;
    }
}

TEST(PrecipitationTest, DropCountScale) {
    PrecipitationDesc d = rain(7);
    Precipitation p(d, nullptr);
    // Scale and expected count for maxNumDrops 7. A negative scale clamps to 0, 2 is capped at 7,
    // and 0.5 gives 3.5, which comes out as 3.
    const std::pair<float, unsigned> cases[] = {{-1.0f, 0u}, {2.0f, 7u}, {0.5f, 3u}, {0.0f, 0u}};
    for (const auto& [scale, count] : cases) {
        p.setDropCountScale(scale);
        EXPECT_EQ(p.getDropCount(), count) << scale;
    }
    // A NaN scale leaves the previous value of 0 in place. An infinite wind leaves the default
    // zero wind.
    p.setDropCountScale(0.0f / 0.0f);  // ignored
    EXPECT_EQ(p.getDropCount(), 0u);
    p.setWindVelocity(Vector3(1.0f / 0.0f, 0, 0));  // ignored
    EXPECT_EQ(p.getWindVelocity(), Vector3());
}

TEST(PrecipitationTest, FillsTheBoxAndDropsLeaveOneByOne) {
    RandomGenerator::seed(5);
    Precipitation p(rain(50), nullptr);
    // The first step fills the whole box at once, so all 50 drops are active after a single step.
    p.step(16.0f, kIdentity, kIdentity);
    EXPECT_EQ(p.getActiveDropCount(), 50u);
    // The box reaches further ahead (-z) than behind.
    EXPECT_FLOAT_EQ(p.getBoxMin().z, -10.0f - 5.0f);
    EXPECT_FLOAT_EQ(p.getBoxMax().z, 10.0f - 5.0f);
    EXPECT_FLOAT_EQ(p.getBoxMin().y, -5.0f);
    expectAllInBox(p);

    // At scale 0 the target count is zero, but drops must leave over several steps. The loop stops
    // at 200 frames or when none are left.
    p.setDropCountScale(0.0f);
    unsigned previous = p.getActiveDropCount();
    bool oneByOne = true;
    for (int frame = 0; frame < 200 && p.getActiveDropCount() > 0; ++frame) {
        p.step(16.0f, kIdentity, kIdentity);
        // Drops go only as they fall out of the bottom: never all at once.
        oneByOne = oneByOne && previous - p.getActiveDropCount() < 50;
        previous = p.getActiveDropCount();
        expectAllInBox(p);
    }
    EXPECT_TRUE(oneByOne);
    EXPECT_EQ(p.getActiveDropCount(), 0u);

    // Back at full scale, one step refills all 50 drops.
    p.setDropCountScale(1.0f);
    p.step(16.0f, kIdentity, kIdentity);
    EXPECT_EQ(p.getActiveDropCount(), 50u);
}

// After each camera jump (55 units, about a billion units, then a small move) all 100 drops must
// still be active and inside the box around the new camera position, after just one step.
TEST(PrecipitationTest, CameraJumpsWrapEveryDropInOneStep) {
    RandomGenerator::seed(9);
    PrecipitationDesc d = rain(100);
    d.windVelocity = Vector3(0.01f, 0, 0);
    Precipitation p(d, nullptr);
    p.step(16.0f, kIdentity, kIdentity);
    for (const Vector3& jump : {Vector3(55, 0, 0), Vector3(-1e9f, 3, 2e9f), Vector3(7, 0, -3)}) {
        p.step(16.0f, kIdentity, cameraAt(jump));
        EXPECT_EQ(p.getActiveDropCount(), 100u);
        expectAllInBox(p);
    }
}

TEST(PrecipitationTest, QuadsAtlasColumnsAndStreaks) {
    RecordingRenderDevice device;
    RandomGenerator::seed(2);
    PrecipitationDesc d = rain(30);
    // An atlas of 4 images gives each drop a quarter of the u range: index 2 spans 0.5 to 0.75.
    d.dropAtlasSize = 4;
    d.dropWidth = 0.2f;
    d.dropHeight = 2.0f;
    Precipitation p(d, &device);
    p.step(16.0f, kIdentity, kIdentity);
    ASSERT_EQ(p.getActiveDropCount(), 30u);
    bool sawIndexTwo = false;
    for (unsigned i = 0; i < 30; ++i) {
        const Precipitation::Drop& drop = p.getDrops()[i];
        // Each drop owns 6 vertices of 5 floats, position then u and v. The copy reads one drop's
        // block, starting at i times 6 times kVertexStride floats.
        float v[6][5];
        std::memcpy(v, p.getVertexData() + i * 6 * Precipitation::kVertexStride, sizeof(v));
        const float u0 = drop.atlasIndex * 0.25f, u1 = (drop.atlasIndex + 1) * 0.25f;
        // The corners form the triangles (0,1,2) and (3,4,5). Corner 0 is (u1, 1), corner 1 is
        // (u0, 1) and corner 5 is (u1, 0).
        const float expectedU[6] = {u1, u0, u0, u1, u0, u1};
        const float expectedV[6] = {1, 1, 0, 1, 0, 0};
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(v[k][3], expectedU[k]) << i << " " << k;
            EXPECT_FLOAT_EQ(v[k][4], expectedV[k]) << i << " " << k;
        }
        if (drop.atlasIndex == 2) {
            sawIndexTwo = true;
            EXPECT_FLOAT_EQ(v[0][3], 0.75f);
            EXPECT_FLOAT_EQ(v[1][3], 0.5f);
        }
        // Without wind the quads are upright streaks: their width is
        // horizontal, their length (dropHeight) points up at right angles.
        const Vector3 c0(v[0][0], v[0][1], v[0][2]), c1(v[1][0], v[1][1], v[1][2]), c3(v[5][0], v[5][1], v[5][2]);
        // across joins two corners with equal v, giving the width. along joins two corners with
        // equal u, giving the length. A positive along.y puts the v = 1 edge on top.
        const Vector3 across = c0 - c1, along = c0 - c3;
        EXPECT_NEAR(across.y, 0.0f, 1e-5f);
        EXPECT_NEAR(across.length(), 0.2f, 1e-4f);
        EXPECT_NEAR(along.length(), 2.0f, 1e-4f);
        EXPECT_NEAR(along.dot(across), 0.0f, 1e-4f);
        EXPECT_GT(along.y, 1.0f);
    }
    EXPECT_TRUE(sawIndexTwo);

    RenderStatistics stats;
    device.clearCalls();
    p.drawSubset(device, 0, stats);
    // 30 drops times 6 vertices is 180 vertices, or 60 triangles, all drawn in one call from one
    // vertex buffer.
    EXPECT_EQ(device.callsStartingWith("drawPrimitives"), std::vector<std::string>{"drawPrimitives 180 0 0"});
    EXPECT_EQ(stats.vertexBuffers, 1);
    EXPECT_EQ(stats.triangles, 60);
    EXPECT_EQ(stats.vertices, 180);
}

// Each case spoils one field of a valid description, and invalidAttribute must return exactly that
// field's name. A valid description returns null.
TEST(PrecipitationTest, DescriptionsThatCannotFallAreNamed) {
    struct Case {
        const char* attribute;
        void (*spoil)(PrecipitationDesc&);
    };
    const Case cases[] = {
        {"boundsWidth", [](PrecipitationDesc& d) { d.boundsWidth = 0.0f; }},
        {"boundsHeight", [](PrecipitationDesc& d) { d.boundsHeight = -1.0f; }},
        {"dropAtlasSize", [](PrecipitationDesc& d) { d.dropAtlasSize = 0; }},
        {"dropMinMass", [](PrecipitationDesc& d) { d.dropMinMass = 0.0f; }},
        {"dropMaxMass", [](PrecipitationDesc& d) { d.dropMaxMass = 1.0f / 0.0f; }},
        {"windVelocity", [](PrecipitationDesc& d) { d.windVelocity.y = 0.0f / 0.0f; }},
    };
    EXPECT_EQ(rain(1).invalidAttribute(), nullptr);
    for (const Case& c : cases) {
        PrecipitationDesc d = rain(10);
        c.spoil(d);
        // Asserting non-null first keeps EXPECT_STREQ from comparing against a null name.
        ASSERT_NE(d.invalidAttribute(), nullptr) << c.attribute;
        EXPECT_STREQ(d.invalidAttribute(), c.attribute);
    }
}

}  // namespace
