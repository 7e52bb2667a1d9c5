/*
 * Checks VisibilityWalker against BruteForce, a from-scratch evaluation of the same culling rules,
 * and adds targeted cases for LOD choice, cull override, clip distances and lights. TestView
 * implements the view interface: it builds a frustum from a camera position and yaw, and records
 * the ids the walker reports. RandomScene grows a seeded tree and then mutates it between rounds,
 * so any state the walker keeps has to follow each change. Shape and light lists are compared as
 * multisets, except for the combined walk, which must reproduce the separate walks in the same
 * order.
 */
#include "base/3d/Frustum.h"
#include "scenegraph/Camera.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"
#include "scenegraph/VisibilityWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

namespace {

// TestView has no parent view and never measures from one, so every distance is taken from its own
// camera position.
class TestView : public IVisibilityView {
public:
    uint32_t getObjectMask() const override { return mask; }
    const CullingBody& getCullingBody() const override { return frustum; }
    Vector3 getCameraPosition() const override { return camera; }
    const IVisibilityView* getParentView() const override { return nullptr; }
    bool measuresFromParent() const override { return false; }
    void addShape(Shape& shape, const Matrix4&, float) override { shapes.push_back(shape.getId()); }
    void addLight(LightSource& light, const Matrix4&, float) override { lights.push_back(light.getId()); }
    RenderStatistics& getStatistics() override { return stats; }
    const ViewFrameInfo& getFrameInfo() const override { return frame; }

    // The view matrix is the inverse of the camera's world transform, built from the position, a
    // rotation about Y only, and unit scale. The frustum is taken from the lens projection for 1.5
    // multiplied by that view matrix.
    void lookFrom(const Vector3& position, float yaw) {
        camera = position;
        const Matrix4 world = Matrix4::compose(position, Vector3(0, yaw, 0), Vector3(1, 1, 1));
        Matrix4 view;
        world.inverseAffine(view);
        Camera lens("lens", 60, 0.5f, 500, false);
        frustum.setFromMatrix(lens.getProjectionMatrix(1.5f) * view);
    }
    // Clearing the lists and statistics between walks makes each comparison see exactly one walk.
    void reset() {
        shapes.clear();
        lights.clear();
        stats.reset();
    }

    uint32_t mask = 0xffff;
    Frustum frustum;
    Vector3 camera;
    std::vector<int> shapes, lights;
    RenderStatistics stats;
    ViewFrameInfo frame;
};

// Vertex i takes its coordinates from its bits: bit 0 gives x, bit 1 gives y and bit 2 gives z, so
// i=5 is (1,-1,1). The four triangles cover only the z=-1 and z=+1 faces.
Geometry* makeCube() {
    TriangleSetData d;
    d.vertexCount = 8;
    for (int i = 0; i < 8; ++i)
        d.positions.insert(d.positions.end(), {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    d.indices = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};
    d.subsets.push_back({0, 8, 0, 12});
    return new IndexedTriangleSetGeometry("cube", d, nullptr);
}

// The same rules evaluated from scratch, without any cached matrix or
// sphere.
class BruteForce {
public:
    BruteForce(const VisibilitySettings& s, TestView& v) : settings(s), view(v) {}

    // World matrices are rebuilt by recursing up to the top and taking parent * local at each
    // level, so no cached value is used.
    static Matrix4 world(RawTransformGroup& n) {
        RawTransformGroup* parent = asRawTransformGroup(n.getParent());
        return parent ? Matrix4::affineProduct(world(*parent), n.getLocalTransform()) : n.getLocalTransform();
    }
    // Each sphere is merged through n's local transform, so the result is in n's parent space.
    // Visibility and LOD choice are ignored here, so a group's sphere encloses every descendant of
    // the requested kind: geometry or light.
    static BoundingSphere localBounds(RawTransformGroup& n, int kind) {
        BoundingSphere s;
        const Matrix4& local = n.getLocalTransform();
        if (Shape* shape = asShape(&n))
            if (kind == BOUNDS_GEOMETRY && shape->getGeometry()) s.merge(shape->getGeometry()->getBoundingSphere(), &local);
        if (LightSource* light = asLightSource(&n))
            if (kind == BOUNDS_LIGHT) s.merge(light->getLightSphere(), &local);
        for (Node* c : n.getChildren())
            if (RawTransformGroup* child = asRawTransformGroup(c)) s.merge(localBounds(*child, kind), &local);
        return s;
    }
    // Only the parent's world matrix is applied, because localBounds already includes n's own
    // local transform.
    static BoundingSphere worldBounds(RawTransformGroup& n, int kind) {
        BoundingSphere s = localBounds(n, kind);
        if (RawTransformGroup* parent = asRawTransformGroup(n.getParent())) s.transform(world(*parent));
        return s;
    }

    // A cull override on the node, or the global override, accepts the node without any test. gap
    // is the distance from the camera to the sphere's surface. With useClip, the limit is the
    // coefficient times the node's clip distance: at 0.75 and 100 the limit is 75, so a gap of 74
    // passes and 76 fails.
    bool passes(RawTransformGroup& n, const BoundingSphere& s, bool useClip) const {
        if (n.getCullOverride() || settings.globalCullOverride) return true;
        const float gap = (s.center() - view.camera).length() - s.radius();
        return s.isInside(view.frustum) && gap < settings.globalClipDistance &&
               (!useClip || gap < settings.viewDistanceCoefficient * n.getClipDistance());
    }

    // The child to walk, or null.
    static RawTransformGroup* walked(Node* c, const Vector3& lodPosition) {
        RawTransformGroup* child = asRawTransformGroup(c);
        if (!child || !child->isVisible()) return nullptr;
        LODTransformGroup* lod = asLODTransformGroup(child);
        if (!lod) return child;
        if (lod->getNumChildren() == 0) return nullptr;
        const float d = (world(*lod).getTranslation() - lodPosition).length();
        int choice = lod->getNumChildren() - 1;
        for (int k = 1; k < 8; ++k)
            if (d < lod->getThreshold(k)) { choice = k - 1; break; }
        choice = std::min(choice, lod->getNumChildren() - 1);
        RawTransformGroup* chosen = asRawTransformGroup(lod->getChildAt(choice));
        return chosen && chosen->isVisible() ? chosen : nullptr;
    }

    // The mask test runs before the bounds test. A node that fails either test prunes its whole
    // subtree, but a NOT_RENDERED shape still lets its children be walked.
    void shapes(RawTransformGroup& n, bool castersOnly, std::vector<int>& out) {
        if ((n.getObjectMask() & view.mask) == 0) return;
        if (!passes(n, worldBounds(n, BOUNDS_GEOMETRY), true)) return;
        if (Shape* s = asShape(&n))
            if (!(s->getShapeFlags() & Shape::NOT_RENDERED) && (!castersOnly || (s->getShapeFlags() & Shape::CASTS_SHADOWS)))
                out.push_back(s->getId());
        for (Node* c : n.getChildren())
            if (RawTransformGroup* child = walked(c, view.camera)) shapes(*child, castersOnly, out);
    }

    // Lights have no mask test, and passes() is called without the clip-distance limit.
    void lights(RawTransformGroup& n, std::vector<int>& out) {
        if (!passes(n, worldBounds(n, BOUNDS_LIGHT), false)) return;
        if (LightSource* l = asLightSource(&n)) out.push_back(l->getId());
        for (Node* c : n.getChildren())
            if (RawTransformGroup* child = walked(c, view.camera)) lights(*child, out);
    }

    const VisibilitySettings& settings;
    TestView& view;
};

class RandomScene {
public:
    // The unique_ptr owns the root, and the tree owns every other node. The nodes vector only
    // indexes the nodes, and all shapes share one cube geometry.
    explicit RandomScene(unsigned seed) : rng(seed), root(new TransformGroup("root")), cube(makeCube()) {
        nodes.push_back(root.get());
    }

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    bool chance(float p) { return uniform(0, 1) < p; }

    // About 10% of nodes are hidden and 5% get a cull override. Half of the nodes get a 1e6 clip
    // distance, which in practice never clips. The shape flags are cleared before they are rolled
    // again, so repeated calls do not pile up flags.
    void randomize(TransformGroup& n) {
        n.setComponents(Vector3(uniform(-60, 60), uniform(-20, 20), uniform(-120, 20)),
                        Vector3(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)),
                        Vector3(uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)));
        n.setVisible(!chance(0.1f));
        n.setCullOverride(chance(0.05f));
        const uint32_t masks[] = {0xffff, 0xffff, 0x1, 0x2, 0x100};
        n.setObjectMask(masks[rng() % 5]);
        const float clips[] = {1e6f, 1e6f, 40.0f, 90.0f};
        n.setClipDistance(clips[rng() % 4]);
        if (Shape* s = asShape(&n)) {
            s->clearShapeFlags(Shape::CASTS_SHADOWS | Shape::NOT_RENDERED);
            if (chance(0.5f)) s->setShapeFlags(Shape::CASTS_SHADOWS);
            if (chance(0.05f)) s->setShapeFlags(Shape::NOT_RENDERED);
        }
    }

    // Node kinds are 50% shapes, 20% lights, 10% LOD groups with thresholds {0,15,40} and 20%
    // plain groups. The parent is picked uniformly from all existing nodes, so shapes and lights
    // can have children too.
    void grow(int count) {
        for (int i = 0; i < count; ++i) {
            TransformGroup* n;
            const int kind = rng() % 10;
            if (kind < 5) {
                auto* s = new Shape("shape");
                s->setGeometry(cube.get());
                n = s;
            } else if (kind < 7) {
                n = new LightSource("light", LightParameters());
            } else if (kind < 8) {
                n = new LODTransformGroup("lod", {0, 15, 40});
            } else {
                n = new TransformGroup("group");
            }
            nodes[rng() % nodes.size()]->addChild(n);
            randomize(*n);
            nodes.push_back(n);
        }
    }

    // The index starts at 1 so the root is never moved or randomized. Case 3 re-parents a node,
    // and a parent chosen from its own subtree is refused.
    void mutate(int count) {
        for (int i = 0; i < count; ++i) {
            TransformGroup* n = nodes[1 + rng() % (nodes.size() - 1)];
            switch (rng() % 4) {
                case 0: n->setTranslation(Vector3(uniform(-60, 60), uniform(-20, 20), uniform(-120, 20))); break;
                case 1: n->setRotation(Vector3(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3))); break;
                case 2: randomize(*n); break;
                case 3: nodes[rng() % nodes.size()]->addChild(n); break;  // cycles are refused
            }
        }
    }

    std::mt19937 rng;
    std::unique_ptr<TransformGroup> root;
    RefPtr<Geometry> cube;
    std::vector<TransformGroup*> nodes;
};

// A multiset keeps duplicates, so a node reported twice does not compare equal to one reported
// once.
std::multiset<int> asSet(const std::vector<int>& v) { return std::multiset<int>(v.begin(), v.end()); }

TEST(VisibilityWalker, MatchesBruteForceOnRandomScenes) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomScene scene(seed);
        scene.grow(300);
        VisibilitySettings settings;
        // Odd seeds use a coefficient of 1 and even seeds 0.75. Seeds 3 and 6 add a global clip of
        // 150; the others effectively have none.
        settings.viewDistanceCoefficient = seed % 2 ? 1.0f : 0.75f;
        settings.globalClipDistance = seed % 3 ? 1e30f : 150.0f;
        TestView view;
        BruteForce brute(settings, view);
        // One walker serves all 12 rounds and the mutations between them, so any state it keeps
        // has to follow every change.
        VisibilityWalker walker(settings);
        size_t seen = 0;
        for (int round = 0; round < 12; ++round) {
            view.lookFrom(Vector3(scene.uniform(-20, 20), 0, scene.uniform(0, 30)), scene.uniform(-0.8f, 0.8f));
            // Rounds 3, 7 and 11 use mask 0x1, which hides nodes whose masks are 0x2 or 0x100.
            view.mask = round % 4 == 3 ? 0x1 : 0xffff;
            for (bool casters : {false, true}) {
                view.reset();
                // The camera position is also passed as the LOD reference point, which matches
                // BruteForce measuring LOD distance from view.camera.
                walker.collectVisibleNodes(view, *scene.root, casters, view.camera);
                std::vector<int> expected;
                brute.shapes(*scene.root, casters, expected);
                ASSERT_EQ(asSet(view.shapes), asSet(expected)) << "seed " << seed << " round " << round;
                seen += expected.size();
            }
            view.reset();
            walker.collectVisibleLights(view, *scene.root);
            std::vector<int> expectedLights;
            brute.lights(*scene.root, expectedLights);
            ASSERT_EQ(asSet(view.lights), asSet(expectedLights)) << "seed " << seed << " round " << round;
            // The one walk the renderer makes gives both lists, in the
            // order of the two walks.
            const std::vector<int> lightsInOrder = view.lights;
            view.reset();
            walker.collectVisibleNodes(view, *scene.root, false, view.camera);
            const std::vector<int> shapesInOrder = view.shapes;
            view.reset();
            // The combined walk must give the shapes in the order of the non-caster node walk and
            // the lights in the order of the light walk, so these comparisons use plain vectors.
            walker.collectVisibleNodesAndLights(view, *scene.root);
            ASSERT_EQ(view.shapes, shapesInOrder) << "seed " << seed << " round " << round;
            ASSERT_EQ(view.lights, lightsInOrder) << "seed " << seed << " round " << round;
            scene.mutate(40);
        }
        EXPECT_GT(seen, 0u);  // the scenes are not all culled away
    }
}

struct LodScene {
    // The LOD group hangs under a root held by value, and it has `children` shape levels that all
    // share one cube.
    LodScene(std::vector<float> thresholds, int children) : lod(new LODTransformGroup("lod", thresholds)) {
        root.addChild(lod);
        for (int i = 0; i < children; ++i) {
            auto* s = new Shape("level");
            s->setGeometry(cube.get());
            lod->addChild(s);
            levels.push_back(s);
        }
    }
    TransformGroup root{"root"};
    LODTransformGroup* lod;
    RefPtr<Geometry> cube{makeCube()};
    std::vector<Shape*> levels;
};

TEST(LODTransformGroup, ChoosesTheChildByDistance) {
    // The last case traces as follows: thresholds {0,10,20,30} at d=25 fail until threshold(3)=30,
    // which picks child 2, but with two children the choice is clamped to 1. The distance is
    // measured from (0,0,d) to the group at the origin.
    const struct { std::vector<float> thresholds; int children; float distance; int expected; } cases[] = {
        {{0, 10, 20}, 3, 5, 0},   {{0, 10, 20}, 3, 15, 1}, {{0, 10, 20}, 3, 25, 2},
        {{50}, 3, 99, 0},         {{50}, 3, 100, 2},       {{}, 2, 150, 1},
        {{0, 10, 20, 30}, 2, 25, 1},  // a choice past the last child is clamped
    };
    for (const auto& c : cases) {
        LodScene scene(c.thresholds, c.children);
        EXPECT_EQ(scene.lod->selectChildIndex(Vector3(0, 0, c.distance)), c.expected) << c.distance;
    }
    LODTransformGroup eight("many", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // With nine values, getThreshold(7) returns the eighth, 8. With three values, it repeats the
    // last one, 9.
    EXPECT_EQ(eight.getThreshold(7), 8.0f);
    LODTransformGroup repeat("few", {0, 5, 9});
    EXPECT_EQ(repeat.getThreshold(7), 9.0f);
}

TEST(LODTransformGroup, WalksOnlyTheChosenVisibleLevel) {
    LodScene scene({0, 10, 20}, 3);
    VisibilitySettings settings;
    // The global override turns culling off, so only visibility and the LOD choice decide the
    // result. At z=15 with thresholds {0,10,20}, level 1 is chosen.
    settings.globalCullOverride = true;
    VisibilityWalker walker(settings);
    TestView view;
    view.lookFrom(Vector3(0, 0, 15), 0);
    walker.collectVisibleNodes(view, scene.root, false, view.camera);
    EXPECT_EQ(view.shapes, std::vector<int>{scene.levels[1]->getId()});
    // The chosen level hidden: nothing at that distance.
    scene.levels[1]->setVisible(false);
    view.reset();
    walker.collectVisibleNodes(view, scene.root, false, view.camera);
    EXPECT_TRUE(view.shapes.empty());
    // An empty group contributes nothing.
    LODTransformGroup empty("empty", {});
    view.reset();
    // The LOD group declared above is never linked. This separate empty group is the one added
    // under the root.
    scene.root.addChild(new LODTransformGroup("e", {}));
    walker.collectVisibleNodes(view, scene.root, false, view.camera);
    EXPECT_TRUE(view.shapes.empty());
}

TEST(VisibilityWalker, CullOverrideClipDistancesAndLights) {
    RefPtr<Geometry> cube(makeCube());
    TransformGroup root("root");
    // The camera looks down -Z, so z=+50 is behind it, and only the cull override lets this shape
    // through. Its child has no override, and since the override does not carry over to
    // descendants, the child is culled on its own bounds.
    auto* behind = new Shape("behind");  // outside the frustum, cull override
    behind->setGeometry(cube.get());
    behind->setTranslation(Vector3(0, 0, 50));
    behind->setCullOverride(true);
    root.addChild(behind);
    auto* childBehind = new Shape("childBehind");  // tested on its own
    childBehind->setGeometry(cube.get());
    behind->addChild(childBehind);

    // With a coefficient of 0.75 and a clip distance of 100, the limit is 75: near passes with a
    // gap of 74, and far fails with 76.
    auto* near = new Shape("near");  // clip 100, coefficient 0.75
    near->setGeometry(cube.get());
    near->setClipDistance(100);
    near->setTranslation(Vector3(0, 0, -75));  // gap 74
    root.addChild(near);
    auto* far = new Shape("far");
    far->setGeometry(cube.get());
    far->setClipDistance(100);
    far->setTranslation(Vector3(0, 0, -77));  // gap 76
    root.addChild(far);

    auto* light = new LightSource("light", LightParameters());
    // Mask 0, clip distance 1 and a position 300 units away still leave the light reported,
    // because the light walk applies neither the mask nor the clip distance.
    light->setObjectMask(0);
    light->setClipDistance(1);
    light->setTranslation(Vector3(0, 0, -300));
    root.addChild(light);

    VisibilitySettings settings;
    settings.viewDistanceCoefficient = 0.75f;
    VisibilityWalker walker(settings);
    TestView view;
    view.lookFrom(Vector3(0, 0, 0), 0);
    walker.collectVisibleNodes(view, root, false, view.camera);
    EXPECT_EQ(asSet(view.shapes), asSet({behind->getId(), near->getId()}));
    // The statistics count the two reported shapes.
    EXPECT_EQ(view.stats.objects, 2);
    walker.collectVisibleLights(view, root);
    EXPECT_EQ(view.lights, std::vector<int>{light->getId()});
}

}  // namespace
