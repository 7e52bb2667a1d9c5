// A warm physics frame allocates nothing in the engine's own code: the
// fetch, the queues, the write-back to the nodes, the reports and the
// queries reuse their buffers. Counted with a hook on the global operator
// new of this test program (both threads).
#include "physics/IPhysicsReportListener.h"
#include "physics/PhysicsRBObject.h"
#include "physics/PhysicsTestSupport.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "support/CountingOperatorNew.h"

#include <gtest/gtest.h>

namespace {

using namespace physicstest;
using namespace physicsflags;

// Every trigger and contact callback adds one to reports, so a nonzero count shows the counted
// frames still produced reports; onJointBreak returns false and is not counted.
struct CountingListener : IPhysicsReportListener {
    int reports = 0;
    void onTrigger(int, int, int, int) override { ++reports; }
    void onContact(int, int, int, const Vector3&, const Vector3&) override { ++reports; }
    bool onJointBreak(int, int, float) override { return false; }
};

TEST(SteadyPhysicsFrame, AWarmFrameAllocatesNothing) {
    // The whole world is rebuilt for each mode, so parallel rendering-and-physics and the serial
    // path are each measured from a fresh context.
    for (bool parallel : {true, false}) {
        PhysicsConfig config;
        config.timeStep = 1.0f / 60.0f;
        auto context = std::make_unique<ScenegraphPhysicsContext>(config);
        context->parallelRenderingAndPhysics() = parallel;
        CountingListener listener;
        context->setReportListener(&listener);
        auto* root = new TransformGroup("root");
        // Builds a box shape, places it, hangs it under root and gives it a colliding rigid body
        // with the extra flags, already added to the world.
        auto add = [&](const char* name, const Vector3& half, uint32_t flags, const Vector3& at,
                       const Vector3& rotation = Vector3()) {
            Shape* shape = makeShape(name, boxMesh(half));
            shape->setComponents(at, rotation, Vector3(1, 1, 1));
            root->addChild(shape);
            shape->setPhysicsObject(new PhysicsRBObject(*shape, context.get(), flags | kRigidBody | kCollision, {}));
            shape->getPhysicsObject()->addToWorld();
            return shape;
        };
        Shape* ground = add("ground", Vector3(20, 0.5f, 20), kStatic, Vector3(0, -0.5f, 0));
        add("zone", Vector3(1, 1, 1), kStatic | kTrigger, Vector3(0, 1, 0));
        // A ramp the boxes slide down for the whole count, touching all along.
        add("ramp", Vector3(10, 0.2f, 2), kStatic, Vector3(0, 3, 0), Vector3(0, 0, -0.35f));
        std::vector<Shape*> boxes;
        // Six boxes, 1.2 m apart from x = -6 to x = 0 (i = 5), dropped from y = 6.5.
        for (int i = 0; i < 6; ++i)
            boxes.push_back(add("box", Vector3(0.3f, 0.3f, 0.3f), kDynamic, Vector3(-6.0f + 1.2f * i, 6.5f, 0)));
        // One update of zero time runs before the contact report is requested on box 0.
        context->physicsUpdate(0.0f);
        context->addContactReport(*context->findObject(boxes[0]->getId()), 0.0f);
        std::vector<RayHit> hits;
        RayHit hit;
        // Each frame sets a velocity, adds a force, steps once and runs both ray queries; hits and
        // hit live outside the lambda, so every call refills the same containers.
        auto frame = [&] {
            context->setVelocity(*context->findObject(boxes[1]->getId()), Vector3(0, 0, 0.5f), false);
            context->addForce(*context->findObject(boxes[2]->getId()), Vector3(0, 1, 0), Vector3(), false, false);
            // The elapsed time is 1000/60, about 16.67, which is one timeStep of 1/60 s when read
            // as milliseconds.
            context->physicsUpdate(1000.0f / 60.0f);
            context->raycastAll(Vector3(0, 10, 0), Vector3(0, -1, 0), 20.0f, hits);
            context->raycastClosest(Vector3(0, 10, 0), Vector3(0, -1, 0), 20.0f, hit);
        };
        // Thirty uncounted frames first, so the buffers can reach their steady size before the
        // count starts.
        for (int i = 0; i < 30; ++i) frame();
        // The counter is zeroed and switched on only around the next 20 frames.
        allocationcount::allocations = 0;
        allocationcount::counting = true;
        for (int i = 0; i < 20; ++i) frame();
        allocationcount::counting = false;
        EXPECT_EQ(allocationcount::allocations.load(), 0) << (parallel ? "parallel" : "serial");
        // These checks confirm the counted frames did real work, so zero allocations cannot come
        // from frames that did nothing.
        EXPECT_GT(listener.reports, 0);
        EXPECT_FALSE(hits.empty());
        (void)ground;
        context.reset();
        destroyEntity(root);
    }
}

}  // namespace
