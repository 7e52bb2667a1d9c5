// Light passes of a shape: which lights, in which passes, and how the
// stages draw them (recording device, program-less shaders).

#include "RendererTestSupport.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/scene/LightPasses.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/Material.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/Shape.h"

#include <gtest/gtest.h>

namespace {

// One light for addLight: its type, world position, range, and whether it casts a shadow map.
struct LightSpec {
    int type;
    Vector3 position;
    float range;
    bool castsShadowMap;
};

class LightPassTest : public ::testing::Test {
protected:
    // The recording device stores each device call as text, and FakeShaderSource collects in
    // `keys` every shader key the renderer asks for. The tests read passes and draws from these
    // two records.
    void SetUp() override {
        device.init(false);
        renderer = std::make_unique<SceneRenderer>(&device, &shaders);
        MaterialDesc desc;
        desc.specularColor[0] = desc.specularColor[1] = desc.specularColor[2] = 0.5f;
        material = new Material(desc, &device, nullptr);
        material->addRef();
        scene.camera->setTranslation(Vector3(0, 5, 20));
        shape = makeShape("ground", makeQuadData(5.0f), &device, material);
        // The ground receives shadows, which lets a shadow-casting light be given a pass of its
        // own.
        shape->setShapeFlags(Shape::RECEIVES_SHADOWS);
        scene.root->addChild(shape);
    }
    // The renderer is reset before the fixture's reference to the material is released.
    void TearDown() override {
        renderer.reset();
        material->release();
    }
    LightSource* addLight(const LightSpec& wanted) {
        LightParameters p;
        p.type = wanted.type;
        p.range = wanted.range;
        if (wanted.castsShadowMap) p.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
        auto* light = new LightSource("light", p);
        light->setTranslation(wanted.position);
        scene.root->addChild(light);
        return light;
    }
    // The light counts (directional, point, spot) of a key.
    static std::vector<int> counts(const ShaderKey& k) {
        return {k.getLightCount(ShaderKey::DIRECTIONAL), k.getLightCount(ShaderKey::POINT),
                k.getLightCount(ShaderKey::SPOT)};
    }
    // Keeps the keys that have DIFFUSE (by has0) and whose SUBSEQUENT_PASS flag equals
    // `subsequent`. False gives the keys of the first pass, and true gives those of the passes
    // added on top.
    std::vector<ShaderKey> keysOfStage(bool subsequent) {
        std::vector<ShaderKey> out;
        for (const ShaderKey& k : shaders.keys)
            if (k.has0(ShaderKey::DIFFUSE) && k.has0(ShaderKey::SUBSEQUENT_PASS) == subsequent) out.push_back(k);
        return out;
    }
    // A draw is any recorded call whose text starts with drawPrimitives.
    int draws() { return static_cast<int>(device.callsStartingWith("drawPrimitives").size()); }

    RecordingRenderDevice device;
    FakeShaderSource shaders;
    SceneRoot scene;
    std::unique_ptr<SceneRenderer> renderer;
    Material* material = nullptr;
    Shape* shape = nullptr;
};

// Two points and a directional light without shadows fit in one pass, giving counts {1, 2, 0}. The
// quad is drawn once, as its 2 triangles.
TEST_F(LightPassTest, ThreeLightsWithoutShadowsShareOnePass) {
    addLight({LightParameters::POINT, Vector3(1, 2, 0), 20, false});
    addLight({LightParameters::POINT, Vector3(-1, 2, 0), 20, false});
    addLight({LightParameters::DIRECTIONAL, Vector3(0, 10, 0), 1, false});
    renderer->render(320, 240, 4.0f / 3.0f);
    const auto first = keysOfStage(false), further = keysOfStage(true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(counts(first[0]), (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(further.empty());
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(renderer->getStatistics().vertexBuffers, 1);
    EXPECT_EQ(renderer->getStatistics().triangles, 2);
}

TEST_F(LightPassTest, FourLightsWithASpotAreSplitTwoAndTwo) {
    // Nearest first: the spot, then three points.
    addLight({LightParameters::SPOT, Vector3(0, 3, 0), 30, false});
    addLight({LightParameters::POINT, Vector3(2, 3, 0), 20, false});
    addLight({LightParameters::POINT, Vector3(-2, 3, 0), 10, false});
    addLight({LightParameters::POINT, Vector3(0, 3, 2), 5, false});
    renderer->render(320, 240, 4.0f / 3.0f);
    const auto first = keysOfStage(false), further = keysOfStage(true);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(further.size(), 1u);
    // The four lights are split two and two. The first pass holds the spot and one point, and the
    // added pass holds the other two points.
    EXPECT_EQ(counts(first[0]), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(counts(further[0]), (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(draws(), 2);
    // The second pass is added onto the first.
    EXPECT_FALSE(device.callsStartingWith("setBlendFunc 0 0").empty());
}

TEST_F(LightPassTest, AShadowedLightHasAPassOfItsOwn) {
    // Only the first light casts a shadow map. It gets its own first pass, and the unshadowed
    // light follows in an added pass.
    addLight({LightParameters::POINT, Vector3(0, 3, 0), 20, true});
    addLight({LightParameters::POINT, Vector3(3, 3, 0), 20, false});
    renderer->render(320, 240, 4.0f / 3.0f);
    const auto first = keysOfStage(false), further = keysOfStage(true);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(further.size(), 1u);
    EXPECT_EQ(counts(first[0]), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(counts(further[0]), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(draws(), 2);

    // Shadows off: both lights share one pass.
    shaders.keys.clear();
    // A shadow quality of 0 turns shadows off, so the caster is treated like any other light.
    renderer->setShadowQuality(0.0f);
    renderer->render(320, 240, 4.0f / 3.0f);
    ASSERT_EQ(keysOfStage(false).size(), 1u);
    EXPECT_EQ(counts(keysOfStage(false)[0]), (std::vector<int>{0, 2, 0}));
    EXPECT_TRUE(keysOfStage(true).empty());
}

// With no lights, the shape is still drawn once, with a key that has no lights.
TEST_F(LightPassTest, WithoutLightsTheShapeIsDrawnUnlitOnce) {
    renderer->render(320, 240, 4.0f / 3.0f);
    const auto first = keysOfStage(false);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].getTotalLightCount(), 0);
    EXPECT_EQ(draws(), 1);
}

// The selection itself: order, reach, ambient lights, the four-light cap,
// the directional shadow distance.
TEST(LightPassSelection, TakesTheFourNearestReachingLights) {
    std::vector<std::unique_ptr<LightSource>> owned;
    std::vector<VisibleLight> list;
    // The world matrices sit in a fixed array, so the pointers stored in `list` stay valid as
    // lights are added. This limits a list to 8 lights.
    Matrix4 worlds[8];
    auto add = [&](int type, const Vector3& at, float range, float distance, bool shadow) {
        LightParameters p;
        p.type = type;
        p.range = range;
        if (shadow) p.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
        owned.emplace_back(new LightSource("l", p, false));
        Matrix4& w = worlds[list.size()];
        w = Matrix4::translation(at);
        VisibleLight v;
        v.light = owned.back().get();
        v.world = &w;
        v.distance = distance;
        // The light's sphere is worked out from its range and its world matrix, and select tests
        // it against the shape's bounds.
        v.sphere = lightpasses::worldLightSphere(*v.light, w);
        list.push_back(v);
    };
    // The trailing keys equal distance minus range, for example 50 - 5 = 45. This light at x = 100
    // with range 5 cannot reach the unit sphere at the origin.
    add(LightParameters::POINT, Vector3(100, 0, 0), 5, 10, false);   // out of reach
    add(LightParameters::AMBIENT, Vector3(0, 0, 0), 50, 1, false);   // never taken
    add(LightParameters::POINT, Vector3(1, 0, 0), 5, 50, false);     // key 45: last
    add(LightParameters::POINT, Vector3(2, 0, 0), 5, 12, false);     // key 7
    add(LightParameters::POINT, Vector3(3, 0, 0), 5, 8, false);      // key 3
    add(LightParameters::POINT, Vector3(4, 0, 0), 5, 30, false);     // key 25
    add(LightParameters::POINT, Vector3(5, 0, 0), 5, 20, false);     // key 15
    lightpasses::sortLights(list.data(), static_cast<int>(list.size()));
    ShapeLightPasses out;
    lightpasses::select(list.data(), static_cast<int>(list.size()), BoundingSphere(Vector3(), 1.0f), 0, 10.0f, 1.0f,
                        out);
    ASSERT_EQ(out.numPasses, 1);
    ASSERT_EQ(out.passes[0].numLights, 4);
    // The lights come in ascending key order, 3, 7, 15 and 25. The light with key 45 is dropped by
    // the four-light cap.
    const float expectedX[4] = {3, 2, 5, 4};
    for (int i = 0; i < 4; ++i) {
        const LightSource* l = out.passes[0].lights[i].light;
        float x = -1;
        for (size_t j = 0; j < list.size(); ++j)
            if (list[j].light == l) x = list[j].world->getTranslation().x;
        EXPECT_EQ(x, expectedX[i]) << i;
    }

    // A directional shadow caster beyond 1.5 x shadowFarDistance joins the
    // shared pass.
    list.clear();
    // `list` is cleared first because it holds raw pointers into `owned`.
    owned.clear();
    add(LightParameters::DIRECTIONAL, Vector3(0, 50, 0), 1, 50, true);
    // The two select calls differ only in their fifth argument, 120 and then 122. That change
    // alone takes the light out of a shadowed pass.
    lightpasses::select(list.data(), 1, BoundingSphere(Vector3(), 1.0f), Shape::RECEIVES_SHADOWS, 120.0f, 1.0f, out);
    ASSERT_EQ(out.numPasses, 1);
    EXPECT_TRUE(out.passes[0].shadowed);
    lightpasses::select(list.data(), 1, BoundingSphere(Vector3(), 1.0f), Shape::RECEIVES_SHADOWS, 122.0f, 1.0f, out);
    ASSERT_EQ(out.numPasses, 1);
    EXPECT_FALSE(out.passes[0].shadowed);
}

}  // namespace
