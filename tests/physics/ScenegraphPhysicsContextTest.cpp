// The physics world bound to scene nodes: bodies made from their shapes,
// poses written back, scripts' moves, kinds and masses, reports, the
// frame's phases and threading.
#include "base/util/EntityRegistry.h"
#include "physics/IPhysicsReportListener.h"
#include "physics/IPhysicsScene.h"
#include "physics/PhysicsJointObject.h"
#include "physics/PhysicsRBObject.h"
#include "physics/PhysicsTestSupport.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/NodeCloner.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace physicstest;
using namespace physicsflags;

namespace {

// One listener callback flattened to a kind and three ints. Comparing field by field lets a test
// match whole reports with EXPECT_EQ.
struct Report {
    std::string kind;
    int a, b, flags;
    bool operator==(const Report& o) const { return kind == o.kind && a == o.a && b == o.b && flags == o.flags; }
};

struct RecordingListener : IPhysicsReportListener {
    std::vector<Report> reports;
    // Runs after the report is stored, so a test can react, for example by deleting nodes, while
    // the context is still delivering reports.
    std::function<void(const Report&)> onReport;
    bool releaseBrokenJoints = false;
    // Stores the trigger node as a, the other node as b and the status as flags; the third int
    // argument is dropped.
    void onTrigger(int trigger, int other, int, int status) override { add({"trigger", trigger, other, status}); }
    void onContact(int node, int other, int flags, const Vector3&, const Vector3&) override {
        // Both vector arguments are ignored; only the two nodes and the flags are kept.
        add({"contact", node, other, flags});
    }
    bool onJointBreak(int joint, int, float) override {
        add({"break", joint, 0, 0});
        // The return value answers the context's question of whether to release the broken joint;
        // BrokenJointsAreReleasedOnlyWhenTheListenerSaysSo checks both answers.
        return releaseBrokenJoints;
    }
    void add(const Report& r) {
        reports.push_back(r);
        if (onReport) onReport(r);
    }
};

// Counts the fixed steps the world takes.
struct StepCounter : IPhysicsStepListener {
    int steps = 0;
    void beforeFixedStep(float) override { ++steps; }
};

// The bool parameter is written into parallelRenderingAndPhysics, so every test runs once with it
// true and once with it false.
class PhysicsContextTest : public ::testing::TestWithParam<bool> {
protected:
    PhysicsContextTest() {
        // A 60 Hz fixed step, so each default frame of 1000/60 ms takes about one step.
        config.timeStep = 1.0f / 60.0f;
        config.maxIterations = 2;
        context = std::make_unique<ScenegraphPhysicsContext>(config);
        // Set before any body exists, so every body in a test is made under the chosen threading
        // mode.
        context->parallelRenderingAndPhysics() = GetParam();
        context->setReportListener(&listener);
    }
    ~PhysicsContextTest() override {
        // The context is reset first, so it is torn down while the nodes it was bound to still
        // exist; only then is the node tree destroyed.
        context.reset();
        destroyEntity(root);
    }

    // A shape with its own body (or none when `flags` is 0), under `parent`.
    Shape* add(const std::string& name, TriangleSetData mesh, uint32_t flags, const Vector3& translation,
               RawTransformGroup* parent = nullptr, PhysicsRBObject::Settings settings = {}) {
        Shape* shape = makeShape(name, std::move(mesh));
        shape->setTranslation(translation);
        (parent ? parent : root)->addChild(shape);
        // With flags 0 the shape gets no physics object at all; otherwise kCollision is always
        // added to the given flags.
        if (flags) {
            shape->setPhysicsObject(new PhysicsRBObject(*shape, context.get(), flags | kCollision, settings));
            shape->getPhysicsObject()->addToWorld();
        }
        return shape;
    }
    // A 100 × 1 × 100 box centred at y = -0.5, so its top face lies at y = 0.
    Shape* ground() { return add("ground", boxMesh(Vector3(50, 0.5f, 50)), kRigidBody | kStatic, Vector3(0, -0.5f, 0)); }
    PhysicsRBObject* object(Node* node) { return context->findObject(node->getId()); }
    void frames(int count, float milliseconds = 1000.0f / 60.0f) {
        // physicsUpdate takes milliseconds; the default is one 60 Hz frame of about 16.67 ms.
        for (int i = 0; i < count; ++i) context->physicsUpdate(milliseconds);
    }

    LogCapture log;
    PhysicsConfig config;
    RecordingListener listener;
    TransformGroup* root = new TransformGroup("root");
    std::unique_ptr<ScenegraphPhysicsContext> context;
};

INSTANTIATE_TEST_SUITE_P(Threads, PhysicsContextTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Parallel" : "Serial"; });

TEST_P(PhysicsContextTest, BodiesFallAndRestOnTheirNodes) {
    ground();
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    frames(2);
    // A 1 × 1 × 1 box has volume 1, so its mass is 1 at density 1.
    EXPECT_FLOAT_EQ(object(box)->mass, 1.0f);
    EXPECT_LT(box->getTranslation().y, 3.0f);
    frames(180);
    // At rest the centre sits half the box height, 0.5, above the ground's top face at y = 0.
    EXPECT_NEAR(box->getTranslation().y, 0.5f, 0.01f);
    EXPECT_NEAR(object(box)->linearVelocity.length(), 0.0f, 0.05f);
    EXPECT_FALSE(log.contains("Physics:")) << log.text();
}

TEST_P(PhysicsContextTest, AScriptsPoseIsNeverLostToTheSameFramesWriteBack) {
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    frames(10);
    // A script moves the node between frames; the next frame's write-back of the simulated pose
    // must not overwrite this move.
    box->setTranslation(Vector3(5, 10, 0));
    frames(1);
    EXPECT_NEAR(box->getTranslation().x, 5.0f, 1e-4f);
    // In one frame from rest the box falls only about 0.5 × 9.81 × (1/60)² ≈ 0.0014, so y stays
    // above 9.9.
    EXPECT_GT(box->getTranslation().y, 9.9f);
    frames(10);
    EXPECT_LT(box->getTranslation().y, 9.9f);
    EXPECT_NEAR(box->getTranslation().x, 5.0f, 1e-4f);
}

TEST_P(PhysicsContextTest, KinematicBodiesFollowTheirNodesAndPushBodies) {
    ground();
    Shape* pusher = add("pusher", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kKinematic, Vector3(-3, 0.5f, 0));
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 0.5f, 0));
    frames(5);
    for (int i = 0; i < 120; ++i) {
        pusher->setTranslation(Vector3(-3.0f + 0.05f * i, 0.5f, 0));
        frames(1);
    }
    // The pusher ends at x = 2.95 and shoves the box ahead of it.
    EXPECT_NEAR(pusher->getTranslation().x, 2.95f, 1e-4f);
    // The pusher's front face ends at 2.95 + 0.5 = 3.45; a box centre beyond 3.5 shows the box was
    // pushed rather than passed through.
    EXPECT_GT(box->getTranslation().x, 3.5f);
}

TEST_P(PhysicsContextTest, ScaleIsRefusedForMovingBodiesAndBakedIntoStaticOnes) {
    // Flags 0, so the physics object is attached by hand only after the scale is set.
    Shape* scaled = add("scaledBox", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), 0, Vector3(0, 5, 0));
    scaled->setScale(Vector3(2, 2, 2));
    scaled->setPhysicsObject(new PhysicsRBObject(*scaled, context.get(), kRigidBody | kDynamic | kCollision, {}));
    scaled->getPhysicsObject()->addToWorld();
    Shape* floor = add("floor", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), 0, Vector3(0, 0, 0));
    floor->setScale(Vector3(4, 1, 4));
    floor->setPhysicsObject(new PhysicsRBObject(*floor, context.get(), kRigidBody | kStatic | kCollision, {}));
    floor->getPhysicsObject()->addToWorld();
    frames(2);
    EXPECT_TRUE(log.contains("Physics: scaledBox failed. Scale not allowed for kinematic or dynamic objects.\n"))
        << log.text();
    // The refused dynamic box is left with no body.
    EXPECT_EQ(object(scaled)->getBody(), kNoBody);
    RayHit hit;
    // The 0.5 cube scaled by (4, 1, 4) has half extents (2, 0.5, 2), so the ray at x = 1.9 hits
    // its top at y = 0.5. At x = 2.1 it misses, and the scene has no ground below it.
    ASSERT_TRUE(context->raycastClosest(Vector3(1.9f, 10, 0), Vector3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(hit.nodeId, floor->getId());
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    EXPECT_FALSE(context->raycastClosest(Vector3(2.1f, 10, 0), Vector3(0, -1, 0), 100.0f, hit));
}

TEST_P(PhysicsContextTest, ACompoundIsOneBodyOfItsChildShapes) {
    ground();
    auto* body = new TransformGroup("cart");
    body->setTranslation(Vector3(0, 2, 0));
    root->addChild(body);
    for (float x : {-1.0f, 1.0f})
        add("wheel", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kCompoundChild, Vector3(x, 0, 0), body);
    // The compound object is attached after both wheels exist under the cart.
    body->setPhysicsObject(new PhysicsRBObject(*body, context.get(), kRigidBody | kDynamic | kCompound | kCollision, {}));
    body->getPhysicsObject()->addToWorld();
    frames(120);
    // Two unit-cube wheels at density 1 give mass 2; their local y of 0 puts the resting cart at y
    // = 0.5.
    EXPECT_FLOAT_EQ(object(body)->mass, 2.0f);
    EXPECT_NEAR(body->getTranslation().y, 0.5f, 0.02f);
    // The children ride along: still 2 m apart.
    const Vector3 l = asRawTransformGroup(body->getChildAt(0))->getWorldTransform().getTranslation();
    const Vector3 r = asRawTransformGroup(body->getChildAt(1))->getWorldTransform().getTranslation();
    // The wheels were placed at x = -1 and x = +1, 2 m apart.
    EXPECT_NEAR((r - l).length(), 2.0f, 1e-3f);
}

TEST_P(PhysicsContextTest, ABodysSimulatedMoveNeverDragsChildrenWithBodiesOfTheirOwn) {
    Shape* parent = add("parent", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 10, 0));
    // The child stays put (kinematic) while its parent falls.
    Shape* child = add("child", boxMesh(Vector3(0.2f, 0.2f, 0.2f)), kRigidBody | kKinematic, Vector3(3, 0, 0), parent);
    frames(2);
    // The parent is marked kIndependentChildren because its child has a body of its own.
    EXPECT_TRUE(object(parent)->getFlags() & kIndependentChildren);
    frames(60);
    EXPECT_LT(parent->getTranslation().y, 6.0f);
    // World y = parent's start of 10 plus the child's local 0; the child keeps that height while
    // the parent falls.
    EXPECT_NEAR(child->getWorldTransform().getTranslation().y, 10.0f, 1e-3f);
}

TEST_P(PhysicsContextTest, KindChangesKeepOrRemakeTheBody) {
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    frames(2);
    const BodyId first = object(box)->getBody();
    ASSERT_NE(first, kNoBody);
    // Dynamic to kinematic keeps the same BodyId, dynamic to static makes a new body, and kind 0
    // removes the body.
    context->setKind(*object(box), kKinematic);
    frames(2);
    EXPECT_EQ(object(box)->getBody(), first);
    EXPECT_EQ(context->getScene().getBodyKind(first), BodyKind::Kinematic);
    context->setKind(*object(box), kStatic);
    frames(2);
    EXPECT_NE(object(box)->getBody(), first);
    EXPECT_EQ(context->getScene().getBodyKind(object(box)->getBody()), BodyKind::Static);
    context->setKind(*object(box), 0);
    frames(2);
    EXPECT_EQ(object(box)->getBody(), kNoBody);
}

TEST_P(PhysicsContextTest, SetMassScalesTheDensity) {
    // Volume 10 at density 1: mass 10.
    Shape* box = add("box", boxMesh(Vector3(1, 1, 1.25f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    frames(1);
    ASSERT_FLOAT_EQ(object(box)->mass, 10.0f);
    EXPECT_TRUE(context->setMass(*object(box), 20.0f));
    frames(1);
    // The density is scaled by 20 / 10 = 2.
    EXPECT_FLOAT_EQ(object(box)->getSettings().density, 2.0f);
    EXPECT_FLOAT_EQ(object(box)->mass, 20.0f);
    // A mass asked for before the body exists is given to it.
    Shape* late = add("late", boxMesh(Vector3(1, 1, 1.25f)), kRigidBody | kDynamic, Vector3(5, 3, 0));
    // Called before any frame has built the late body, so the mass is held and applied when the
    // body is made.
    EXPECT_TRUE(context->setMass(*object(late), 4.0f));
    frames(1);
    EXPECT_FLOAT_EQ(object(late)->mass, 4.0f);
    // Zero, negative and NaN masses are each refused and each logged, giving a log count of 3; the
    // mass stays 20.
    for (const float bad : {0.0f, -1.0f, std::nanf("")}) EXPECT_FALSE(context->setMass(*object(box), bad));
    EXPECT_EQ(log.count("Physics: setMass failed, object box"), 3u);
    frames(1);
    EXPECT_FLOAT_EQ(object(box)->mass, 20.0f);
}

TEST_P(PhysicsContextTest, ReportsNameOnlyLiveNodesAndCallbacksMayDeleteThem) {
    ground();
    Shape* zone = add("zone", boxMesh(Vector3(2, 2, 2)), kRigidBody | kStatic | kTrigger, Vector3(0, 1, 0));
    Shape* a = add("a", boxMesh(Vector3(0.3f, 0.3f, 0.3f)), kRigidBody | kDynamic, Vector3(0, 6, 0));
    Shape* b = add("b", boxMesh(Vector3(0.3f, 0.3f, 0.3f)), kRigidBody | kDynamic, Vector3(1, 6, 0));
    const int zoneId = zone->getId(), aId = a->getId(), bId = b->getId();
    // Entering deletes the other box: no report names it afterwards.
    listener.onReport = [&](const Report& r) {
        // The lookup makes sure b is destroyed only once, at the first trigger report about a.
        if (r.kind == "trigger" && r.b == aId && EntityRegistry::instance().lookup(bId)) destroyEntity(b);
    };
    frames(120);
    ASSERT_FALSE(listener.reports.empty());
    // The first report is zone and a with status 1, and the last is zone and a with status 4.
    EXPECT_EQ(listener.reports[0], (Report{"trigger", zoneId, aId, 1}));
    for (const Report& r : listener.reports) EXPECT_NE(r.b, bId);
    EXPECT_EQ(EntityRegistry::instance().lookup(bId), nullptr);
    EXPECT_EQ(listener.reports.back(), (Report{"trigger", zoneId, aId, 4}));
}

TEST_P(PhysicsContextTest, ACloneGetsABodyOfItsOwn) {
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 10, 0));
    frames(1);
    RawTransformGroup* copy = NodeCloner::clone(*box, true, false, nullptr);
    ASSERT_NE(copy, nullptr);
    // The clone is moved before the context has handled it, so its body is built at (4, 20, 0).
    static_cast<TransformGroup*>(copy)->setTranslation(Vector3(4, 20, 0));
    frames(2);
    PhysicsRBObject* copied = object(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->getBody(), kNoBody);
    // The clone's body is separate from the original's.
    EXPECT_NE(copied->getBody(), object(box)->getBody());
    frames(20);
    EXPECT_LT(static_cast<TransformGroup*>(copy)->getTranslation().y, 20.0f);
    EXPECT_NEAR(static_cast<TransformGroup*>(copy)->getTranslation().x, 4.0f, 1e-3f);
}

TEST_P(PhysicsContextTest, DeletedNodesTakeTheirBodiesWithThem) {
    ground();
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    frames(5);
    PhysicsSceneStats before;
    context->getScene().getStats(before);
    // The node is destroyed directly; the dynamic body count goes from 1 to 0 within the next two
    // frames.
    destroyEntity(box);
    frames(2);
    PhysicsSceneStats after;
    context->getScene().getStats(after);
    EXPECT_EQ(before.dynamicBodies, 1);
    EXPECT_EQ(after.dynamicBodies, 0);
}

// A step that throws, as a failing simulation would.
struct FailingStep : IPhysicsStepListener {
    bool fail = true;
    void beforeFixedStep(float) override {
        if (fail) throw std::runtime_error("step failed");
    }
};

TEST_P(PhysicsContextTest, AFailedStepIsLoggedAndSkippedAndTheRunGoesOn) {
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    frames(1);
    FailingStep failing;
    // The scene is the step thread's until its step is done.
    context->waitForStep();
    context->getScene().addStepListener(&failing);
    frames(2);
    // The exception thrown by the step is caught and logged as "Physics: Crash", and the frames go
    // on.
    EXPECT_TRUE(log.contains("Physics: Crash\n"));
    failing.fail = false;
    frames(30);
    // Once steps stop failing, the box falls below its start height of 3.
    EXPECT_LT(box->getTranslation().y, 2.9f);
    context->waitForStep();
    // Removed before failing goes out of scope, so the scene never calls a destroyed listener.
    context->getScene().removeStepListener(&failing);
}

TEST_P(PhysicsContextTest, TimeIsScaledPausedAndAddedInSteps) {
    // The steps of "physics.xml" as shipped.
    config.timeStep = 0.0166f;
    // The context is rebuilt so the new time step takes effect.
    context = std::make_unique<ScenegraphPhysicsContext>(config);
    context->parallelRenderingAndPhysics() = GetParam();
    StepCounter counter;
    context->getScene().addStepListener(&counter);
    Shape* box = add("box", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 3, 0));
    // Waiting first means the count includes every step already handed to the step thread.
    auto steps = [&] {
        context->waitForStep();
        return counter.steps;
    };
    frames(3);
    // Each 16.67 ms frame covers one 16.6 ms step, so 3 frames take 3 steps.
    EXPECT_EQ(steps(), 3);
    // Frozen: no steps, yet queued changes still reach the world.
    context->setTimeScale(0.0f);
    frames(3);
    EXPECT_EQ(steps(), 3);
    box->setTranslation(Vector3(0, 50, 0));
    frames(2);
    // The script's pose reached the scene's body even with the time scale at 0.
    EXPECT_NEAR(context->getScene().getPose(object(box)->getBody()).getTranslation().y, 50.0f, 1e-4f);
    context->setTimeScale(1.0f);
    // 100 ms at 16.6 ms steps: trunc(100 / 33.2) = 3 extra frame steps of
    // 33.2 ms (two fixed steps each) before the frame's own.
    frames(1);
    int before = steps();
    context->addExtraTime(100.0f);
    frames(1);
    // 100 / 33.2 ≈ 3.01, so there are 3 extra frame steps of two fixed steps each, plus the
    // frame's own step: 3 × 2 + 1 = 7.
    EXPECT_EQ(steps() - before, 3 * 2 + 1);
    // Negative and non-finite extra time is ignored; more than a second a
    // frame is cut, with a line.
    before = steps();
    context->addExtraTime(-5.0f);
    context->addExtraTime(std::nanf(""));
    frames(1);
    // Both bad amounts are ignored, so only the frame's own step runs.
    EXPECT_EQ(steps() - before, 1);
    context->addExtraTime(5000.0f);
    before = steps();
    frames(1);
    EXPECT_TRUE(log.contains("Physics: extraUpdatePhysics runs 1000 ms a frame at the most, 4000 ms dropped\n"))
        << log.text();
    // 5000 ms is cut to 1000: 1000 / 33.2 ≈ 30.1, so 30 extra frame steps × 2 + 1 = 61 steps, and
    // 4000 ms is dropped.
    EXPECT_EQ(steps() - before, 30 * 2 + 1);
    // Paused: no step at all.
    context->setSimulationEnabled(false);
    // Two frames pass before the baseline is taken, so the count only covers frames after the
    // pause.
    frames(2);
    before = steps();
    frames(5);
    EXPECT_EQ(steps(), before);
    context->getScene().removeStepListener(&counter);
}

TEST_P(PhysicsContextTest, SceneJointsJoinTheirParentsBodyAndTheirFirstChildsBody) {
    Shape* anchor = add("anchor", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kStatic, Vector3(0, 5, 0));
    auto* jointNode = new TransformGroup("joint");
    jointNode->setTranslation(Vector3(0, -1, 0));
    anchor->addChild(jointNode);
    JointSetup setup;
    // Every translation axis is locked, so the joint holds position while leaving rotation as set
    // up.
    for (JointAxis& axis : setup.desc.translation) axis.motion = JointAxis::Motion::Locked;
    jointNode->setPhysicsObject(new PhysicsJointObject(*jointNode, context.get(), setup));
    // The joint sits at world y = 5 - 1 = 4, and the bob hangs 1 below it at y = 3.
    Shape* bob = add("bob", boxMesh(Vector3(0.2f, 0.2f, 0.2f)), kRigidBody | kDynamic, Vector3(0, -1, 0), jointNode);
    jointNode->getPhysicsObject()->addToWorld();
    frames(120);
    // Held at the joint: the bob stays at y = 3.
    EXPECT_NEAR(bob->getWorldTransform().getTranslation().y, 3.0f, 0.02f);
    const int id = context->getJointId(jointNode->getId());
    // The scene joint gets id 1, and the next createJoint returns 2.
    EXPECT_EQ(id, 1);
    // A joint whose second body is missing holds its first to the world.
    Shape* loose = add("loose", boxMesh(Vector3(0.2f, 0.2f, 0.2f)), kRigidBody | kDynamic, Vector3(5, 5, 0));
    JointSetup toWorld = setup;
    toWorld.actorNode[0] = loose->getId();
    // No second actor, so the joint holds loose to the world at its start height of 5.
    toWorld.actorNode[1] = 0;
    toWorld.frameNode[0] = toWorld.frameNode[1] = loose->getId();
    EXPECT_EQ(context->createJoint(toWorld), 2);
    frames(60);
    EXPECT_NEAR(loose->getTranslation().y, 5.0f, 0.02f);
    // The joint node goes (with the bob below it); the other joint holds.
    destroyEntity(jointNode);
    frames(60);
    EXPECT_NEAR(loose->getTranslation().y, 5.0f, 0.02f);
    EXPECT_FALSE(log.contains("Physics:")) << log.text();
}

TEST_P(PhysicsContextTest, BrokenJointsAreReleasedOnlyWhenTheListenerSaysSo) {
    for (const bool release : {false, true}) {
        listener.reports.clear();
        listener.releaseBrokenJoints = release;
        Shape* box = add("hanging", boxMesh(Vector3(0.5f, 0.5f, 0.5f)), kRigidBody | kDynamic, Vector3(0, 5, 0));
        JointSetup setup;
        for (JointAxis& axis : setup.desc.translation) axis.motion = JointAxis::Motion::Locked;
        setup.desc.breakable = true;
        // The unit box weighs 1 × 9.81 = 9.81 N, more than the break force of 5, while the huge
        // torque limit means only force can break the joint.
        setup.desc.breakForce = 5.0f;
        setup.desc.breakTorque = 1e9f;
        setup.actorNode[0] = box->getId();
        setup.frameNode[0] = setup.frameNode[1] = box->getId();
        const int joint = context->createJoint(setup);
        frames(30);
        // Exactly one break report per pass, whichever answer the listener gives.
        ASSERT_EQ(listener.reports.size(), 1u) << release;
        EXPECT_EQ(listener.reports[0], (Report{"break", joint, 0, 0}));
        EXPECT_LT(box->getTranslation().y, 4.5f);
        PhysicsSceneStats stats;
        context->getScene().getStats(stats);
        // A released joint no longer counts as broken; a kept joint still counts as one.
        EXPECT_EQ(stats.brokenJoints, release ? 0 : 1) << release;
        // The box is removed so the next pass starts with a scene of its own.
        destroyEntity(box);
        frames(1);
    }
}

}  // namespace
