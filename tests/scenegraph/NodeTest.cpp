/*
 * Tests scene nodes: class bits and names, parent and child linking, lazily updated world
 * transforms and their change events, and reading components back from matrices. It also covers
 * children that do not inherit their parent's transform, RenderContext letting go of deleted
 * nodes, light cones and spheres, camera aiming, and cached bounds. A child added with addChild is
 * deleted with its parent, so the tests delete only roots and unlinked nodes.
 */
#include "SceneTestSupport.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/TransformGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Compares each axis separately, with a default tolerance of 1e-4.
void expectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Counts transform and world-transform events. lastMarker records the most recent event argument.
class CountingListener : public ActionListener {
public:
    void actionPerformed(Entity*, ActionEvent event, int argument, int) override {
        if (event == kTransformChangedEvent) ++transformEvents;
        if (event == kWorldTransformChangedEvent) ++worldEvents;
        lastMarker = static_cast<uint32_t>(argument);
    }
    int transformEvents = 0, worldEvents = 0;
    uint32_t lastMarker = 0;
};

TEST(Node, ClassBitsAndNames) {
    Camera camera("c", 60, 1, 100);
    // The bits are compared as one combined value, so any added or missing bit fails.
    EXPECT_EQ(camera.getClassBits(), 0x2u | 0x10 | 0x20 | 0x40 | 0x8000);
    EXPECT_STREQ(camera.getClassName(), "Camera");
    LightSource light("l", LightParameters());
    EXPECT_STREQ(light.getClassName(), "Light");
    EXPECT_TRUE(light.hasClassBits(0x2000));
    TransformGroup tg("t");
    EXPECT_STREQ(tg.getClassName(), "TransformGroup");
    EXPECT_TRUE(tg.isVisible());
    // By default the object mask has all 16 low bits set.
    EXPECT_EQ(tg.getObjectMask(), 0xffffu);
}

TEST(Node, LinkingMovesAndRefusesCycles) {
    LogCapture log;
    auto* a = new TransformGroup("a");
    auto* b = new TransformGroup("b");
    auto* c = new TransformGroup("c");
    a->addChild(b);
    b->addChild(c);
    EXPECT_EQ(c->getParent(), b);

    // Under its own descendant: refused, tree unchanged.
    EXPECT_EQ(c->addChild(a), -1);
    EXPECT_EQ(a->addChild(a), -1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_TRUE(log.contains("Error: link"));

    // Moving to another parent removes it from the old one.
    a->addChild(c);
    EXPECT_EQ(b->getNumChildren(), 0);
    EXPECT_EQ(a->getNumChildren(), 2);
    EXPECT_EQ(a->getChildAt(1), c);

    const int bId = b->getId(), cId = c->getId();
    c->unlink();
    EXPECT_EQ(c->getParent(), nullptr);
    delete a;  // deletes b with it, c is unlinked and survives
    // Registry lookups show that b was destroyed with a, while the unlinked c is still registered.
    EXPECT_EQ(EntityRegistry::instance().lookup(bId), nullptr);
    EXPECT_EQ(EntityRegistry::instance().lookup(cId), c);
    delete c;
}

TEST(Node, WorldTransformsFollowTheHierarchyLazily) {
    TransformGroup root("root");
    auto* child = new TransformGroup("child");
    root.addChild(child);
    // A quarter turn about Y and a scale of 2 apply before the child's offset.
    root.setComponents(Vector3(10, 0, 0), Vector3(0, 1.5707964f, 0), Vector3(2, 2, 2));
    child->setTranslation(Vector3(1, 0, 0));
    // Rotated 90 degrees about Y and scaled by 2: local +X goes to world -Z.
    expectNear(child->getWorldTransform().getTranslation(), Vector3(10, 0, -2));

    CountingListener listener;
    child->addWorldTransformListener(&listener);
    root.setTranslation(Vector3(0, 5, 0));
    // The first change marks the child stale and fires one world event.
    EXPECT_EQ(listener.worldEvents, 1);
    root.setTranslation(Vector3(0, 6, 0));  // child still stale: no second event
    // While the child stays stale, further changes send no more events until its world transform
    // is read.
    EXPECT_EQ(listener.worldEvents, 1);
    expectNear(child->getWorldTransform().getTranslation(), Vector3(0, 6, -2));
    child->removeWorldTransformListener(&listener);
}

TEST(Node, RotationRoundTripsAndMatrixChangesRefreshComponents) {
    TransformGroup tg("t");
    tg.setRotation(Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(tg.getRotation(), Vector3(0.1f, 0.2f, 0.3f));  // exactly, no decomposition

    tg.setScale(Vector3(3, 3, 3));
    // Direction +X with up +Y.
    tg.setDirection(Vector3(1, 0, 0), Vector3(0, 1, 0));
    // setDirection resets the scale; +Z now points along +X.
    expectNear(tg.getScale(), Vector3(1, 1, 1));
    expectNear(tg.getLocalTransform().getColumn(2), Vector3(1, 0, 0));
    expectNear(tg.getRotation(), Vector3(0, 1.5707964f, 0));

    // A scaled matrix from outside (physics, animation) decomposes into its
    // true angles and scale.
    tg.setLocalTransform(Matrix4::compose(Vector3(1, 2, 3), Vector3(0.4f, -0.3f, 0.2f), Vector3(4, 0.5f, 2)), 0);
    expectNear(tg.getRotation(), Vector3(0.4f, -0.3f, 0.2f));
    expectNear(tg.getScale(), Vector3(4, 0.5f, 2));
    expectNear(tg.getTranslation(), Vector3(1, 2, 3));

    // Up parallel to the direction: the rotation is kept.
    tg.setRotation(Vector3(0.5f, 0, 0));
    // setDirection reports failure when up is parallel to the direction.
    EXPECT_FALSE(tg.setDirection(Vector3(0, 2, 0), Vector3(0, 1, 0)));
    EXPECT_EQ(tg.getRotation(), Vector3(0.5f, 0, 0));
}

TEST(Node, NonInheritingChildKeepsItsWorldPosition) {
    TransformGroup parent("p");
    auto* child = new TransformGroup("c");
    parent.addChild(child);
    child->setTranslation(Vector3(1, 2, 3));
    expectNear(child->getWorldTransform().getTranslation(), Vector3(1, 2, 3));
    child->setInheritTransform(false);
    parent.setComponents(Vector3(5, 0, 0), Vector3(0, 0, 1), Vector3(1, 1, 1));
    expectNear(child->getWorldTransform().getTranslation(), Vector3(1, 2, 3));
    // With inheritance off, the child's world position stays fixed, so its local translation
    // changes to cancel the parent's move.
    EXPECT_NE(child->getTranslation(), Vector3(1, 2, 3));  // the local side absorbed the move
}

// Any sequence of changes to the ancestors, with or without reads in
// between, leaves a non-inheriting node where it was in the world.
TEST(Node, NonInheritingChildKeepsItsWorldPositionThroughSeveralChanges) {
    // One change to an ancestor, or a read of the child, applied in order.
    struct Step {
        int node;  // 0 grandparent, 1 parent
        int what;  // 0 translation, 1 rotation, 2 scale, 3 read the child
    };
    const std::vector<std::vector<Step>> sequences = {
        {{1, 0}, {1, 1}},                  // move, then turn: no read between
        {{1, 0}, {1, 1}, {1, 2}, {1, 0}},  // four changes
        {{0, 0}, {1, 1}, {0, 1}},          // grandparent and parent mixed
        {{1, 0}, {0, 3}, {1, 1}},          // with a read in between
    };
    for (size_t n = 0; n < sequences.size(); ++n) {
        SCOPED_TRACE(n);
        TransformGroup grandparent("g");
        auto* parent = new TransformGroup("p");
        auto* child = new TransformGroup("c");
        grandparent.addChild(parent);
        parent->addChild(child);
        parent->setTranslation(Vector3(0, 1, 0));
        child->setTranslation(Vector3(1, 2, 3));
        // The starting world position is captured while the child still inherits, and every
        // sequence must end there.
        const Vector3 start = child->getWorldTransform().getTranslation();
        child->setInheritTransform(false);
        float k = 1.0f;
        for (const Step& step : sequences[n]) {
            TransformGroup* target = step.node == 0 ? &grandparent : parent;
            // k grows each step, so every change uses new values.
            k += 0.5f;
            if (step.what == 0) target->setTranslation(Vector3(k, -k, 2 * k));
            if (step.what == 1) target->setRotation(Vector3(0.3f * k, 0.2f, -0.1f * k));
            if (step.what == 2) target->setScale(Vector3(k, 1, 2));
            if (step.what == 3) child->getWorldTransform();
        }
        expectNear(child->getWorldTransform().getTranslation(), start);
    }
}

TEST(Node, RenderContextForgetsDeletedCameraAndRoot) {
    // A process-wide singleton. reset at the end keeps the state from reaching other tests.
    RenderContext& rc = RenderContext::instance();
    auto* root = new TransformGroup("root");
    auto* camera = new Camera("cam", 60, 1, 100);
    root->addChild(camera);
    rc.setRootNode(root);
    rc.setCamera(camera);
    // Deleting the camera clears the context's camera, while the root stays set.
    delete camera;
    EXPECT_EQ(rc.getCamera(), nullptr);
    EXPECT_EQ(rc.getRootNode(), root);
    delete root;
    EXPECT_EQ(rc.getRootNode(), nullptr);
    rc.reset();
}

TEST(Node, SpotLightConeAndSphere) {
    LightParameters p;
    p.type = LightParameters::SPOT;
    // A 60 degree cone has a 30 degree half angle, which is 0.5235988 radians. A drop-off of 0
    // makes the inner cone equal to the outer cone.
    p.coneAngle = 60;
    p.dropOff = 0;
    p.range = 10;
    p.decayRate = 0;
    LightSource light("spot", p);
    EXPECT_NEAR(light.getCosHalfCone(), std::cos(0.5235988f), 1e-6f);
    EXPECT_NEAR(light.getCosInnerCone(), std::cos(0.5235988f), 1e-6f);
    // A decay rate of 0 is stored as 1.
    EXPECT_EQ(light.getParameters().decayRate, 1);
    // Radius = range * 0.5 / cos(inner) = 5 / cos 30 degrees, about 5.774. The centre lies on -Z
    // at -r, so the sphere passes through the light's position.
    const float r = 10 * 0.5f / light.getCosInnerCone();
    EXPECT_NEAR(light.getLightSphere().radius(), r, 1e-5f);
    EXPECT_NEAR(light.getLightSphere().center().z, -r, 1e-5f);

    LightParameters clamped = p;
    clamped.dropOff = 9;
    light.setParameters(clamped);
    // A drop-off of 9 is clamped to 5, and the inner cone's cosine becomes 1.
    EXPECT_EQ(light.getParameters().dropOff, 5.0f);
    EXPECT_NEAR(light.getCosInnerCone(), 1.0f, 1e-6f);

    TransformGroup parent("p");
    auto* l = new LightSource("point", LightParameters());
    parent.addChild(l);
    l->setTranslation(Vector3(3, 0, 0));
    // A default point light gives the parent a sphere of radius 1 at the light's position.
    EXPECT_NEAR(parent.getLocalBounds(BOUNDS_LIGHT).radius(), 1.0f, 1e-6f);
    l->setRange(4);  // the sphere change reaches the parent
    EXPECT_NEAR(parent.getLocalBounds(BOUNDS_LIGHT).radius(), 4.0f, 1e-6f);
    EXPECT_EQ(parent.getLocalBounds(BOUNDS_LIGHT).center(), Vector3(3, 0, 0));
}

TEST(Node, CameraAimSpringsTowardsTheTarget) {
    TransformGroup parent("p");
    auto* camera = new Camera("cam", 60, 1, 100);
    parent.addChild(camera);
    parent.setTranslation(Vector3(0, 10, 0));
    camera->setComponents(Vector3(0, 0, 10), Vector3(0, 0.3f, 0), Vector3(1, 1, 1));
    const Vector3 before = camera->getWorldTransform().getTranslation();
    // The camera sits at world (0, 10, 10) and the target at (0, 10, 0), so D = (0, 0, 10). The
    // rate of 0.5 with spring 0.2 moves it about 1 unit towards the target.
    camera->aim(Vector3(0, 10, 0), 0.0f, 0.5f, 0.2f);
    const Vector3 after = camera->getWorldTransform().getTranslation();
    // P - D * rate * (spring + 0.00065 / s^2) with D = (0, 0, 10), s = 100.
    expectNear(after, before - Vector3(0, 0, 10) * (0.5f * (0.2f + 0.00065f / 10000.0f)));
    // Aiming with these arguments leaves the rotation unchanged.
    expectNear(camera->getRotation(), Vector3(0, 0.3f, 0));
    camera->aim(Vector3(0, 10, 0), 2.0f, 0.0f, 0.0f);  // forward offset only
    const Vector3 z = camera->getWorldTransform().getColumn(2).normalized();
    expectNear(camera->getWorldTransform().getTranslation(), after + z * 2.0f);
}

TEST(Node, BoundsAreCachedAndRefreshed) {
    TransformGroup root("root");
    auto* a = new TransformGroup("a");
    auto* b = new TransformGroup("b");
    root.addChild(a);
    a->addChild(b);
    auto* light = new LightSource("l", LightParameters());
    b->addChild(light);
    a->setTranslation(Vector3(5, 0, 0));
    // The light sits under b, under a, and a has moved 5 along X.
    EXPECT_EQ(root.getWorldBounds(BOUNDS_LIGHT).center(), Vector3(5, 0, 0));
    // A move deep down reaches the cached spheres above.
    b->setTranslation(Vector3(0, 3, 0));
    // b's move updates the cached spheres of both a and root.
    EXPECT_EQ(root.getWorldBounds(BOUNDS_LIGHT).center(), Vector3(5, 3, 0));
    EXPECT_EQ(light->getWorldBounds(BOUNDS_LIGHT).center(), Vector3(5, 3, 0));
    // Moving the root moves the world sphere of a descendant whose world
    // matrix was never asked for.
    root.setTranslation(Vector3(0, 0, 7));
    EXPECT_EQ(light->getWorldBounds(BOUNDS_LIGHT).center(), Vector3(5, 3, 7));
    root.setTranslation(Vector3(0, 0, 8));
    EXPECT_EQ(light->getWorldBounds(BOUNDS_LIGHT).center(), Vector3(5, 3, 8));
    // Invisible children still count.
    b->setVisible(false);
    root.setTranslation(Vector3());
    // b is hidden, yet its light still gives the root a sphere of radius 1.
    EXPECT_EQ(root.getWorldBounds(BOUNDS_LIGHT).radius(), 1.0f);
    // Unlinking shrinks the parent's bounds.
    b->unlink();
    // Once b is unlinked, root has no light beneath it and its light bounds have radius 0.
    EXPECT_EQ(root.getLocalBounds(BOUNDS_LIGHT).radius(), 0.0f);
    // b is unlinked and no longer owned by a parent, so it must be deleted here.
    delete b;
}

}  // namespace
