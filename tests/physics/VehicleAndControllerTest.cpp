// Wheels on a car body and the capsule character controller, in a world
// of scene nodes.
#include "physics/PhysicsRBObject.h"
#include "physics/PhysicsTestSupport.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "physics/VehicleWheel.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace physicstest;
using namespace physicsflags;

namespace {

// Each test gets a context stepping at 1/60 s and an empty root; the destructor drops the context
// before destroying the node tree.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        config.timeStep = 1.0f / 60.0f;
        context = std::make_unique<ScenegraphPhysicsContext>(config);
    }
    ~WorldTest() override {
        context.reset();
        destroyEntity(root);
    }
    // kCollision is always added to the flags, but kRigidBody must come from the caller; scale is
    // always 1.
    Shape* add(const std::string& name, TriangleSetData mesh, uint32_t flags, const Vector3& translation,
               const Vector3& rotation = Vector3(), PhysicsRBObject::Settings settings = {}) {
        Shape* shape = makeShape(name, std::move(mesh));
        shape->setComponents(translation, rotation, Vector3(1, 1, 1));
        root->addChild(shape);
        shape->setPhysicsObject(new PhysicsRBObject(*shape, context.get(), flags | kCollision, settings));
        shape->getPhysicsObject()->addToWorld();
        return shape;
    }
    // A 400 x 1 x 400 m static slab centred at y = -0.5, so its top face is y = 0.
    void ground() { add("ground", boxMesh(Vector3(200, 0.5f, 200)), kRigidBody | kStatic, Vector3(0, -0.5f, 0)); }
    // Each update passes 1000/60, one 1/60 s step.
    void frames(int count) {
        for (int i = 0; i < count; ++i) context->physicsUpdate(1000.0f / 60.0f);
    }

    // Captures the engine's log lines so tests can search them for exact messages.
    LogCapture log;
    PhysicsConfig config;
    TransformGroup* root = new TransformGroup("root");
    std::unique_ptr<ScenegraphPhysicsContext> context;
};

// ---- the car ----------------------------------------------------------------------

class CarTest : public WorldTest {
protected:
    void SetUp() override {
        ground();
        PhysicsRBObject::Settings heavy;
        heavy.density = 150.0f;  // 2 x 0.8 x 4 m: 960 kg
        car = add("car", boxMesh(Vector3(1, 0.4f, 2)), kRigidBody | kDynamic, Vector3(0, 1.2f, 0), Vector3(), heavy);
        // Wheels 0.3 m below the body at x = -0.9 then 0.9, z = -1.5 then 1.5; the first arguments
        // after the position are radius 0.4, then 0.3 and 30000, which matches the sag in the
        // test: 960 kg x 9.81 / 4 = 2354 N, and 2354 / 30000 = 0.078 m.
        for (float x : {-0.9f, 0.9f})
            for (float z : {-1.5f, 1.5f})
                wheels.push_back(context->createWheel(*context->findObject(car->getId()), Vector3(x, -0.3f, z), 0.4f,
                                                      0.3f, 30000.0f, 3000.0f, 20.0f));
    }
    // The front wheels (at z = 1.5) steer.
    void drive(float motor, float brake, float steer, int count) {
        // Every frame sets the controls of all four wheels, then steps once.
        for (int i = 0; i < count; ++i) {
            for (int wheel : wheels) {
                // Front is decided from the stored wheel position, so wheels 2 and 4 (z = 1.5)
                // take the steering and the rear ones always get 0.
                const bool front = context->findWheel(car->getId(), wheel)->getSettings().position.z > 0.0f;
                context->setWheelControls(car->getId(), wheel, motor, brake, front ? steer : 0.0f);
            }
            frames(1);
        }
    }
    // The velocity comes from the physics object; the heading is the third column of the node's
    // world transform, the car's local z axis.
    Vector3 velocity() { return context->findObject(car->getId())->linearVelocity; }
    Vector3 heading() { return car->getWorldTransform().getColumn(2); }

    Shape* car = nullptr;
    std::vector<int> wheels;
};

TEST_F(CarTest, ACarStandsOnItsWheelsDrivesSteersAndBrakesToAStop) {
    // Wheel ids on this body start at 1, in creation order.
    EXPECT_EQ(wheels, (std::vector<int>{1, 2, 3, 4}));
    // Two seconds with no controls lets the car settle on its springs.
    drive(0, 0, 0, 120);
    // Resting on its springs: 2354 N per wheel compress them by 7.8 cm.
    EXPECT_NEAR(car->getTranslation().y, 0.3f + 0.7f - 0.078f, 0.03f);
    // wheels[1] is id 2, created at x = -0.9, z = 1.5, so a front wheel.
    const VehicleWheel* front = context->findWheel(car->getId(), wheels[1]);
    ASSERT_TRUE(front->getState().contact);
    EXPECT_NEAR(front->getState().contactPoint.y, 0.0f, 1e-3f);
    // The wheel centre sits one radius (0.4) above the contact point at y = 0.
    EXPECT_NEAR(front->getState().center.y, 0.4f, 0.01f);

    const Vector3 start = car->getTranslation();
    // Three seconds of motor 300 with no steer must carry the car along +z while x stays within
    // 0.1.
    drive(300, 0, 0, 180);
    const float speed = velocity().length();
    EXPECT_GT(speed, 5.0f);
    EXPECT_GT(car->getTranslation().z - start.z, 5.0f);
    EXPECT_NEAR(car->getTranslation().x, start.x, 0.1f);
    // Rolling: the wheels turn at speed / radius.
    EXPECT_NEAR(front->getState().axleSpeed, speed / 0.4f, 0.1f * speed / 0.4f);

    const Vector3 before = heading();
    drive(100, 0, 0.3f, 120);
    // The cosine is clamped to [-1, 1] so rounding cannot push acos outside its domain and give
    // NaN; 0.3 rad is about 17 degrees.
    const float turned = std::acos(std::max(-1.0f, std::min(1.0f, before.dot(heading()))));
    EXPECT_GT(turned, 0.3f);
    // Positive steer must swing the heading towards +x.
    EXPECT_GT(heading().x, 0.0f);

    // Four seconds of brake 3000 without motor must leave the car almost still and its wheels no
    // longer turning.
    drive(0, 3000, 0, 240);
    EXPECT_LT(velocity().length(), 0.05f);
    EXPECT_NEAR(front->getState().axleSpeed, 0.0f, 1e-3f);
}

TEST_F(CarTest, WheelsAreCheckedWhenMade) {
    PhysicsRBObject* body = context->findObject(car->getId());
    // Radius 0 gives a wheel of radius 1; no mass, no wheel.
    const int round = context->createWheel(*body, Vector3(), 0.0f, 0.1f, 100.0f, 10.0f, 1.0f);
    // The fifth wheel on the car gets id 5, after the four from SetUp.
    EXPECT_EQ(round, 5);
    EXPECT_FLOAT_EQ(context->findWheel(car->getId(), round)->getSettings().radius, 1.0f);
    // Failed creation returns 0, which is why wheel ids start at 1.
    EXPECT_EQ(context->createWheel(*body, Vector3(), 0.5f, 0.1f, 100.0f, 10.0f, 0.0f), 0);
    EXPECT_TRUE(log.contains("Physics: enqueueCreateWheelShape failed, object car: wheel mass must be positive\n"));
    Shape* rock = add("rock", boxMesh(Vector3(1, 1, 1)), kRigidBody | kStatic, Vector3(10, 1, 0));
    EXPECT_EQ(context->createWheel(*context->findObject(rock->getId()), Vector3(), 0.5f, 0.1f, 1, 1, 1), 0);
    EXPECT_TRUE(log.contains("Physics: enqueueCreateWheelShape failed, object rock is not dynamic or kinematic\n"));
    // An unknown wheel index makes setWheelControls return false and logs two lines, checked
    // below.
    EXPECT_FALSE(context->setWheelControls(car->getId(), 99, 1, 0, 0));
    EXPECT_TRUE(log.contains("Physics: wheel shape not found, object car wheelShapeIndex 99\n"));
    EXPECT_TRUE(log.contains("Physics: enqueueControlWheelShape failed, wheel shape with index 99 doesn't exist\n"));
}

// ---- the character controller -----------------------------------------------------------

class ControllerTest : public WorldTest {
protected:
    // Radius 0.4, 1 m between hemisphere centres, step 0.3, slope limit 45; each call replaces
    // node, so node is always the latest controller's node.
    int makeController(const Vector3& at) {
        node = new TransformGroup("player");
        node->setTranslation(at);
        root->addChild(node);
        return context->createController(*node, 0.4f, 1.0f, 0.3f, 45.0f, 0.01f, 255, 0.0f);
    }
    // Walks along +x for `count` frames, falling as it goes.
    int walk(int id, int count, float step = 0.05f) {
        // The -0.1 in y is the only downward pull given; the returned flags are those read after
        // the last frame.
        int flags = 0;
        for (int i = 0; i < count; ++i) {
            context->moveController(id, Vector3(step, -0.1f, 0), 255);
            frames(1);
            context->getControllerFlags(id, flags);
        }
        return flags;
    }
    TransformGroup* node = nullptr;
};

TEST_F(ControllerTest, AControllerLandsClimbsLowStepsAndStopsAtHighOnesAndSteepSlopes) {
    // Capsule: radius 0.4, 1 m between the hemisphere centres, step offset
    // 0.3 m, slopes up to 45 degrees.
    struct Case {
        const char* what;
        float stepHeight;   // a ledge from x = 1 on (0: none)
        float slope;        // or a slope rising from x = 1, degrees
        bool passes;        // gets past x = 2
    } cases[] = {
        {"low step", 0.2f, 0.0f, true},
        {"high step", 0.5f, 0.0f, false},
        {"gentle slope", 0.0f, 20.0f, true},
        {"steep slope", 0.0f, 60.0f, false},
    };
    for (const Case& c : cases) {
        // Each case starts in a fresh world, so the controller created below gets id 0 again.
        context = std::make_unique<ScenegraphPhysicsContext>(config);
        // The loop runs over a copy of the child list, so destroying children cannot change the
        // list being walked.
        for (Node* child : std::vector<Node*>(root->getChildren())) destroyEntity(child);
        ground();
        if (c.stepHeight > 0.0f)
            add("ledge", boxMesh(Vector3(5, c.stepHeight * 0.5f, 5)), kRigidBody | kStatic, Vector3(6, c.stepHeight * 0.5f, 0));
        if (c.slope > 0.0f) {
            const float a = c.slope * kPi / 180.0f;
            // A slab turned about z whose upper face rises from x = 1.
            const Vector3 centre = Vector3(1, 0, 0) + Vector3(std::cos(a), std::sin(a), 0) * 6.0f -
                                   Vector3(-std::sin(a), std::cos(a), 0) * 0.5f;
            add("slope", boxMesh(Vector3(6, 0.5f, 5)), kRigidBody | kStatic, centre, Vector3(0, 0, a));
        }
        // Starting at x = -1 leaves 2 m of flat ground before the obstacle at x = 1.
        const int id = makeController(Vector3(-1, 2, 0));
        EXPECT_EQ(id, 0) << c.what;  // controller ids count from 0 in each world
        // Lands on the ground.
        int flags = 0;
        // Sixty frames of falling 0.1 each are enough to land from y = 2.
        for (int i = 0; i < 60; ++i) {
            context->moveController(id, Vector3(0, -0.1f, 0), 255);
            frames(1);
        }
        ASSERT_TRUE(context->getControllerFlags(id, flags));
        EXPECT_EQ(flags, 4) << c.what;
        // The radius 0.4 plus half the 1 m between the hemisphere centres gives 0.9 of the
        // expected 0.91.
        EXPECT_NEAR(node->getTranslation().y, 0.91f, 0.01f) << c.what;
        // A hundred steps of 0.05 ask for 5 m, enough to reach x = 4 when nothing blocks; passing
        // needs x > 2, a blocked one must stay before x = 1.
        flags = walk(id, 100);
        const float x = node->getTranslation().x;
        if (c.passes) {
            EXPECT_GT(x, 2.0f) << c.what;
        } else {
            EXPECT_LT(x, 1.0f) << c.what;
            EXPECT_TRUE(flags & 1) << c.what << " " << flags;
        }
        if (c.stepHeight > 0.0f && c.passes) {
            // Having climbed a ledge, the node stands stepHeight higher than on the ground.
            EXPECT_NEAR(node->getTranslation().y, 0.91f + c.stepHeight, 0.02f) << c.what;
        }
    }
}

TEST_F(ControllerTest, ControllersAreCheckedAndFollowTheirNodes) {
    ground();
    node = new TransformGroup("bad");
    root->addChild(node);
    // Zero radius and negative height both return -1 and log the same line, hence the count of 2.
    EXPECT_EQ(context->createController(*node, 0.0f, 1.0f, 0.3f, 45, 0.01f, 255, 0), -1);
    EXPECT_EQ(context->createController(*node, 0.5f, -1.0f, 0.3f, 45, 0.01f, 255, 0), -1);
    EXPECT_EQ(log.count("Physics: createCCT failed, object bad: radius and height must be positive numbers\n"), 2u);
    // Placed at 0.91, both start resting on the ground; ids follow creation order, 0 then 1.
    const int first = makeController(Vector3(0, 0.91f, 0));
    const int second = makeController(Vector3(5, 0.91f, 0));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    frames(2);
    // A script placing the node places the controller.
    node->setTranslation(Vector3(5, 0.91f, 8));
    // With step 0 the walk only pushes down, so z staying at 8 shows the controller took the
    // node's new position.
    walk(second, 10, 0.0f);
    EXPECT_NEAR(node->getTranslation().z, 8.0f, 1e-3f);
    // Bodies meet the capsule.
    RayHit hit;
    // The ray along +z from x = 5 meets the capsule's near side at z = 8 - 0.4.
    ASSERT_TRUE(context->raycastClosest(Vector3(5, 0.9f, 0), Vector3(0, 0, 1), 20.0f, hit));
    EXPECT_EQ(hit.nodeId, node->getId());
    EXPECT_NEAR(hit.distance, 8.0f - 0.4f, 0.02f);
    // The node going ends the controller.
    destroyEntity(node);
    frames(2);
    int flags = 0;
    // After the node is destroyed and two frames run, the second controller no longer answers,
    // while the first still does.
    EXPECT_FALSE(context->getControllerFlags(second, flags));
    EXPECT_TRUE(context->getControllerFlags(first, flags));
}

}  // namespace
