/*
 * Runs the scenegraph functions exposed to Lua against a live scene and checks their results from
 * both the script and C++ sides. The fixture registers the core and scenegraph script functions,
 * creates the scene root and default camera, and loads a prelude whose check() appends each failed
 * condition to the global `failures` string. expectClean runs a chunk and expects that string to
 * be empty, printing the captured log otherwise. Some tests build nodes in C++ and pass their ids
 * into Lua with executeString; others inspect EntityRegistry and RenderContext after script calls.
 */
#include "script/ScriptTestSupport.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Camera.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/NodeCloner.h"
#include "scenegraph/PhysicsObject.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/SceneSetup.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "scenegraph/Shape.h"
#include "script/CoreScriptFunctions.h"

namespace {

// Lua helpers: check(cond, what) collects failures; near(a, b) compares.
const char* kPrelude = R"(
failures = ''
function check(ok, what) if not ok then failures = failures .. what .. '; ' end end
function near(a, b, eps) return a ~= nil and b ~= nil and math.abs(a - b) < (eps or 1e-4) end
function near3(x, y, z, a, b, c, eps) return near(x, a, eps) and near(y, b, eps) and near(z, c, eps) end
)";

class ScenegraphScriptTest : public ScriptTest {
protected:
    // The root and default camera exist before the prelude or any test chunk runs, so scripts can
    // call getRootNode() and getCamera() straight away.
    void SetUp() override {
        ScriptTest::SetUp();
        registerCoreScriptFunctions(*system);
        registerScenegraphScriptFunctions(*system);
        createSceneRoot();
        createDefaultCamera();
        run(kPrelude, "prelude.lua");
    }
    // The scene is destroyed before the script objects, and the base teardown runs last.
    void TearDown() override {
        destroyScene();
        destroyScriptObjects();
        ScriptTest::TearDown();
    }
    // Runs a chunk and expects no failed check and no script error.
    void expectClean(const std::string& code, const char* name) {
        run(code, name);
        // `failures` is a global that is never reset, so a failed check in an earlier run() chunk
        // also shows up here. The captured log is streamed into the message so the script output
        // is visible when the check fails.
        EXPECT_EQ(text("failures"), "") << name << "\n" << log;
    }
};

// The transforms compose parent-first. Base sits at (10,0,0) with a yaw of pi/2, which turns arm's
// local (0,0,5) into (5,0,0), so arm is at (15,0,0). Arm's scale of 2 doubles hand's (1,0,0) to
// (2,0,0), and the yaw turns that into (0,0,-2), so hand is at (15,0,-2).
TEST_F(ScenegraphScriptTest, BuildsMovesClonesAndDeletesAHierarchy) {
    // Further cases the script covers: after base moves to (0,3,0), hand lands at (5,3,-2). An
    // 'Integer' attribute of -7.9 is stored as -7, and an attribute of type 'Double' reads back as
    // nil. A clone's object mask reads 65535 even though the source was set to 3. Deleting a node
    // also deletes its subtree, while unlink() leaves the node alive.
    expectClean(R"(
root = getRootNode()
check(root ~= 0, 'root')
check(getName(root) == 'RootNode', 'root name')
check(getName(getCamera()) == 'default camera', 'default camera')

base = createTransformGroup('base')
arm = createTransformGroup('arm')
hand = createTransformGroup('hand')
check(getParent(base) == nil, 'new node is unlinked')
link(root, base); link(base, arm); link(arm, hand)
check(getParent(hand) == arm and getNumOfChildren(base) == 1, 'links')
check(getChildAt(base, 0) == arm and getChildAt(base, 1) == 0, 'getChildAt')
check(getChild(base, 'arm') == arm and getChild(base, 'ARM') == 0, 'getChild')

setTranslation(base, 10, 0, 0)
setRotation(base, 0, math.pi / 2, 0)
setTranslation(arm, 0, 0, 5)
setScale(arm, 2, 2, 2)
setTranslation(hand, 1, 0, 0)
local x, y, z = getWorldTranslation(arm)
check(near3(x, y, z, 15, 0, 0), 'arm world ' .. tostring(x) .. ' ' .. tostring(z))
x, y, z = getWorldTranslation(hand)
check(near3(x, y, z, 15, 0, -2), 'hand world')
x, y, z = localToWorld(hand, 0, 1, 0)
check(near3(x, y, z, 15, 2, -2), 'localToWorld')
x, y, z = worldToLocal(hand, 15, 2, -2)
check(near3(x, y, z, 0, 1, 0), 'worldToLocal')
x, y, z = localDirectionToWorld(arm, 1, 0, 0)
check(near3(x, y, z, 0, 0, -2), 'localDirectionToWorld')
x, y, z = worldDirectionToLocal(arm, 0, 0, -2)
check(near3(x, y, z, 1, 0, 0), 'worldDirectionToLocal')
x, y, z = getRotation(base)
check(x == 0 and near(y, math.pi / 2) and z == 0, 'getRotation')
x, y, z = getWorldRotation(hand)
check(near3(x, y, z, 0, math.pi / 2, 0), 'getWorldRotation')

-- moving the base moves the whole arm
setTranslation(base, 0, 3, 0)
x, y, z = getWorldTranslation(hand)
check(near3(x, y, z, 5, 3, -2), 'hand after move')

-- a node that does not inherit stays where it is
setInheritTransform(hand, false)
setTranslation(base, 0, 0, 0)
x, y, z = getWorldTranslation(hand)
check(near3(x, y, z, 5, 3, -2), 'non-inheriting hand')
setInheritTransform(hand, true)

-- linking under a descendant is refused
link(hand, base)
check(getParent(base) == root, 'cycle refused')

setUserAttribute(arm, 'hp', 'Integer', -7.9)
setUserAttribute(arm, 'name', 'String', 'left')
setUserAttribute(arm, 'on', 'Boolean', true)
setUserAttribute(arm, 'bad', 'Double', 1)
check(getUserAttribute(arm, 'hp') == -7 and getUserAttribute(arm, 'name') == 'left', 'user attributes')
check(getUserAttribute(arm, 'on') == true and getUserAttribute(arm, 'bad') == nil, 'user attribute types')
setObjectMask(arm, 3)

copy = clone(arm, true)
check(copy ~= 0 and copy ~= arm, 'clone id')
check(getParent(copy) == base and getNumOfChildren(base) == 2, 'clone linked to the same parent')
check(getName(copy) == 'arm' and getNumOfChildren(copy) == 1, 'clone copies the subtree')
check(getObjectMask(copy) == 65535, 'clone resets the object mask')
check(getUserAttribute(copy, 'name') == 'left', 'clone copies attributes')
x, y, z = getScale(copy)
check(near3(x, y, z, 2, 2, 2), 'clone scale')
loose = clone(hand, false)
check(getParent(loose) == nil, 'unlinked clone')

copyChild = getChildAt(copy, 0)
delete(copy)
check(getNumOfChildren(base) == 1, 'delete unlinks')
check(getName(copyChild) == nil, 'delete takes the subtree')
unlink(arm)
check(getParent(arm) == nil and getName(hand) == 'hand', 'unlink keeps the node')
removeChildAt(root, 99)
check(getClassName(base) == 'TransformGroup', 'class name')
)",
                "hierarchy.lua");
    // This message comes from link(hand, base): base would end up below its own descendant, so
    // base stays under root.
    EXPECT_NE(log.find("Error: link, can't link node 'base' below itself or its descendant 'hand'\n"), std::string::npos);
    // Calling getName on the child of the deleted clone refers to an id that is no longer
    // registered, which logs this message and returns nil.
    EXPECT_NE(log.find("Lua: Unknown entity id: "), std::string::npos);  // the deleted copy's child
}

TEST_F(ScenegraphScriptTest, CamerasProjectAndUnproject) {
    // Failed checks in this chunk are not asserted here. They stay in `failures` until the
    // expectClean call below reads them.
    run(R"(
cam = createCamera('eye', 60, 1, 1000)
link(getRootNode(), cam)
setTranslation(cam, 1, 2, 3)
setRotation(cam, 0, 0.5, 0)
setCamera(cam)
check(getCamera() == cam, 'setCamera')
check(getFovy(cam) == 60 and getNearClip(cam) == 1 and getFarClip(cam) == 1000, 'camera values')
)",
        "camera.lua");
    // The renderer writes the frame matrices at the start of each frame.
    RenderContext::instance().updateFromCamera(4.0f / 3.0f);
    // The point (0,0,-10) lies on the camera's view axis, so it projects to the screen centre
    // (0.5, 0.5) with a depth strictly between 0 and 1. The point at local (2,1,-10) gives sx and
    // sy both above 0.5, so screen y grows upward. unProject only needs to match within 1e-2.
    // Passing the root, which is not a camera, to setCamera leaves the active camera unchanged.
    expectClean(R"(
-- a point straight ahead of the camera (its -Z axis)
local x, y, z = localToWorld(cam, 0, 0, -10)
local sx, sy, depth = project(x, y, z)
check(near(sx, 0.5) and near(sy, 0.5), 'straight ahead ' .. tostring(sx) .. ' ' .. tostring(sy))
check(depth > 0 and depth < 1, 'depth')
local ux, uy, uz = unProject(sx, sy, depth)
check(near3(ux, uy, uz, x, y, z, 1e-2), 'unProject')
-- right of the view lands right of the centre
x, y, z = localToWorld(cam, 2, 1, -10)
sx, sy = project(x, y, z)
check(sx > 0.5 and sy > 0.5, 'upper right')
setCamera(getRootNode())
check(getCamera() == cam, 'setCamera ignores a non-camera')
)",
                "project.lua");
    // Deleting the active camera leaves no dangling camera behind.
    run("delete(cam)\nnoCamera = tostring(getCamera() == nil)", "delete.lua");
    // After the active camera is deleted, getCamera() returns nil in Lua and RenderContext holds
    // no camera either.
    EXPECT_EQ(text("noCamera"), "true") << log;
    EXPECT_EQ(RenderContext::instance().getCamera(), nullptr);
}

TEST_F(ScenegraphScriptTest, StaleIdsAndShapes) {
    TriangleSetData d;
    d.vertexCount = 3;
    d.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    d.indices = {0, 1, 2};
    // The shape is built and linked under the root in C++, and only its numeric id is handed to
    // Lua.
    auto* shape = new Shape("mesh");
    shape->setGeometry(new IndexedTriangleSetGeometry("tri", d, nullptr));
    static_cast<Node*>(RenderContext::instance().getRootNode())->addChild(shape);
    system->executeString("shapeId = " + std::to_string(shape->getId()));
    // The global `shape` is undefined in Lua, so the first getGeometry call receives nil; the
    // second call overwrites `geometry` with the result for the real id. After delete(n), the id n
    // is stale when setTranslation uses it. The log check below only needs some unknown-entity
    // message to appear.
    run(R"(
geometry = getGeometry(shape)
geometry = getGeometry(shapeId)
light = 0
n = createTransformGroup('gone')
delete(n)
setTranslation(n, 1, 2, 3)
)",
        "stale.lua");
    EXPECT_EQ(number("geometry"), 0);  // a triangle mesh is no registered entity
    EXPECT_NE(log.find("Lua: Unknown entity id: "), std::string::npos);
}

TEST_F(ScenegraphScriptTest, ShutdownDestroysUnlinkedScriptNodes) {
    run("a = createTransformGroup('a')\nb = createTransformGroup('b')\nlink(a, b)\nc = createTransformGroup('c')\n"
        "link(getRootNode(), c)\nd = clone(c, false)");
    // Lua numbers come back as doubles and are cast to ints to match the registry ids.
    const int a = static_cast<int>(number("a")), b = static_cast<int>(number("b")), c = static_cast<int>(number("c"));
    // Only a and b are unlinked from the root: b hangs under a, and a has no parent. c is linked
    // under the root, so it survives this call and is removed only when destroyScene tears down
    // the tree.
    destroyScenegraphScriptNodes();
    EXPECT_EQ(EntityRegistry::instance().lookup(a), nullptr);
    EXPECT_EQ(EntityRegistry::instance().lookup(b), nullptr);
    EXPECT_NE(EntityRegistry::instance().lookup(c), nullptr);  // goes with the root
    destroyScene();
    EXPECT_EQ(EntityRegistry::instance().lookup(c), nullptr);
    EXPECT_EQ(RenderContext::instance().getRootNode(), nullptr);
}

// Overriding isDynamicRigidBody alone is enough to make setScale apply its rule for dynamic
// objects.
class DynamicBody : public PhysicsObject {
public:
    bool isDynamicRigidBody() const override { return true; }
};

// A scale of (1,1,1) passes without any log output. A scale of (2,1,1) logs the error, yet
// getScale still reports 2 for x, so the value is applied anyway.
TEST_F(ScenegraphScriptTest, ScaleOfADynamicBodyIsReportedAndApplied) {
    auto* body = new TransformGroup("body");
    body->setPhysicsObject(new DynamicBody());
    static_cast<Node*>(RenderContext::instance().getRootNode())->addChild(body);
    system->executeString("body = " + std::to_string(body->getId()));
    run("setScale(body, 1, 1, 1)", "one.lua");
    EXPECT_EQ(log, "");
    run("setScale(body, 2, 1, 1)\nsx = getScale(body)", "two.lua");
    EXPECT_EQ(log, "Error: setScale, scale is not allowed for dynamic objects\n");
    EXPECT_EQ(number("sx"), 2);
}

TEST_F(ScenegraphScriptTest, CloneCallsOnCreateAndRebindsSkins) {
    // A skinned shape whose skeleton is its sibling: cloning the shape alone
    // copies the skeleton beside the original and binds the copy to it.
    TriangleSetData d;
    d.vertexCount = 3;
    d.vertexFlags = TriangleSetData::BLEND_WEIGHTS;
    d.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    d.blendWeights.assign(12, 0.25f);
    d.blendIndices.assign(12, 0);
    d.indices = {0, 1, 2};
    Node* root = RenderContext::instance().getRootNode();
    auto* character = new TransformGroup("character");
    root->addChild(character);
    auto* skeleton = new TransformGroup("hips");
    auto* spine = new TransformGroup("spine");
    character->addChild(skeleton);
    skeleton->addChild(spine);
    auto* skin = new Shape("skin");
    character->addChild(skin);
    RefPtr<Geometry> geometry(new IndexedTriangleSetGeometry("skin", d, nullptr));
    skin->setGeometry(geometry.get());
    skin->bindSkin({skeleton, spine});
    // The onCreate attribute names the Lua function that is called for each clone. That function
    // is defined in the next line, before cloning.
    skin->setUserAttribute("onCreate", UserAttribute::makeCallback("created"));

    run("createdIds = ''\nfunction created(id) createdIds = createdIds .. getName(id) end");
    // The script system is passed so the onCreate callback can run. It runs once, with the copy's
    // id, which is why createdIds ends up as "skin".
    RawTransformGroup* copy = NodeCloner::clone(*skin, true, true, system.get());
    ASSERT_NE(copy, nullptr);
    auto* skinCopy = static_cast<Shape*>(copy);
    EXPECT_EQ(skinCopy->getGeometry(), geometry.get());
    // The three references are the local RefPtr, the original skin and the copy, so the copy
    // shares the geometry instead of duplicating it.
    EXPECT_EQ(geometry->getRefCount(), 3);
    ASSERT_EQ(skinCopy->getBones().size(), 2u);
    // The copy's bones are new nodes: a copied hips under character and a copied spine under that.
    // Character therefore holds four children: hips, skin, the skin copy and the hips copy.
    EXPECT_NE(skinCopy->getBones()[0], skeleton);
    EXPECT_EQ(skinCopy->getBones()[0]->getParent(), character);
    EXPECT_EQ(skinCopy->getBones()[1]->getParent(), skinCopy->getBones()[0]);
    EXPECT_EQ(character->getNumChildren(), 4);
    EXPECT_EQ(text("createdIds"), "skin");
    EXPECT_TRUE(skinCopy->getShapeFlags() & Shape::SKINNED);

    // With the skeleton gone the copy is no longer skinned.
    delete skeleton;
    // With the skeleton deleted, this clone gets no script system and no onCreate call, and it
    // comes out without the SKINNED flag. The test owns the copy and deletes it directly.
    RawTransformGroup* orphanCopy = NodeCloner::clone(*skin, false, false, nullptr);
    EXPECT_FALSE(static_cast<Shape*>(orphanCopy)->getShapeFlags() & Shape::SKINNED);
    delete orphanCopy;
}

}  // namespace
