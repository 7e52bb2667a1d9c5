// The physics scene on its own: motion against closed forms, materials,
// masks, queries, triggers, contacts, joints and collision geometry.
#include "physics/IPhysicsScene.h"
#include "physics/MassProperties.h"
#include "physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace physicstest;

namespace {

// Used as the expected acceleration in closed forms, and passed to makeScene where a test sets
// gravity itself.
const Vector3 kGravity(0.0f, -9.81f, 0.0f);

// A static slab whose top face is at y = 0.
BodyId addGround(IPhysicsScene& scene, int nodeId = 1, const PhysicsMaterial& material = PhysicsMaterial()) {
    // boxShape takes half extents: a half height of 0.5 centred at y = −0.5 spans −1 to 0, and the
    // half widths of 50 make the slab 100 × 100. nodeId is passed to both boxShape and body.
    ShapeDesc slab = boxShape(Vector3(50.0f, 0.5f, 50.0f), nodeId);
    slab.material = material;
    return scene.createBody(body(BodyKind::Static, at(Vector3(0, -0.5f, 0)), slab, nodeId));
}

// With s = v t + g t²/2 at t = 1.5 s, the drop is 0.5 × −9.81 × 2.25 = −11.04 m and the speed is g
// t = −14.7 m/s. The throw at (10, 10) goes 15 across and 15 − 11.04 = 3.96 up. Vertical errors
// may be 1% of the drop, horizontal 1% of the 15 m.
TEST(PhysicsScene, FreeFallAndProjectileFollowTheClosedForm) {
    auto scene = makeScene();
    const Vector3 start(0, 100, 0), launch(10, 10, 0);
    const BodyId falling = scene->createBody(body(BodyKind::Dynamic, at(start), sphereShape(0.1f)));
    const BodyId thrown = scene->createBody(body(BodyKind::Dynamic, at(start + Vector3(5, 0, 0)), sphereShape(0.1f)));
    scene->setLinearVelocity(thrown, launch);
    const float t = 1.5f;
    run(*scene, t);
    const Vector3 fall = position(*scene, falling) - start;
    EXPECT_NEAR(fall.y, 0.5f * kGravity.y * t * t, 0.01f * 0.5f * 9.81f * t * t);
    const Vector3 flight = position(*scene, thrown) - (start + Vector3(5, 0, 0));
    const Vector3 expected = launch * t + kGravity * (0.5f * t * t);
    EXPECT_NEAR(flight.x, expected.x, 0.01f * std::fabs(expected.x));
    EXPECT_NEAR(flight.y, expected.y, 0.01f * 0.5f * 9.81f * t * t);
    // A pose and a velocity read together belong to one instant.
    EXPECT_NEAR(scene->getLinearVelocity(falling).y, kGravity.y * t, 0.01f * 9.81f * t);
}

TEST(PhysicsScene, APendulumSwingsWithItsPeriod) {
    auto scene = makeScene(kGravity, 1.0f / 240.0f);
    const float length = 1.0f, radius = 0.05f, angle = 0.1f;
    const Vector3 pivot(0, 2, 0);
    BodyDesc bob = body(BodyKind::Dynamic, at(pivot + Vector3(length * std::sin(angle), -length * std::cos(angle), 0)),
                        sphereShape(radius));
    bob.solverIterations = 20;
    const BodyId ball = scene->createBody(bob);
    JointDesc joint;
    joint.body[1] = ball;
    // Both frames sit at the pivot and only the translations are set locked, so the bob swings
    // about it.
    joint.frame[0] = joint.frame[1] = at(pivot);
    for (JointAxis& axis : joint.translation) axis.motion = JointAxis::Motion::Locked;
    ASSERT_NE(scene->createJoint(joint), 0u);
    // Times the bob passes below the pivot moving towards -x.
    std::vector<float> crossings;
    // previous starts positive because the bob is released at +x.
    float previous = position(*scene, ball).x, time = 0.0f;
    for (int i = 0; i < 60 * 12; ++i) {
        scene->step(1.0f / 60.0f);
        time += 1.0f / 60.0f;
        const float x = position(*scene, ball).x;
        // x / (x − previous) is the part of the step spent past zero. For example, previous 0.02
        // and x −0.01 put the crossing a third of a step before time.
        if (previous > 0.0f && x <= 0.0f) crossings.push_back(time - (1.0f / 60.0f) * x / (x - previous));
        previous = x;
    }
    ASSERT_GE(crossings.size(), 4u);
    // Only crossings towards −x are kept, one per period, so n crossings span n − 1 periods.
    const float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
    const float expected = 2.0f * kPi * std::sqrt((length * length + 0.4f * radius * radius) / (9.81f * length)) *
                           (1.0f + angle * angle / 16.0f);
    EXPECT_NEAR(period, expected, 0.02f * expected);
}

TEST(PhysicsScene, ABoxHoldsOnASlopeBelowItsFrictionAngleAndSlidesAbove) {
    // Friction 0.5 on both: the friction angle is atan(0.5), 26.6 degrees.
    for (const float degrees : {20.0f, 35.0f}) {
        auto scene = makeScene();
        const float theta = degrees * kPi / 180.0f;
        const Vector3 tilt(0, 0, theta);
        ShapeDesc slope = boxShape(Vector3(6, 0.5f, 6));
        scene->createBody(body(BodyKind::Static, at(Vector3(), tilt), slope));
        const Vector3 normal(-std::sin(theta), std::cos(theta), 0);
        // The slope's half thickness of 0.5 plus the box's half size of 0.5 puts the box 1 along
        // the normal; the extra 0.001 starts it just clear.
        const Vector3 start = normal * 1.001f;
        const BodyId box = scene->createBody(body(BodyKind::Dynamic, at(start, tilt), boxShape(Vector3(0.5f, 0.5f, 0.5f))));
        run(*scene, 1.5f);
        const float moved = (position(*scene, box) - start).length();
        // 26 separates the two cases, which lie either side of the 26.6 degree friction angle.
        if (degrees < 26.0f) {
            EXPECT_LT(moved, 0.02f) << degrees;
        } else {
            // a = g (sin - mu cos): 1.61 m/s^2, 1.8 m in 1.5 s.
            const float expected = 0.5f * 9.81f * (std::sin(theta) - 0.5f * std::cos(theta)) * 1.5f * 1.5f;
            EXPECT_NEAR(moved, expected, 0.2f * expected) << degrees;
        }
    }
}

// addForce with true acts as an impulse: 16 / 8 = 2 m/s at once. With false, 8 N over 60 steps of
// 1/60 s gives 8 × 1 / 8 = 1 m/s along z. Gravity is zero and the push acts at the box's own
// position, so x stays at 2 and no spin appears.
TEST(PhysicsScene, AnImpulseChangesVelocityByJOverMAndAForceByFtOverM) {
    auto scene = makeScene(Vector3());
    // Volume 8 at density 1: mass 8.
    const BodyId box = scene->createBody(body(BodyKind::Dynamic, at(Vector3()), boxShape(Vector3(1, 1, 1))));
    ASSERT_FLOAT_EQ(scene->getMass(box), 8.0f);
    scene->addForce(box, Vector3(16, 0, 0), position(*scene, box), true);
    scene->step(1.0f / 60.0f);
    EXPECT_NEAR(scene->getLinearVelocity(box).x, 2.0f, 1e-4f);
    for (int i = 0; i < 60; ++i) {
        scene->addForce(box, Vector3(0, 0, 8), position(*scene, box), false);
        scene->step(1.0f / 60.0f);
    }
    EXPECT_NEAR(scene->getLinearVelocity(box).z, 1.0f, 1e-3f);
    EXPECT_NEAR(scene->getLinearVelocity(box).x, 2.0f, 1e-4f);
    EXPECT_NEAR(scene->getAngularVelocity(box).length(), 0.0f, 1e-5f);
}

// Rebound speed scales by 0.6, so height scales by 0.36: 0.72 m from a 2 m drop, within 12%. The
// loop tracks the ball's lowest point until its velocity first turns upward. It then records the
// height while the ball still rises, and stops at the first step where it neither rises nor goes
// higher.
TEST(PhysicsScene, ABallBouncesToRestitutionSquaredTimesItsHeight) {
    auto scene = makeScene();
    PhysicsMaterial bouncy;
    bouncy.restitution = 0.6f;
    addGround(*scene, 1, bouncy);
    ShapeDesc ball = sphereShape(0.25f);
    ball.material = bouncy;
    const float drop = 2.0f;
    const BodyId id = scene->createBody(body(BodyKind::Dynamic, at(Vector3(0, drop + 0.25f, 0)), ball));
    float lowest = 1e9f, apex = 0.0f;
    bool bounced = false;
    for (int i = 0; i < 240; ++i) {
        scene->step(1.0f / 60.0f);
        const float y = position(*scene, id).y - 0.25f;
        if (!bounced) {
            lowest = std::min(lowest, y);
            bounced = scene->getLinearVelocity(id).y > 0.0f;
        } else if (scene->getLinearVelocity(id).y > 0.0f || y > apex) {
            apex = std::max(apex, y);
        } else {
            break;
        }
    }
    EXPECT_NEAR(apex, 0.36f * drop, 0.12f * 0.36f * drop);
}

// Half extents (1, 0.5, 0.25) make 2 × 1 × 0.5 = 1 unit of volume, so density 3 gives mass 3 and
// density 6 gives mass 6.
TEST(PhysicsScene, MassAndCentreOfMassComeFromTheHullVolumeAndDensity) {
    auto scene = makeScene();
    // A 2 x 1 x 0.5 box around (1, 0, 0) of the node's frame.
    auto hull = scene->cookConvexMesh(boxPoints(Vector3(1, 0.5f, 0.25f), Vector3(1, 0, 0)), 0.01f);
    ASSERT_TRUE(hull);
    EXPECT_NEAR(hull->getVolume(), 1.0f, 1e-4f);
    ShapeDesc shape;
    shape.type = ShapeDesc::Type::Cooked;
    shape.cooked = hull;
    BodyDesc desc = body(BodyKind::Dynamic, at(Vector3(0, 10, 0)), shape);
    desc.density = 3.0f;
    const BodyId id = scene->createBody(desc);
    EXPECT_NEAR(scene->getMass(id), 3.0f, 1e-3f);
    const Vector3 center = scene->getCenterOfMass(id);
    EXPECT_NEAR(center.x, 1.0f, 1e-4f);
    EXPECT_NEAR(center.y, 0.0f, 1e-4f);
    // The node frame stays where it was put.
    EXPECT_NEAR(position(*scene, id).y, 10.0f, 1e-4f);
    scene->setDensity(id, 6.0f);
    EXPECT_NEAR(scene->getMass(id), 6.0f, 1e-3f);
    // An explicit centre of mass moves the pivot of the rotation.
    scene->setCenterOfMass(id, Vector3(0, 0, 0));
    EXPECT_NEAR(scene->getCenterOfMass(id).x, 0.0f, 1e-4f);
    // Moving the centre of mass leaves the node pose unchanged.
    EXPECT_NEAR(position(*scene, id).y, 10.0f, 1e-4f);
}

TEST(PhysicsScene, ARestingBoxShowsNoGapAboveTheGround) {
    auto scene = makeScene();
    addGround(*scene);
    auto hull = scene->cookConvexMesh(boxPoints(Vector3(0.5f, 0.5f, 0.5f)), 0.05f);
    ShapeDesc shape;
    shape.type = ShapeDesc::Type::Cooked;
    shape.cooked = hull;
    const BodyId box = scene->createBody(body(BodyKind::Dynamic, at(Vector3(0, 2, 0)), shape));
    run(*scene, 3.0f);
    // The skin width is inside the hull: the box's own face rests on the
    // ground, within the solver's slop.
    EXPECT_NEAR(position(*scene, box).y, 0.5f, 0.01f);
}

// The sphere falls from y = 2 with no ground beneath it, passing through the zone that spans −1 to
// 1 within 1.5 s, so it must enter, stay and leave. Repeated statuses are collapsed, giving one
// entry per run of the same status.
TEST(PhysicsScene, TriggersReportEnterStayAndLeaveInOrder) {
    auto scene = makeScene();
    ShapeDesc zone = boxShape(Vector3(1, 1, 1), 10);
    zone.trigger = true;
    scene->createBody(body(BodyKind::Static, at(Vector3()), zone, 10));
    scene->createBody(body(BodyKind::Dynamic, at(Vector3(0, 2, 0)), sphereShape(0.2f, 20), 20));
    std::vector<int> statuses;
    for (int i = 0; i < 90; ++i) {
        scene->step(1.0f / 60.0f);
        for (const TriggerEvent& e : scene->getTriggerEvents()) {
            EXPECT_EQ(e.triggerNodeId, 10);
            EXPECT_EQ(e.otherBodyNodeId, 20);
            EXPECT_EQ(e.otherShapeNodeId, 20);
            if (statuses.empty() || statuses.back() != e.status) statuses.push_back(e.status);
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{TriggerEvent::Enter, TriggerEvent::Stay, TriggerEvent::Leave}));
}

// The box, of half size (1, 0.5, 1), starts 0.1 above its resting height of 0.5, and a threshold
// of 0 reports every touch. force keeps the last event's normal force, negated when the box is not
// the first node, so it is oriented as if the box were first.
TEST(PhysicsScene, ContactsStartTouchAndEndWithTheSummedForces) {
    auto scene = makeScene();
    addGround(*scene, 1);
    const BodyId box = scene->createBody(body(BodyKind::Dynamic, at(Vector3(0, 0.6f, 0)), boxShape(Vector3(1, 0.5f, 1), 2), 2));
    scene->setContactReport(box, 0.0f);
    std::vector<int> flags;
    Vector3 force;
    for (int i = 0; i < 60; ++i) {
        scene->step(1.0f / 60.0f);
        for (const ContactEvent& e : scene->getContactEvents()) {
            flags.push_back(e.flags);
            force = e.nodeId[0] == 2 ? e.normalForce : -e.normalForce;
        }
    }
    ASSERT_GE(flags.size(), 2u);
    EXPECT_EQ(flags.front(), ContactEvent::StartTouch | ContactEvent::Touch);
    EXPECT_EQ(flags.back(), ContactEvent::Touch);
    // Resting: the ground carries its weight (mass 4 at density 1).
    EXPECT_NEAR(force.y, 4.0f * 9.81f, 0.05f * 4.0f * 9.81f);
    // Teleporting the box 10 up separates it within one step, giving exactly one EndTouch.
    scene->setPose(box, at(Vector3(0, 10, 0)));
    scene->step(1.0f / 60.0f);
    ASSERT_EQ(scene->getContactEvents().size(), 1u);
    EXPECT_EQ(scene->getContactEvents()[0].flags, ContactEvent::EndTouch);

    // Above the threshold only.
    scene->setContactReport(box, 1000.0f);
    run(*scene, 3.0f);
    EXPECT_TRUE(scene->getContactEvents().empty());
}

// Bodies collide when the AND of their masks is non-zero: 3 & 2 = 2 collides, 0xF0 & 0x0F = 0 does
// not, and a zero mask never does. A box that collides rests at 0.5. One that does not falls about
// 4.9 m in 1 s, ending below 0.
TEST(PhysicsScene, BodiesCollideExactlyWhenTheirMasksShareABit) {
    struct Case {
        uint32_t ground, box;
        bool collide;
    } cases[] = {{1, 1, true}, {1, 2, false}, {3, 2, true}, {0xF0, 0x0F, false}, {0x80000000u, 0x80000001u, true},
                 {0, 0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        auto scene = makeScene();
        BodyDesc ground = body(BodyKind::Static, at(Vector3(0, -0.5f, 0)), boxShape(Vector3(50, 0.5f, 50)));
        ground.collisionMask = c.ground;
        scene->createBody(ground);
        BodyDesc falling = body(BodyKind::Dynamic, at(Vector3(0, 1, 0)), boxShape(Vector3(0.5f, 0.5f, 0.5f)));
        falling.collisionMask = c.box;
        const BodyId box = scene->createBody(falling);
        run(*scene, 1.0f);
        EXPECT_EQ(position(*scene, box).y > 0.0f, c.collide) << std::hex << c.ground << " " << c.box;
    }
}

// The box starts resting on the ground and is stepped until it sleeps, for at most 10 s. After the
// mask change, 0.5 s of free fall is about 1.23 m, taking its centre from 0.5 to about −0.73,
// below −0.5, with no wake-up call in between.
TEST(PhysicsScene, AMaskChangeActsAtOnceEvenOnASleepingBody) {
    auto scene = makeScene();
    addGround(*scene);
    const BodyId box = scene->createBody(body(BodyKind::Dynamic, at(Vector3(0, 0.5f, 0)), boxShape(Vector3(0.5f, 0.5f, 0.5f))));
    for (int i = 0; i < 600 && !scene->isSleeping(box); ++i) scene->step(1.0f / 60.0f);
    ASSERT_TRUE(scene->isSleeping(box));
    scene->setCollisionMask(box, 0x100);
    run(*scene, 0.5f);
    EXPECT_LT(position(*scene, box).y, -0.5f);
}

// Three cubes of half size 0.5, centred at x = 8, 5 and 2, carry node ids 100, 101 and 102; the
// trigger at x = 1 must be skipped. From the origin along +x, 102 is hit first at 2 − 0.5 = 1.5,
// then 101 at 4.5, then 100. A reach of 5 ends inside the second cube, giving two hits; a reach of
// 1 ends before the first.
TEST(PhysicsScene, RaysReportTheNearestHitFirstOneHitPerShapeWithinTheirReach) {
    auto scene = makeScene();
    // Meshes: a ray enters and leaves each, yet each counts once.
    auto cube = scene->cookTriangleMesh(boxPoints(Vector3(0.5f, 0.5f, 0.5f)),
                                        {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    ASSERT_TRUE(cube);
    for (int i = 0; i < 3; ++i) {
        ShapeDesc s;
        s.type = ShapeDesc::Type::Cooked;
        s.cooked = cube;
        s.nodeId = 100 + i;
        scene->createBody(body(BodyKind::Static, at(Vector3(8.0f - 3.0f * i, 0, 0)), s));
    }
    ShapeDesc trigger = boxShape(Vector3(0.2f, 0.2f, 0.2f), 99);
    trigger.trigger = true;
    scene->createBody(body(BodyKind::Static, at(Vector3(1, 0, 0)), trigger));

    std::vector<RayHit> hits;
    scene->raycastAll(Vector3(), Vector3(1, 0, 0), 100.0f, hits);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].nodeId, 102);
    EXPECT_NEAR(hits[0].distance, 1.5f, 1e-3f);
    EXPECT_EQ(hits[1].nodeId, 101);
    EXPECT_NEAR(hits[1].point.x, 4.5f, 1e-3f);
    EXPECT_EQ(hits[2].nodeId, 100);
    scene->raycastAll(Vector3(), Vector3(1, 0, 0), 5.0f, hits);
    EXPECT_EQ(hits.size(), 2u);
    RayHit closest;
    ASSERT_TRUE(scene->raycastClosest(Vector3(), Vector3(1, 0, 0), 100.0f, closest));
    EXPECT_EQ(closest.nodeId, 102);
    EXPECT_FALSE(scene->raycastClosest(Vector3(), Vector3(1, 0, 0), 1.0f, closest));
}

TEST(PhysicsScene, OverlapBoxesTurnAboutZThenYThenX) {
    // A long thin box along x finds the marker its rotation points at.
    struct Case {
        Vector3 rotation;
        int expected;
    } cases[] = {
        {Vector3(0, 0, 0), 1},                     // along x
        {Vector3(kPi / 2, 0, kPi / 2), 2},         // x, then z: along y
        {Vector3(kPi / 2, kPi / 2, 0), 3},         // x, then y: along -z
        {Vector3(0, kPi / 2, kPi / 2), 3},         // y, then z: along -z (z-first would give y)
    };
    auto scene = makeScene();
    scene->createBody(body(BodyKind::Static, at(Vector3(3, 0, 0)), sphereShape(0.3f, 1)));
    scene->createBody(body(BodyKind::Static, at(Vector3(0, 3, 0)), sphereShape(0.3f, 2)));
    scene->createBody(body(BodyKind::Static, at(Vector3(0, 0, -3)), sphereShape(0.3f, 3)));
    for (const Case& c : cases) {
        std::vector<int> found;
        // The half size of 3.5 × 0.1 × 0.1 reaches a marker of radius 0.3 lying 3 away along its
        // long axis, and none to the side.
        scene->overlapBox(Matrix4::compose(Vector3(), c.rotation, Vector3(1, 1, 1)), Vector3(3.5f, 0.1f, 0.1f), found);
        ASSERT_EQ(found.size(), 1u) << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z;
        EXPECT_EQ(found[0], c.expected);
    }
    std::vector<int> found;
    scene->overlapSphere(Vector3(0, 3, 0), 1.0f, found);
    EXPECT_EQ(found, std::vector<int>{2});
    // found held {2}; a negative radius must leave it empty, so the call clears its output.
    scene->overlapSphere(Vector3(0, 3, 0), -1.0f, found);
    EXPECT_TRUE(found.empty());
}

// A box hanging at the world origin by a joint, in zero gravity unless said.
struct JointRig {
    std::unique_ptr<IPhysicsScene> scene;
    BodyId box = 0;
    JointHandle joint = 0;
    // desc is taken by value so body[1] can be set to the new box. The box's half size of 0.5
    // gives volume 1, hence mass 1 at density 1.
    explicit JointRig(JointDesc desc, const Vector3& gravity = Vector3()) : scene(makeScene(gravity)) {
        BodyDesc d = body(BodyKind::Dynamic, at(Vector3()), boxShape(Vector3(0.5f, 0.5f, 0.5f)));
        d.solverIterations = 20;
        box = scene->createBody(d);
        desc.body[1] = box;
        joint = scene->createJoint(desc);
    }
    // Rotation of the box about its x axis.
    float twist() const {
        const Matrix4 pose = scene->getPose(box);
        // The y axis turned by θ about x becomes (0, cos θ, sin θ), so atan2 of its z and y parts
        // returns θ.
        return std::atan2(pose.getColumn(1).z, pose.getColumn(1).y);
    }
};

// All translations and the y and z rotations are locked, so only rotation about x remains.
JointDesc hinge() {
    JointDesc d;
    for (JointAxis& axis : d.translation) axis.motion = JointAxis::Motion::Locked;
    d.rotation[1].motion = d.rotation[2].motion = JointAxis::Motion::Locked;
    return d;
}

// The free hinge keeps only the x part of spin (2, 2, 2) and holds the box at the origin. The
// limited hinge is driven at 3 rad/s every step, which would turn it 3 rad in a second, yet it
// must stop near its 0.3 limit.
TEST(PhysicsScene, JointAxesAreLockedLimitedOrFree) {
    JointRig free(hinge());
    free.scene->setAngularVelocity(free.box, Vector3(2, 2, 2));
    run(*free.scene, 0.5f);
    const Vector3 spin = free.scene->getAngularVelocity(free.box);
    EXPECT_NEAR(spin.x, 2.0f, 0.2f);
    EXPECT_NEAR(spin.y, 0.0f, 0.05f);
    EXPECT_NEAR(spin.z, 0.0f, 0.05f);
    EXPECT_NEAR(position(*free.scene, free.box).length(), 0.0f, 0.01f);

    JointDesc limited = hinge();
    limited.rotation[0] = JointAxis{JointAxis::Motion::Limited, -0.3f, 0.3f};
    JointRig rig(limited);
    float largest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        rig.scene->setAngularVelocity(rig.box, Vector3(3, 0, 0));
        rig.scene->step(1.0f / 60.0f);
        largest = std::max(largest, rig.twist());
    }
    EXPECT_NEAR(largest, 0.3f, 0.05f);
}

// A locked joint pulled apart: with projection the box is back within the
// distance after one step; without, the solver only pulls it back bit by
// bit.
TEST(PhysicsScene, JointProjectionPutsADriftedBodyBack) {
    JointDesc welded;
    for (JointAxis& axis : welded.translation) axis.motion = JointAxis::Motion::Locked;
    for (JointAxis& axis : welded.rotation) axis.motion = JointAxis::Motion::Locked;
    JointDesc projected = welded;
    projected.projection = true;
    projected.projectionDistance = 0.05f;
    projected.projectionAngle = 0.05f;
    for (const JointDesc& desc : {welded, projected}) {
        JointRig rig(desc);
        // Moves the box 2 along x and turns it 0.8 rad about y; turn reads that rotation back from
        // column 0 in the x-z plane.
        Matrix4 away = Matrix4::compose(Vector3(2, 0, 0), Vector3(0, 0.8f, 0), Vector3(1, 1, 1));
        rig.scene->setPose(rig.box, away);
        rig.scene->step(1.0f / 60.0f);
        const Matrix4 pose = rig.scene->getPose(rig.box);
        const float drift = pose.getTranslation().length();
        const float turn = std::fabs(std::atan2(pose.getColumn(0).z, pose.getColumn(0).x));
        if (desc.projection) {
            EXPECT_LT(drift, 0.05f);
            EXPECT_LT(turn, 0.05f);
        } else {
            EXPECT_GT(drift, 0.5f);
        }
    }
}

// A velocity drive on the x rotation, with a force limit of 1000, must reach 2 rad/s within 1 s. A
// position drive with spring 200 and damping 20 must settle at 0.5 rad within 4 s.
TEST(PhysicsScene, JointDrivesReachTheirVelocityOrOrientation) {
    JointDesc velocity = hinge();
    velocity.drive[0] = true;
    velocity.driveForceLimit = 1000.0f;
    JointRig spinning(velocity);
    spinning.scene->setJointDriveVelocity(spinning.joint, Vector3(2, 0, 0));
    run(*spinning.scene, 1.0f);
    EXPECT_NEAR(spinning.scene->getAngularVelocity(spinning.box).x, 2.0f, 0.1f);

    JointDesc position = hinge();
    position.drive[0] = true;
    position.positionDrive = true;
    position.driveSpring = 200.0f;
    position.driveDamping = 20.0f;
    JointRig turning(position);
    turning.scene->setJointDriveOrientation(turning.joint, at(Vector3(), Vector3(0.5f, 0, 0)));
    run(*turning.scene, 4.0f);
    EXPECT_NEAR(turning.twist(), 0.5f, 0.05f);
}

// A 5 N limit is below the box's 9.81 N weight, so the joint breaks once, reports a force above 5,
// and the box falls more than 1 m. A 1000 N limit holds it at the origin. breakTorque is set out
// of reach, so only force can break the joint.
TEST(PhysicsScene, AJointBreaksAboveItsForceAndStopsHolding) {
    for (const float limit : {5.0f, 1000.0f}) {
        JointDesc desc;
        for (JointAxis& axis : desc.translation) axis.motion = JointAxis::Motion::Locked;
        desc.breakable = true;
        desc.breakForce = limit;
        desc.breakTorque = 1e9f;
        // The box of 1 kg weighs 9.81 N.
        JointRig rig(desc, kGravity);
        std::vector<JointBreakEvent> breaks;
        for (int i = 0; i < 60; ++i) {
            rig.scene->step(1.0f / 60.0f);
            for (const JointBreakEvent& e : rig.scene->getJointBreakEvents()) breaks.push_back(e);
        }
        if (limit < 9.0f) {
            ASSERT_EQ(breaks.size(), 1u);
            EXPECT_EQ(breaks[0].joint, rig.joint);
            EXPECT_GT(breaks[0].force, limit);
            EXPECT_TRUE(rig.scene->isJointBroken(rig.joint));
            EXPECT_LT(position(*rig.scene, rig.box).y, -1.0f);
        } else {
            EXPECT_TRUE(breaks.empty());
            EXPECT_NEAR(position(*rig.scene, rig.box).y, 0.0f, 0.02f);
        }
    }
}

// The point sets that must be refused are three points, ten on one plane, NaN coordinates and 1e30
// coordinates. The cube and a 4000-point sphere must cook, each with at most 255 hull vertices.
TEST(PhysicsScene, HullsNeedFourPointsOffOnePlaneAndKeepAtMost255Vertices) {
    auto scene = makeScene();
    std::vector<Vector3> flat;
    for (int i = 0; i < 10; ++i) flat.push_back(Vector3(std::cos(i * 0.6f), 0.0f, std::sin(i * 0.6f)));
    std::vector<Vector3> round;
    for (int i = 0; i < 4000; ++i) {
        // y steps evenly from just under 1 to just over −1 while the angle turns 2.4 rad per
        // point, spreading the points over the sphere.
        const float y = 1.0f - 2.0f * (i + 0.5f) / 4000.0f, r = std::sqrt(1.0f - y * y);
        round.push_back(Vector3(r * std::cos(i * 2.4f), y, r * std::sin(i * 2.4f)));
    }
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<Vector3> points;
        bool usable;
    } cases[] = {
        {"three points", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, false},
        {"one plane", flat, false},
        {"not numbers", {Vector3(nan, 0, 0), Vector3(1, nan, 0), Vector3(0, 1, nan), Vector3(nan, nan, nan)}, false},
        {"huge", {Vector3(1e30f, 0, 0), Vector3(0, 1e30f, 0), Vector3(0, 0, 1e30f), Vector3(-1e30f, 0, 0)}, false},
        {"cube", boxPoints(Vector3(1, 1, 1)), true},
        {"sphere", round, true},
    };
    for (const Case& c : cases) {
        auto hull = scene->cookConvexMesh(c.points, 0.01f);
        EXPECT_EQ(hull != nullptr, c.usable) << c.what;
        if (hull) {
            EXPECT_LE(hull->getVertexCount(), 255) << c.what;
        }
    }
    // Collinear points and an out-of-range index are refused, yet one valid triangle beside a bad
    // one still cooks.
    EXPECT_FALSE(scene->cookTriangleMesh({Vector3(), Vector3(1, 0, 0), Vector3(2, 0, 0)}, {0, 1, 2}));
    EXPECT_FALSE(scene->cookTriangleMesh({Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0)}, {0, 1, 7}));
    EXPECT_TRUE(scene->cookTriangleMesh({Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0)}, {0, 1, 2, 0, 1, 9}));
}

TEST(PhysicsScene, AHeightFieldLiesWhereItsSamplesSay) {
    auto scene = makeScene();
    HeightFieldDesc field;
    field.size = 5;
    field.spacing = 2.0f;
    field.heightScale = 0.001f;
    // A ramp along x: raw 10000 at column 0 up to 30000 at column 4.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) field.heights.push_back(static_cast<uint16_t>(10000 + 5000 * column));
    ShapeDesc s;
    s.type = ShapeDesc::Type::Cooked;
    s.cooked = scene->cookHeightField(field);
    ASSERT_TRUE(s.cooked);
    s.nodeId = 5;
    scene->createBody(body(BodyKind::Static, at(Vector3(100, 7, 0)), s));
    // Column 2 lies under the node, at raw 20000: 20 m above it.
    RayHit hit;
    ASSERT_TRUE(scene->raycastClosest(Vector3(100, 100, 0), Vector3(0, -1, 0), 500.0f, hit));
    EXPECT_NEAR(hit.point.y, 7.0f + 20.0f, 1e-2f);
    // x = 96 is 4 left of the node, which is column 0 at spacing 2: raw 10000 × 0.001 = 10 m above
    // y = 7.
    ASSERT_TRUE(scene->raycastClosest(Vector3(100 - 4, 100, 1), Vector3(0, -1, 0), 500.0f, hit));
    EXPECT_NEAR(hit.point.y, 7.0f + 10.0f, 1e-2f);
    EXPECT_EQ(hit.nodeId, 5);
    // 24 heights no longer fill a 5 × 5 grid, so cooking fails.
    field.heights.pop_back();
    EXPECT_FALSE(scene->cookHeightField(field));
}

// A polyhedron cube of half size 1 must match the analytic box of mass 8. In the pair, each cube
// sits 2 from the common centre, so the y and z moments each gain m d² = 8 × 4 while the x moment
// only doubles. A rotated box keeps the same principal moments, and its axes form a right-handed
// frame with triple product 1.
TEST(MassProperties, BoxesCombineAboutTheirCommonCentre) {
    std::vector<Vector3> points = boxPoints(Vector3(1, 1, 1));
    std::vector<uint32_t> triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    MassProperties cube;
    ASSERT_TRUE(MassProperties::ofPolyhedron(points, triangles, cube));
    const MassProperties box = MassProperties::ofBox(Vector3(1, 1, 1), 8.0f);
    EXPECT_NEAR(cube.mass, 8.0f, 1e-4f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(cube.inertia[i], box.inertia[i], 1e-3f) << i;
    // Two cubes side by side: centre between them, the far ones' parallel
    // axis term about y and z.
    MassProperties pair = box.transformed(at(Vector3(-2, 0, 0)));
    pair.add(box.transformed(at(Vector3(2, 0, 0))));
    EXPECT_NEAR(pair.center.x, 0.0f, 1e-5f);
    EXPECT_NEAR(pair.inertia[0], 2 * box.inertia[0], 1e-3f);
    EXPECT_NEAR(pair.inertia[4], 2 * (box.inertia[4] + 8.0f * 4.0f), 1e-3f);
    Matrix4 axes;
    Vector3 moments;
    const MassProperties turned = box.withMass(8.0f).transformed(at(Vector3(), Vector3(0.3f, 0.2f, 0.1f)));
    principalAxes(turned.inertia, axes, moments);
    EXPECT_NEAR(moments.x, box.inertia[0], 1e-3f);
    EXPECT_NEAR(axes.getColumn(0).cross(axes.getColumn(1)).dot(axes.getColumn(2)), 1.0f, 1e-4f);
}

}  // namespace
