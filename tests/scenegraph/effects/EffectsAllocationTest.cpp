// A steady frame of a busy particle system and of rain allocates nothing.
#include "support/CountingOperatorNew.h"

#include "base/util/RandomGenerator.h"
#include "scenegraph/effects/EffectsTestSupport.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/Precipitation.h"

#include <gtest/gtest.h>

namespace {

// Warms up a particle system with depth sort and tangents and a rain system with camera-velocity
// rotation, then counts heap allocations over 20 more frames.
TEST(EffectsAllocation, SteadyFramesAllocateNothing) {
    RandomGenerator::seed(4);
    auto emitter = effectstest::emitterShape(effectstest::unitSquare());
    ParticleSystemDesc d;
    d.emitterShape = emitter.get();
    d.maxCount = 5000;
    d.rate = 10.0f;
    d.lifespan = 300.0f;
    d.depthSort = true;
    d.buildTangents = true;
    d.tangentSpeed = 1.0f;
    d.gravity = Vector3(0, -9.8f, 0);
    d.spriteScaleXGain = 0.001f;
    RefPtr<ParticleSystem> particles(new ParticleSystem(d, nullptr));
    PrecipitationDesc r;
    r.maxNumDrops = 5000;
    r.rotateWithCameraVelocity = true;
    Precipitation rain(r, nullptr);
    Matrix4 camera;
    camera.setTranslation(Vector3(0, 2, 8));
    const Matrix4 shape;
    // 40 frames of 16 ms (640 ms) outrun the 300 ms life span, so deaths already balance the
    // 10-per-ms births when counting starts.
    for (int i = 0; i < 40; ++i) {
        particles->step(16.0f, shape, camera);
        rain.step(16.0f, shape, camera);
    }
    // Births and deaths every frame, about 10 x 300 alive.
    ASSERT_GT(particles->getNumParticles(), 2900);

    // The counter is zeroed before counting is turned on, so only the measured frames contribute.
    allocationcount::allocations = 0;
    allocationcount::counting = true;
    for (int i = 0; i < 20; ++i) {
        // The camera moves 0.5 each frame so the depth sort and the rain's rotation get new input
        // every frame.
        camera.setTranslation(Vector3(0.5f * i, 2, 8));
        particles->update(16.0f);
        particles->step(16.0f, shape, camera);
        rain.step(16.0f, shape, camera);
    }
    // Counting stops before the assertion, whose own work may allocate.
    allocationcount::counting = false;
    EXPECT_EQ(allocationcount::allocations.load(), 0);
}

}  // namespace
