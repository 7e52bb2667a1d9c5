/*
 * Drives ParticleSystem through step with known descriptors and checks what it keeps and builds
 * against numbers worked by hand. Most tests start from still(), whose zero speed leaves each
 * particle where it was born, pass kIdentity as both shape and camera matrix, and seed
 * RandomGenerator where birth positions matter so runs repeat. Results are read back from the
 * particle list, the accumulator and the built vertex buffer, decoded with readSpriteVertex at six
 * vertices per sprite. Other tests go through the shape side: createCopy, NodeCloner::clone and
 * onTraversed from views built with ViewAt.
 */
#include "base/3d/Frustum.h"
#include "base/util/RandomGenerator.h"
#include "render/device/RecordingRenderDevice.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/NodeCloner.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/EffectsTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effectstest;

namespace {

// Passed as both the shape and the camera matrix wherever placement doesn't matter.
const Matrix4 kIdentity;

// A system on the unit square: no speed, so particles stay where born.
ParticleSystemDesc still(Shape* emitter) {
    // All other fields keep their defaults; the tests rely on the default rate of 0.1 per ms, so
    // 16 ms gives one birth and 100 ms gives ten.
    ParticleSystemDesc d;
    d.name = "test";
    d.speed = 0.0f;
    d.emitterShape = emitter;
    return d;
}

// A bare visibility view for onTraversed: it takes every object mask, places the camera at
// frame.cameraWorld's translation and collects no shapes or lights, so tests steer a traversal
// only through frame.
class ViewAt : public IVisibilityView {
public:
    uint32_t getObjectMask() const override { return ~0u; }
    const CullingBody& getCullingBody() const override { return frustum; }
    Vector3 getCameraPosition() const override { return frame.cameraWorld.getTranslation(); }
    const IVisibilityView* getParentView() const override { return nullptr; }
    bool measuresFromParent() const override { return false; }
    void addShape(Shape&, const Matrix4&, float) override {}
    void addLight(LightSource&, const Matrix4&, float) override {}
    RenderStatistics& getStatistics() override { return stats; }
    const ViewFrameInfo& getFrameInfo() const override { return frame; }
    ViewFrameInfo frame;
    RenderStatistics stats;
    Frustum frustum;
};

TEST(ParticleSystemTest, AccumulatorBirthsDeathsAndTheCap) {
    RandomGenerator::seed(1);
    auto emitter = emitterShape(unitSquare());
    // 0.1 per ms over 16 ms: one birth, 0.6 kept.
    {
        RefPtr<ParticleSystem> s(new ParticleSystem(still(emitter.get()), nullptr));
        s->step(16.0f, kIdentity, kIdentity);
        EXPECT_EQ(s->getNumParticles(), 1);
        EXPECT_NEAR(s->getAccumulator(), 0.6f, 1e-5f);
    }
    // A full pool keeps the accumulator growing; the births after deaths
    // are capped by the room, and the rest by maxCount x rate x lifespan.
    {
        ParticleSystemDesc d = still(emitter.get());
        d.maxCount = 1;
        d.rate = 1.0f;
        d.lifespan = 20.0f;
        RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
        // 16 ms at 1 per ms accumulates 16; one birth fills the only slot and 15 are left.
        s->step(16.0f, kIdentity, kIdentity);
        EXPECT_EQ(s->getNumParticles(), 1);
        EXPECT_FLOAT_EQ(s->getAccumulator(), 15.0f);
        s->step(16.0f, kIdentity, kIdentity);  // age 16: full
        // No room, so all 16 new are kept: 15 + 16 = 31.
        EXPECT_FLOAT_EQ(s->getAccumulator(), 31.0f);
        s->step(16.0f, kIdentity, kIdentity);  // age 32: dies, one born, 46 capped to 20
        EXPECT_EQ(s->getNumParticles(), 1);
        // The cap is maxCount x rate x lifespan = 1 x 1 x 20.
        EXPECT_FLOAT_EQ(s->getAccumulator(), 20.0f);
        // The new particle is stamped with the system time after the third step, 3 x 16 = 48.
        EXPECT_FLOAT_EQ(s->getParticles()[0].birthTime, 48.0f);
    }
    // Age equal to the life span lives one frame more.
    {
        ParticleSystemDesc d = still(emitter.get());
        d.rate = 1.0f / 16.0f;
        d.lifespan = 32.0f;
        RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
        // 1/16 per ms over 16 ms makes exactly one birth; with emitting off afterwards the count
        // follows that particle alone.
        s->step(16.0f, kIdentity, kIdentity);
        s->setEmitting(false);
        s->step(16.0f, kIdentity, kIdentity);
        s->step(16.0f, kIdentity, kIdentity);  // age 32
        EXPECT_EQ(s->getNumParticles(), 1);
        s->step(16.0f, kIdentity, kIdentity);
        // At age 48 it is beyond the 32 ms span and removed.
        EXPECT_EQ(s->getNumParticles(), 0);
    }
}

TEST(ParticleSystemTest, FadeRampsAndOpacityLimits) {
    auto emitter = emitterShape(unitSquare());
    struct Case {
        float blendFactor, blendIn, blendOut, lifespan;
        bool infinite;
        std::vector<std::pair<float, int>> ageAlpha;
    };
    // Full alpha is blendFactor x 255, 89.25 for 0.35; half of it, 100 ms into a 200 ms ramp, is
    // expected as 44.
    const Case cases[] = {
        // Full 0.35 x 255 = 89 from 200 to 800 ms, linear on either side.
        {0.35f, 0.2f, 0.8f, 1000.0f, false, {{100, 44}, {200, 89}, {500, 89}, {800, 89}, {900, 44}, {1000, 0}}},
        // No fade-in time: full at once; no fade-out span: nothing after.
        {0.35f, 0.0f, 1.0f, 1000.0f, false, {{0, 89}, {500, 89}, {1000, 89}}},
        // A life span of 0 makes both spans 0, never NaN.
        {0.35f, 0.2f, 0.8f, 0.0f, true, {{0, 89}, {100, 0}}},
        // Beyond 1 and beyond the life span: clamped, not wrapped.
        {2.0f, 0.2f, 0.8f, 1000.0f, true, {{500, 255}, {3000, 0}}},
    };
    for (const Case& c : cases) {
        ParticleSystemDesc d = still(emitter.get());
        d.blendFactor = c.blendFactor;
        d.blendInFactor = c.blendIn;
        d.blendOutFactor = c.blendOut;
        d.lifespan = c.lifespan;
        // An infinite life span keeps the particle alive past lifespan, so it is still built and
        // its alpha readable at every age.
        d.lifespanInfinite = c.infinite;
        d.rate = 1.0f;
        RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
        s->step(1.0f, kIdentity, kIdentity);  // one birth at time 1
        s->setEmitting(false);
        float age = 0.0f;
        for (const auto& [target, alpha] : c.ageAlpha) {
            // The particle was born at system time 1, so once the later steps add up to target its
            // age is target.
            s->step(target - age, kIdentity, kIdentity);
            age = target;
            ASSERT_EQ(s->getBuiltParticleCount(), 1) << c.lifespan << " age " << age;
            // All six vertices of the sprite carry the same alpha.
            for (int v = 0; v < 6; ++v)
                EXPECT_EQ(readSpriteVertex(s->getVertexData(), s->getVertexStride(), v).color[3], alpha)
                    << "factor " << c.blendFactor << " in " << c.blendIn << " age " << age;
        }
    }
}

TEST(ParticleSystemTest, TimeScaleZeroFreezesAllButAir) {
    RandomGenerator::seed(7);
    auto emitter = emitterShape(unitSquare());
    ParticleSystemDesc d = still(emitter.get());
    d.speed = 0.01f;
    d.gravity = Vector3(0, -10, 0);
    d.air = Vector3(1, 0, 0);  // 10^-6 per step
    // A width gain, so that any width growth while frozen would show below.
    d.spriteScaleXGain = 0.1f;
    RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
    // 50 ms at the default 0.1 per ms gives five births.
    s->step(50.0f, kIdentity, kIdentity);
    const std::vector<Particle> before = s->getParticles();
    ASSERT_EQ(before.size(), 5u);
    s->setTimeScale(0.0f);
    for (int i = 0; i < 3; ++i) s->step(16.0f, kIdentity, kIdentity);
    // A time scale of 0 stops the system clock, so three 16 ms steps leave it at 50.
    EXPECT_FLOAT_EQ(s->getSystemTime(), 50.0f);
    ASSERT_EQ(s->getNumParticles(), 5);
    for (size_t i = 0; i < before.size(); ++i) {
        const Particle& p = s->getParticles()[i];
        EXPECT_EQ(p.position, before[i].position);
        EXPECT_EQ(p.width, before[i].width);
        // Air still acts: it is stored scaled by 1e-6, as the summary test shows, so three steps
        // add 3e-6 to velocity x while gravity, frozen with the clock, leaves y unchanged.
        EXPECT_NEAR(p.velocity.x - before[i].velocity.x, 3e-6f, 1e-9f);
        EXPECT_EQ(p.velocity.y, before[i].velocity.y);
    }
}

TEST(ParticleSystemTest, EmitterRemovalAndReplacement) {
    auto emitter = emitterShape(unitSquare());
    RefPtr<ParticleSystem> s(new ParticleSystem(still(emitter.get()), nullptr));
    EXPECT_EQ(s->getEmitterShape(), emitter.get());
    s->step(100.0f, kIdentity, kIdentity);
    EXPECT_EQ(s->getNumParticles(), 10);
    LogCapture log;
    // Destroying the shape reaches the system through the delete listener it put on the emitter;
    // it logs once and drops the pointer.
    emitter.reset();
    EXPECT_EQ(log.text(), "Warning: Emitter has been removed from particle system\n");
    EXPECT_EQ(s->getEmitterShape(), nullptr);
    // Live particles go on; nothing new is born.
    s->step(100.0f, kIdentity, kIdentity);
    EXPECT_EQ(s->getNumParticles(), 10);
    // 1000 ms more outlives the default life span of all ten.
    s->step(1000.0f, kIdentity, kIdentity);
    EXPECT_EQ(s->getNumParticles(), 0);

    // Fewer than three indices, or no area: no births either.
    auto line = emitterShape({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // The three collinear corners make one triangle of zero area.
    s->setEmitterShape(line.get());
    s->step(100.0f, kIdentity, kIdentity);
    EXPECT_EQ(s->getNumParticles(), 0);
    // A system gone first leaves no listener on its emitter.
    s.reset();
    // Destroying the system first takes its listener off the line, so the line's later destruction
    // reaches no system.
    EXPECT_TRUE(line->getDeleteListeners().empty());
}

TEST(ParticleSystemTest, BirthsShareTrianglesByAreaAndLieInside) {
    RandomGenerator::seed(12345);
    // Three separate triangles of areas 1, 2 and 7 at x = 0, 10 and 20.
    const std::vector<Vector3> corners = {{0, 0, 0},  {0, 0, 1},  {2, 0, 0},  {10, 0, 0}, {10, 0, 2},
                                          {12, 0, 0}, {20, 0, 0}, {20, 0, 2}, {27, 0, 0}};
    // Half of legs 1 x 2, 2 x 2 and 2 x 7 gives areas 1, 2 and 7 of a total 10, hence the expected
    // shares 0.1, 0.2 and 0.7.
    auto emitter = emitterShape(corners);
    ParticleSystemDesc d = still(emitter.get());
    d.maxCount = 100000;
    d.rate = 1000.0f;
    RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
    // 1000 per ms over 100 ms is exactly maxCount, 100000 births.
    s->step(100.0f, kIdentity, kIdentity);
    ASSERT_EQ(s->getNumParticles(), 100000);
    int counts[3] = {};
    for (const Particle& p : s->getParticles()) {
        const Vector3& q = p.position;
        // The triangles span x 0 to 2, 10 to 12 and 20 to 27, so 5 and 15 tell them apart.
        const int t = q.x < 5 ? 0 : (q.x < 15 ? 1 : 2);
        ++counts[t];
        const float x0 = t * 10.0f;
        // Leg lengths along x and z of each right triangle.
        const float xs[3] = {2.0f, 2.0f, 7.0f}, zs[3] = {1.0f, 2.0f, 2.0f};
        // Inside: x - x0 >= 0, z >= 0, (x - x0) / xs + z / zs <= 1.
        EXPECT_GE(q.x - x0, -1e-4f);
        EXPECT_GE(q.z, -1e-4f);
        EXPECT_LE((q.x - x0) / xs[t] + q.z / zs[t], 1.0f + 1e-4f);
        EXPECT_NEAR(q.y, 0.0f, 1e-5f);
    }
    // With 100000 samples each share is expected within 0.01 of its area fraction.
    EXPECT_NEAR(counts[0] / 100000.0, 0.1, 0.01);
    EXPECT_NEAR(counts[1] / 100000.0, 0.2, 0.01);
    EXPECT_NEAR(counts[2] / 100000.0, 0.7, 0.01);
}

TEST(ParticleSystemTest, SixVerticesOfOneSprite) {
    RecordingRenderDevice device;
    // still(nullptr) leaves the emitter empty; it is set to the point triangle below, before
    // construction.
    ParticleSystemDesc d = still(nullptr);
    d.buildTangents = true;
    d.spriteScaleX = 2.0f;
    d.spriteScaleY = 4.0f;
    d.rate = 1.0f;
    d.blendInFactor = 0.0f;
    // No fade-in and a factor of 1 give alpha 255 from birth.
    d.blendFactor = 1.0f;
    // One triangle at (1, 2, 3): every birth is there.
    auto point = emitterShape({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    d.emitterShape = point.get();
    RefPtr<ParticleSystem> s(new ParticleSystem(d, &device));
    // The area is 0: nothing is born until the emitter has a surface.
    s->step(1.0f, kIdentity, kIdentity);
    EXPECT_EQ(s->getNumParticles(), 0);
    // Legs of about 1e-4 give an area above 0, so the 1 ms step at rate 1 makes one birth next to
    // (1, 2, 3).
    auto tiny = emitterShape({{1, 2, 3}, {1, 2, 3.0001f}, {1.0001f, 2, 3}});
    s->setEmitterShape(tiny.get());
    s->step(1.0f, kIdentity, kIdentity);
    ASSERT_EQ(s->getNumParticles(), 1);
    // The birth point is random inside the triangle, so the expected corners are built around it.
    const Vector3 p = s->getParticles()[0].position;

    // k is 1 / sqrt(3), the length that makes (±1, ±1, 1) a unit normal tilted out toward its
    // corner.
    const float k = 0.57735026f;
    // spriteScaleX 2 and spriteScaleY 4 give half extents 1 and 2 in the x-y plane under the
    // identity camera; corner 0 is upper right and the order runs anticlockwise.
    const Vector3 corner[4] = {p + Vector3(1, 2, 0), p + Vector3(-1, 2, 0), p + Vector3(-1, -2, 0),
                               p + Vector3(1, -2, 0)};
    const Vector3 normal[4] = {Vector3(1, 1, 1) * k, Vector3(-1, 1, 1) * k, Vector3(-1, -1, 1) * k,
                               Vector3(1, -1, 1) * k};
    const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    // The tangent is the right axis with the corner normal taken out.
    const float s6 = 1.0f / std::sqrt(6.0f);
    // For corner 0, n = (1, 1, 1) / sqrt(3) and (1, 0, 0) - n.x n = (2, -1, -1) / 3, which
    // normalises to (2, -1, -1) / sqrt(6).
    const Vector3 tangent[4] = {Vector3(2, -1, -1) * s6, Vector3(2, 1, 1) * s6, Vector3(2, -1, 1) * s6,
                                Vector3(2, 1, -1) * s6};
    // Two triangles sharing corners 1 and 3, the upper-left to lower-right diagonal.
    const int order[6] = {0, 1, 3, 1, 2, 3};
    // 52 bytes is 12 + 12 + 4 + 8 + 16 with the tangent.
    ASSERT_EQ(s->getVertexStride(), 52);
    for (int v = 0; v < 6; ++v) {
        const SpriteVertex x = readSpriteVertex(s->getVertexData(), 52, v);
        const int c = order[v];
        EXPECT_LT((x.position - corner[c]).length(), 1e-5f) << v;
        EXPECT_LT((x.normal - normal[c]).length(), 1e-6f) << v;
        EXPECT_EQ(x.uv[0], uv[c][0]) << v;
        EXPECT_EQ(x.uv[1], uv[c][1]) << v;
        EXPECT_EQ(x.color[0], 255);
        EXPECT_EQ(x.color[3], 255);
        EXPECT_LT((Vector3(x.tangent[0], x.tangent[1], x.tangent[2]) - tangent[c]).length(), 1e-5f) << v;
        EXPECT_EQ(x.tangent[3], 1.0f) << v;
    }

    // One buffer and one draw of six vertices.
    device.clearCalls();
    RenderStatistics stats;
    s->drawSubset(device, 0, stats);
    EXPECT_EQ(device.callsStartingWith("drawPrimitives"), std::vector<std::string>{"drawPrimitives 6 0 0"});
    EXPECT_EQ(stats.vertexBuffers, 1);
    EXPECT_EQ(stats.triangles, 2);
    EXPECT_EQ(stats.vertices, 6);
}

TEST(ParticleSystemTest, DepthSortDrawsTheFarthestFirst) {
    RandomGenerator::seed(3);
    auto emitter = emitterShape({{0, 0, -50}, {0, 0, 50}, {1, 0, 0}});
    ParticleSystemDesc d = still(emitter.get());
    d.depthSort = true;
    d.rate = 1.0f;
    RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
    // The emitter spans z -50 to 50, and 1 per ms over 200 ms gives 200 sprites.
    s->step(200.0f, kIdentity, kIdentity);
    ASSERT_EQ(s->getBuiltParticleCount(), 200);
    // The camera looks along -z: the farthest sprite has the smallest z.
    float previous = -1e9f;
    for (int i = 0; i < 200; ++i) {
        // Vertex i x 6 starts sprite i, and every corner of a sprite keeps the particle's z, so
        // that z orders the sprites.
        const float z = readSpriteVertex(s->getVertexData(), s->getVertexStride(), i * 6).position.z;
        EXPECT_GE(z, previous) << i;
        previous = z;
    }
}

TEST(ParticleSystemTest, SummaryTextAndCopies) {
    auto emitter = emitterShape(unitSquare());
    ParticleSystemDesc d = still(emitter.get());
    d.maxCount = 20;
    d.rate = 0.25f;
    d.lifespan = 1500.0f;
    d.depthSort = true;
    d.speed = 0.002f;
    d.normalSpeed = 2.0f;
    d.tangentSpeed = 0.5f;
    d.gravity = Vector3(0, -9.81f, 0);
    d.air = Vector3(1, 2, 0.5f);
    d.blendInFactor = 0.1f;
    d.blendOutFactor = 0.6f;
    RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
    // Air is printed as stored, 1e-6 times the given value, while speeds and gravity print as
    // given.
    EXPECT_EQ(s->getSummary(),
              "Particles: 0/20 Rate: 0.25 (particles/ms) LifeSpan: 1500 ms Z-Sort: true\n"
              "Speed: 0.002 NormalSpeed: 2 TangentSpeed: 0.5 Gravity: 0 -9.81 0 Air: 1e-06 2e-06 5e-07\n");
    d.lifespanInfinite = true;
    d.depthSort = false;
    RefPtr<ParticleSystem> infinite(new ParticleSystem(d, nullptr));
    EXPECT_NE(infinite->getSummary().find("LifeSpan: Infinite Z-Sort: false\n"), std::string::npos);

    // A copy of a shape showing the system shows a new system made from the
    // same parameters, starting empty.
    s->step(100.0f, kIdentity, kIdentity);
    Shape shape("fountain");
    shape.setGeometry(s.get());
    // createCopy builds a fresh system from the same descriptor rather than sharing s.
    std::unique_ptr<Shape> copy(static_cast<Shape*>(shape.createCopy()));
    ParticleSystem* copied = asParticleSystem(copy->getGeometry());
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, s.get());
    EXPECT_EQ(copied->getNumParticles(), 0);
    const ParticleSystemDesc back = copied->getDesc();
    // getDesc gives air back in the given units, undoing the 1e-6 scale.
    EXPECT_NEAR(back.air.x, 1.0f, 1e-6f);
    EXPECT_NEAR(back.air.y, 2.0f, 1e-6f);
    EXPECT_NEAR(back.air.z, 0.5f, 1e-6f);
    EXPECT_NEAR(back.blendInFactor, 0.1f, 1e-6f);
    EXPECT_NEAR(back.blendOutFactor, 0.6f, 1e-6f);
    EXPECT_EQ(back.maxCount, 20u);
    // A plain shape copy keeps pointing at the original emitter.
    EXPECT_EQ(back.emitterShape, emitter.get());
    // After 100 ms at 0.25 per ms s is capped at 20, so its text begins 'Particles: 20/20';
    // replacing the two characters from index 11 with 0 gives the empty copy's text.
    EXPECT_EQ(copied->getSummary(), s->getSummary().replace(11, 2, "0"));
    // Showing shapes register the system for the renderer's walk.
    EXPECT_EQ(copy->getTraversalListeners().size(), 1u);
}

TEST(ParticleSystemTest, ClonesEmitFromTheirOwnEmitterCopy) {
    auto shape = std::make_unique<Shape>("fountain");
    // The emitter is a child of the fountain, so the clone gets its own copy of it.
    Shape* emitter = emitterShape(unitSquare()).release();
    shape->addChild(emitter);
    RefPtr<ParticleSystem> s(new ParticleSystem(still(emitter), nullptr));
    shape->setGeometry(s.get());
    std::unique_ptr<RawTransformGroup> copy(NodeCloner::clone(*shape, false, false, nullptr));
    ASSERT_NE(copy, nullptr);
    ParticleSystem* copied = asParticleSystem(asShape(copy.get())->getGeometry());
    ASSERT_TRUE(copied && copied != s.get());
    ASSERT_EQ(copy->getNumChildren(), 1);
    // The cloned system is rebound to the cloned child, not the original emitter.
    EXPECT_EQ(copied->getEmitterShape(), copy->getChildren()[0]);
    EXPECT_EQ(s->getEmitterShape(), emitter);
}

TEST(ParticleSystemTest, OneStepPerFrameHoweverManyViews) {
    auto emitter = emitterShape(unitSquare());
    RefPtr<ParticleSystem> s(new ParticleSystem(still(emitter.get()), nullptr));
    Shape shape("fountain");
    shape.setGeometry(s.get());
    ViewAt main, mirror;
    // Both views report frame 1, as two views of one frame would.
    main.frame.frameNumber = mirror.frame.frameNumber = 1;
    main.frame.frameTimeMs = mirror.frame.frameTimeMs = 100.0f;
    DebugLineList lines;
    main.frame.debugLines = &lines;
    s->onTraversed(shape, main);
    // The second view of frame 1 doesn't step again; otherwise the time would read 200.
    s->onTraversed(shape, mirror);
    EXPECT_FLOAT_EQ(s->getSystemTime(), 100.0f);
    EXPECT_EQ(s->getNumParticles(), 10);
    // Debug view: the two emitter triangles and the bounds.
    EXPECT_GT(lines.getLineCount(), 6u);
    main.frame.frameNumber = 2;
    // A new frame number steps by the frame time again.
    s->onTraversed(shape, main);
    EXPECT_FLOAT_EQ(s->getSystemTime(), 200.0f);
}

TEST(ParticleSystemTest, BadParametersAreClampedWithAWarning) {
    LogCapture log;
    ParticleSystemDesc d;
    d.name = "bad";
    d.rate = -1.0f;
    d.lifespan = -5.0f;
    d.spriteScaleX = -1.0f;
    d.maxCount = 5000000;
    RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
    EXPECT_TRUE(log.contains("Warning: ParticleSystem 'bad': rate -1 is not a non-negative number; 0 is used\n"));
    EXPECT_TRUE(log.contains("Warning: ParticleSystem 'bad': lifespan -5"));
    EXPECT_TRUE(log.contains("Warning: ParticleSystem 'bad': spriteScaleX -1"));
    EXPECT_TRUE(log.contains("Warning: ParticleSystem 'bad': maxCount 5000000 is clamped to 1000000\n"));
    EXPECT_EQ(s->getMaxCount(), 1000000u);
    s->step(16.0f, kIdentity, kIdentity);
    // With the rate forced to 0, a step adds nothing to the accumulator.
    EXPECT_EQ(s->getAccumulator(), 0.0f);
}

TEST(ParticleSystemTest, ThirtyTwoBitEmitterMeshesAreRefused) {
    // 65539 vertices are more than 16-bit indices can address (65536 values); the first triangle
    // has area 0.5, so only the index width can stop births.
    std::vector<Vector3> corners(65537 + 2, Vector3(0, 0, 0));
    corners[1] = Vector3(1, 0, 0);
    corners[2] = Vector3(0, 0, 1);
    auto big = emitterShape(corners);
    LogCapture log;
    ParticleSystemDesc d = still(big.get());
    d.name = "huge";
    RefPtr<ParticleSystem> s(new ParticleSystem(d, nullptr));
    EXPECT_TRUE(log.contains("Error: ParticleSystem does not support 32bit emitter meshes 'huge'\n"));
    // A refused mesh leaves the area table empty, which blocks births as with no emitter.
    EXPECT_TRUE(s->getAreaTable().empty());
    s->step(100.0f, kIdentity, kIdentity);
    EXPECT_EQ(s->getNumParticles(), 0);
}

}  // namespace
