// The physics attributes of scene files read into a world: every attribute
// is in the format's table, the values reach the bodies and joints, bad
// values keep their defaults with a warning, and only a load that adds
// physics puts the bodies into the simulation.
#include "base/util/Entity.h"
#include "physics/PhysicsElements.h"
#include "physics/PhysicsFlags.h"
#include "physics/PhysicsJointObject.h"
#include "physics/PhysicsRBObject.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/i3d/I3DAttributeTable.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DElementKind.h"
#include "support/FolderFileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

using namespace physicsflags;

namespace {

// Every material description yields a new PlainMaterial, so shapes load with a material and no
// further setup.
struct PlainMaterial : ShapeMaterial {};
struct PlainMaterials : ISceneMaterialFactory {
    RefPtr<ShapeMaterial> createSceneMaterial(const SceneMaterialDesc&) override {
        return RefPtr<ShapeMaterial>(new PlainMaterial());
    }
};

// A unit cube centred on the origin, with corners at ±0.5, under shapeId 1. Every Shape in these
// tests refers to it.
const char* const kBox =
    "<IndexedTriangleSet name='box' shapeId='1'><Vertices count='8'>"
    "<v p='-0.5 -0.5 -0.5'/><v p='0.5 -0.5 -0.5'/><v p='-0.5 0.5 -0.5'/><v p='0.5 0.5 -0.5'/>"
    "<v p='-0.5 -0.5 0.5'/><v p='0.5 -0.5 0.5'/><v p='-0.5 0.5 0.5'/><v p='0.5 0.5 0.5'/></Vertices>"
    "<Triangles count='12'><t vi='0 2 3'/><t vi='0 3 1'/><t vi='4 5 7'/><t vi='4 7 6'/><t vi='0 1 5'/>"
    "<t vi='0 5 4'/><t vi='2 6 7'/><t vi='2 7 3'/><t vi='0 4 6'/><t vi='0 6 2'/><t vi='1 3 7'/>"
    "<t vi='1 7 5'/></Triangles></IndexedTriangleSet>";

// Each test writes its scene to a temporary folder, loads it through loader and looks up nodes and
// bodies by name. Transform-group, shape and terrain elements get a physics element handler bound
// to this fixture's context. That context has parallel rendering and physics switched off.
class PhysicsElementsTest : public ::testing::Test {
protected:
    PhysicsElementsTest() {
        PhysicsConfig config;
        config.timeStep = 1.0f / 60.0f;
        context = std::make_unique<ScenegraphPhysicsContext>(config);
        context->parallelRenderingAndPhysics() = false;
        ScenegraphPhysicsContext* physics = context.get();
        loader.setNodeAttributeHandler({i3d::K_TRANSFORMGROUP, i3d::K_SHAPE, i3d::K_TERRAIN},
                                       [physics] { return makePhysicsElementHandler(physics); });
    }
    // Runs before the members are destroyed, so the context still exists when the root goes and
    // the zero-length update is applied.
    ~PhysicsElementsTest() override {
        destroyEntity(root);
        context->physicsUpdate(0.0f);
    }

    // Wraps the fragment in a document whose Shapes section holds kBox and loads it with
    // addPhysics. A failed ASSERT here returns only from load, and the captured log is printed
    // with the failure.
    void load(const std::string& scene, bool addPhysics = true) {
        writeTextFile(dir.file("scene.i3d"), std::string("<i3D name='t' version='1.6'><Shapes>") + kBox +
                                                 "</Shapes><Scene>" + scene + "</Scene></i3D>");
        root = loader.load("scene.i3d", addPhysics);
        ASSERT_NE(root, nullptr) << log.text();
    }
    // Depth-first search with an explicit stack, returning the first match as a raw transform
    // group, or nullptr. Children are pushed in order and popped from the back, so with duplicate
    // names the last child's subtree is searched first.
    RawTransformGroup* node(const std::string& name) const {
        std::vector<Node*> open{root};
        while (!open.empty()) {
            Node* n = open.back();
            open.pop_back();
            if (n->getName() == name) return asRawTransformGroup(n);
            for (Node* c : n->getChildren()) open.push_back(c);
        }
        return nullptr;
    }
    // Returns nullptr when the node is missing or when asRigidBodyObject gives nullptr for its
    // physics object.
    PhysicsRBObject* body(const std::string& name) const {
        RawTransformGroup* n = node(name);
        return n ? asRigidBodyObject(n->getPhysicsObject()) : nullptr;
    }

    TempDir dir;
    FolderFileSystem files{dir.path()};
    LogCapture log;
    PlainMaterials materials;
    // Only the material factory is supplied; the other two load services are null.
    I3DLoader loader{SceneLoadServices{nullptr, &materials, nullptr}};
    std::unique_ptr<ScenegraphPhysicsContext> context;
    TransformGroup* root = nullptr;
};

// The observer sees each attribute the loader reads and keeps those missing from the attribute
// table as tag.name. The scene covers every body kind and a fully set joint, and their values are
// checked on the resulting objects.
TEST_F(PhysicsElementsTest, EveryAttributeIsDocumentedAndReachesItsObject) {
    struct Recorder : I3DAttributes::IReadObserver {
        void attributeRead(int kind, const char* name) override {
            if (!i3d::findAttribute(static_cast<i3d::Kind>(kind), name))
                undocumented.insert(std::string(i3d::kindInfo(static_cast<i3d::Kind>(kind)).tag) + "." + name);
        }
        std::set<std::string> undocumented;
    } recorder;
    I3DAttributes::setReadObserver(&recorder);
    load("<Shape name='ground' shapeId='1' static='true' restitution='0.25' staticFriction='0.8' "
         "dynamicFriction='0.6' skinWidth='0.02' collisionMask='5' collision='false'/>"
         "<Shape name='crate' shapeId='1' dynamic='true' density='2' solverIterationCount='8' translation='0 3 0'/>"
         "<Shape name='lift' shapeId='1' kinematic='true' trigger='true'/>"
         "<TransformGroup name='cart' dynamic='true' compound='true'>"
         "<Shape name='part' shapeId='1' compoundChild='true'/>"
         "<TransformGroup name='hinge' joint='true' rotMinX='-0.5' rotMaxX='0.5' rotMinY='0' rotMaxY='0' "
         "rotMinZ='-1' rotMaxZ='1' transMinX='-0.1' transMaxX='0.1' transMinY='0' transMaxY='0' transMinZ='0' "
         "transMaxZ='0' xAxisDrive='true' yAxisDrive='false' zAxisDrive='true' drivePos='true' "
         "driveForceLimit='50' driveSpring='10' driveDamping='2' projection='true' projDistance='0.1' "
         "projAngle='0.2' breakableJoint='true' jointBreakForce='100' jointBreakTorque='40'>"
         "<Shape name='flap' shapeId='1' dynamic='true'/></TransformGroup></TransformGroup>");
    // Cleared before the checks, so the static observer does not keep pointing at recorder after
    // it goes out of scope.
    I3DAttributes::setReadObserver(nullptr);
    // gtest builds the streamed message only on failure, and then the set has an entry to print.
    EXPECT_TRUE(recorder.undocumented.empty()) << *recorder.undocumented.begin();

    const PhysicsRBObject* ground = body("ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->getFlags(), kRigidBody | kStatic);  // collision off
    EXPECT_EQ(ground->getSettings().collisionMask, 5u);
    EXPECT_FLOAT_EQ(ground->getSettings().material.restitution, 0.25f);
    EXPECT_FLOAT_EQ(ground->getSettings().material.staticFriction, 0.8f);
    EXPECT_FLOAT_EQ(ground->getSettings().material.dynamicFriction, 0.6f);
    EXPECT_FLOAT_EQ(ground->getSettings().skinWidth, 0.02f);
    ASSERT_NE(body("crate"), nullptr);
    EXPECT_EQ(body("crate")->getFlags(), kRigidBody | kDynamic | kCollision);
    EXPECT_FLOAT_EQ(body("crate")->getSettings().density, 2.0f);
    EXPECT_EQ(body("crate")->getSettings().solverIterations, 8);
    ASSERT_NE(body("lift"), nullptr);
    EXPECT_EQ(body("lift")->getFlags(), kRigidBody | kKinematic | kCollision | kTrigger);
    ASSERT_NE(body("cart"), nullptr);
    // kIndependentChildren may or may not be set on the compound parent, so it is masked out
    // before comparing.
    EXPECT_EQ(body("cart")->getFlags() & ~kIndependentChildren, kRigidBody | kDynamic | kCompound | kCollision);
    ASSERT_NE(body("part"), nullptr);
    // The compound child carries no static, dynamic or kinematic flag.
    EXPECT_EQ(body("part")->getFlags(), kRigidBody | kCompoundChild | kCollision);

    auto* hinge = dynamic_cast<PhysicsJointObject*>(node("hinge")->getPhysicsObject());
    ASSERT_NE(hinge, nullptr);
    const JointDesc& d = hinge->getSetup().desc;
    EXPECT_EQ(d.rotation[0].motion, JointAxis::Motion::Limited);
    EXPECT_FLOAT_EQ(d.rotation[0].min, -0.5f);
    EXPECT_FLOAT_EQ(d.rotation[2].max, 1.0f);
    EXPECT_EQ(d.translation[0].motion, JointAxis::Motion::Limited);
    EXPECT_FLOAT_EQ(d.translation[0].max, 0.1f);
    // Drive flags are indexed x, y, z, matching xAxisDrive='true', yAxisDrive='false' and
    // zAxisDrive='true'.
    EXPECT_TRUE(d.drive[0] && !d.drive[1] && d.drive[2] && d.positionDrive);
    EXPECT_FLOAT_EQ(d.driveForceLimit, 50.0f);
    EXPECT_FLOAT_EQ(d.driveSpring, 10.0f);
    EXPECT_FLOAT_EQ(d.driveDamping, 2.0f);
    EXPECT_TRUE(d.breakable);
    EXPECT_FLOAT_EQ(d.breakForce, 100.0f);
    EXPECT_FLOAT_EQ(d.breakTorque, 40.0f);
    EXPECT_TRUE(hinge->getSetup().projection);

    // The joint joins the cart to the flap in the world.
    context->physicsUpdate(1000.0f / 60.0f);
    // Looked up by the hinge node's id after one update. A positive id shows the joint exists in
    // the world.
    EXPECT_GT(context->getJointId(node("hinge")->getId()), 0);
}

// Each bad value sits on its own dynamic body, 2 apart along x so the unit cubes leave a gap of 1.
// Each must log its exact warning naming that body. Every checked setting keeps its default:
// density 1, restitution 0, both frictions 0.5 and skin width 0.01.
TEST_F(PhysicsElementsTest, BadValuesKeepTheirDefaultsWithAWarning) {
    struct Case {
        const char* attribute;
        const char* warning;
    };
    const Case cases[] = {
        {"density='-1'", "Warning: b0: density must be a positive number, 1.0 used\n"},
        {"density='nan'", "Warning: b1: density must be a positive number, 1.0 used\n"},
        {"restitution='2'", "Warning: b2: restitution out of range, 0 used\n"},
        {"staticFriction='-1'", "Warning: b3: staticFriction out of range, 0.5 used\n"},
        {"dynamicFriction='inf'", "Warning: b4: dynamicFriction out of range, 0.5 used\n"},
        {"skinWidth='0'", "Warning: b5: skinWidth must be a positive number, 0.01 used\n"},
    };
    std::string scene;
    int i = 0;
    for (const Case& c : cases) {
        // For i = 2 this gives <Shape name='b2' shapeId='1' dynamic='true' translation='4 0 0'
        // restitution='2'/>.
        scene += "<Shape name='b" + std::to_string(i) + "' shapeId='1' dynamic='true' translation='" +
                 std::to_string(2 * i) + " 0 0' " + c.attribute + "/>";
        ++i;
    }
    load(scene);
    i = 0;
    for (const Case& c : cases) {
        EXPECT_NE(log.text().find(c.warning), std::string::npos) << c.warning << log.text();
        const PhysicsRBObject* b = body("b" + std::to_string(i++));
        ASSERT_NE(b, nullptr) << c.attribute;
        // All five settings are checked on every body, so a bad value must not disturb the others
        // either.
        EXPECT_EQ(b->getSettings().density, 1.0f);
        EXPECT_EQ(b->getSettings().material.restitution, 0.0f);
        EXPECT_EQ(b->getSettings().material.staticFriction, 0.5f);
        EXPECT_EQ(b->getSettings().material.dynamicFriction, 0.5f);
        EXPECT_EQ(b->getSettings().skinWidth, 0.01f);
    }
}

// Bodies of a load without physics keep their settings and stay out of the
// simulation; with physics a crate falls onto the ground and rests on it.
TEST_F(PhysicsElementsTest, OnlyALoadWithPhysicsSimulatesItsBodies) {
    // Both passes share one fixture, and the pass without physics runs first. The previous pass's
    // root is destroyed before each load.
    for (bool addPhysics : {false, true}) {
        destroyEntity(root);
        load("<Shape name='ground' shapeId='1' static='true' scale='20 1 20' translation='0 -0.5 0'/>"
             "<Shape name='crate' shapeId='1' dynamic='true' translation='0 3 0'/>",
             addPhysics);
        // The same number of updates runs in both passes, so only addPhysics decides whether the
        // crate moves.
        for (int i = 0; i < 150; ++i) context->physicsUpdate(1000.0f / 60.0f);
        ASSERT_NE(body("crate"), nullptr);
        const float y = node("crate")->getLocalTransform().getTranslation().y;
        // The ground's top is at 0 (centre −0.5, unit height at y scale 1), so a resting unit
        // crate has its centre at 0.5. Without physics it stays at its loaded 3.
        if (addPhysics) EXPECT_NEAR(y, 0.5f, 0.01f);
        else EXPECT_FLOAT_EQ(y, 3.0f);
    }
}

}  // namespace
