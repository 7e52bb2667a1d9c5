// The frame on the recording device: stages and their admission, sorting,
// statistics, culling switches, cameras, fog words, reflection bound.

#include "RendererTestSupport.h"
#include "render/device/RecordingRenderDevice.h"
#include "base/3d/Projection.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/Material.h"
#include "render/shader/SingleColorTexture.h"
#include "render/Texture.h"
#include "scenegraph/Camera.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Each test gets a recording device, a fake shader source that keeps the shader keys asked of it,
// a scene whose camera sits at z = 10, and a renderer over the device and shaders; the distances
// in the tests are measured from that camera.
class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.init(false);
        renderer = std::make_unique<SceneRenderer>(&device, &shaders);
        scene.camera->setTranslation(Vector3(0, 0, 10));
    }
    void TearDown() override {
        // The renderer goes first; then each material gives back the reference that material()
        // took with addRef.
        renderer.reset();
        for (Material* m : materials) m->release();
    }
    // An alpha below 1 without blending gives an alpha-tested key, and with blending an
    // alpha-blended one, as the first test checks; reflection sets the material's reflection map.
    Material* material(float alpha, bool blend, bool reflection = false) {
        MaterialDesc d;
        d.hasDiffuseColor = true;
        d.diffuseColor[3] = alpha;
        d.alphaBlending = blend;
        d.reflectionMap = reflection;
        auto* m = new Material(d, &device, nullptr);
        m->addRef();
        materials.push_back(m);
        return m;
    }
    // Adds a sphere of radius 1 with `slices` slices and 4 rings. The default clip distance of
    // 1000000 keeps distance culling out of tests that are not about it; the slice count lets
    // tests tell shapes apart by index buffer size.
    Shape* add(Material* m, const Vector3& at, float clipDistance = 1000000.0f, int slices = 8) {
        Shape* s = makeShape("shape", makeSphereData(1.0f, slices, 4), &device, m);
        s->setTranslation(at);
        s->setClipDistance(clipDistance);
        scene.root->addChild(s);
        return s;
    }
    // Counts the recorded drawPrimitives calls since the last clearCalls.
    int draws() { return static_cast<int>(device.callsStartingWith("drawPrimitives").size()); }

    RecordingRenderDevice device;
    FakeShaderSource shaders;
    SceneRoot scene;
    std::unique_ptr<SceneRenderer> renderer;
    std::vector<Material*> materials;
};

TEST_F(SceneRendererTest, StagesDrawOpaqueInTheLitPassAndBlendedLast) {
    add(material(1.0f, false), Vector3(0, 0, 0));
    add(material(0.5f, false), Vector3(2, 0, 0));  // alpha tested
    Material* glass = material(0.5f, true);
    ASSERT_TRUE(glass->isAlphaBlended());
    add(glass, Vector3(-2, 0, -5));
    add(glass, Vector3(-2, 0, 3));
    renderer->render(320, 240, 4.0f / 3.0f);
    // One draw per shape, and the keys come in stage order: opaque, alpha-tested, then the two
    // blended shapes.
    EXPECT_EQ(draws(), 4);
    EXPECT_EQ(renderer->getStatistics().objects, 4);
    ASSERT_EQ(shaders.keys.size(), 4u);
    EXPECT_FALSE(shaders.keys[0].has0(ShaderKey::ALPHA_BLENDED));
    EXPECT_TRUE(shaders.keys[1].has0(ShaderKey::ALPHA_TESTED));
    EXPECT_TRUE(shaders.keys[2].has0(ShaderKey::ALPHA_BLENDED));
    EXPECT_TRUE(shaders.keys[3].has0(ShaderKey::ALPHA_BLENDED));
    // The first lit stage clears colour and depth once; the stage of
    // blended shapes blends source alpha over the target.
    EXPECT_EQ(device.callsStartingWith("clear ").size(), 1u);
    EXPECT_FALSE(device.callsStartingWith("setBlendFunc 7 9").empty());
}

TEST_F(SceneRendererTest, WithoutACameraNothingIsDrawnAndStatisticsStay) {
    add(material(1.0f, false), Vector3(0, 0, 0));
    renderer->render(320, 240, 1.0f);
    const int objects = renderer->getStatistics().objects;
    EXPECT_EQ(objects, 1);
    const unsigned frame = renderer->getFrameCounter();
    // With no camera the second frame draws nothing, and its statistics and frame counter stay
    // those of the first frame.
    RenderContext::instance().setCamera(nullptr);
    // Clearing the recorded calls makes draws() count only the second frame.
    device.clearCalls();
    renderer->render(320, 240, 1.0f);
    EXPECT_EQ(draws(), 0);
    EXPECT_EQ(renderer->getStatistics().objects, objects);
    EXPECT_EQ(renderer->getFrameCounter(), frame);
}

// Worked case: the shape at z = -67 is 77 from the camera, a gap of 76. Clip 100 times 0.75 is 75,
// below 76, so the shape is culled; times 1.0 it is 100, so the shape is drawn; the global clip
// distance of 50 is below 76 again, so it is culled.
TEST_F(SceneRendererTest, ClipDistanceScalesWithTheViewDistanceCoefficientUnlessCullingIsOverridden) {
    // Bounding radius 1: the gap to the camera is the distance minus 1.
    add(material(1.0f, false), Vector3(0, 0, 10 - 77), 100.0f);
    renderer->setViewDistanceCoeff(0.75f);
    renderer->render(320, 240, 1.0f);
    EXPECT_EQ(renderer->getStatistics().objects, 0);
    renderer->setViewDistanceCoeff(1.0f);
    renderer->render(320, 240, 1.0f);
    EXPECT_EQ(renderer->getStatistics().objects, 1);
    renderer->getSwitches().globalClipDistance = 50.0f;
    renderer->render(320, 240, 1.0f);
    EXPECT_EQ(renderer->getStatistics().objects, 0);
    // Behind the camera and too far: still drawn with the override.
    add(material(1.0f, false), Vector3(0, 0, 500), 1.0f);
    renderer->getSwitches().globalCullOverride = true;
    renderer->render(320, 240, 1.0f);
    EXPECT_EQ(renderer->getStatistics().objects, 2);
}

TEST_F(SceneRendererTest, BlendedShapesAreDrawnFarToNear) {
    Material* glass = material(0.5f, true);
    // Told apart by their index buffer sizes (8, 12, 10 slices).
    add(glass, Vector3(0, 0, 5), 1000000.0f, 8);
    add(glass, Vector3(0, 0, -20), 1000000.0f, 12);
    add(glass, Vector3(0, 0, -5), 1000000.0f, 10);
    renderer->render(320, 240, 1.0f);
    // Calls of size 0 are left out, so that only the meshes' own index buffers are compared.
    std::vector<std::string> real;
    for (const std::string& b : device.callsStartingWith("setIndexBuffer "))
        if (b != "setIndexBuffer 0 16") real.push_back(b);
    EXPECT_EQ(real, (std::vector<std::string>{"setIndexBuffer 576 16", "setIndexBuffer 480 16",
                                              "setIndexBuffer 384 16"}));
}

TEST_F(SceneRendererTest, FogWordsAreLowerCaseOnly) {
    // Only the exact lower-case words are known; any other word, or a null pointer, gives 0.
    EXPECT_EQ(SceneRenderer::parseFogMode("linear"), 1);
    EXPECT_EQ(SceneRenderer::parseFogMode("exp"), 2);
    EXPECT_EQ(SceneRenderer::parseFogMode("exp2"), 3);
    EXPECT_EQ(SceneRenderer::parseFogMode("LINEAR"), 0);
    EXPECT_EQ(SceneRenderer::parseFogMode("fog"), 0);
    EXPECT_EQ(SceneRenderer::parseFogMode(nullptr), 0);
    // A fogged frame asks for fogged programs.
    add(material(1.0f, false), Vector3(0, 0, 0));
    // Mode 2 is the value that "exp" parses to, and the last key asked for carries it.
    renderer->setFog(2, 0.05f, 0.0f, Vector3(0.5f, 0.5f, 0.5f));
    renderer->render(320, 240, 1.0f);
    ASSERT_FALSE(shaders.keys.empty());
    EXPECT_EQ(shaders.keys.back().getFogMode(), 2);
}

TEST_F(SceneRendererTest, StereoEyesAreShiftedOffAxisFrusta) {
    add(material(1.0f, false), Vector3(0, 0, 0));
    scene.camera->setEyeSeparation(0.2f);
    scene.camera->setFocalDistance(5.0f);
    renderer->setStereo(true);
    renderer->render(320, 240, 1.0f);
    // Each eye draws the one shape into its own draw buffer, so there are two draws.
    EXPECT_EQ(draws(), 2);
    EXPECT_EQ(device.callsStartingWith("setDrawBuffer 1").size(), 1u);
    EXPECT_EQ(device.callsStartingWith("setDrawBuffer 2").size(), 1u);
    // The right eye is the last set-up: moved +0.1 along x, frustum
    // shifted by -0.1 * near / focal.
    const Matrix4& view = RenderContext::instance().getViewMatrix();
    EXPECT_NEAR(view[12], -0.1f, 1e-5f);
    const Matrix4& p = RenderContext::instance().getProjectionMatrix();
    // With near 0.1 and half of a 60-degree view, top is about 0.0577. The shift is 0.1 x 0.1 / 5
    // = 0.002, so l = -0.0597 and r = 0.0557, and p[8] is about -0.0346.
    const float n = 0.1f, top = n * std::tan(30.0f * 3.1415927f / 180.0f);
    const float shift = 0.1f * n / 5.0f;
    const float l = -top - shift, r = top - shift;
    EXPECT_NEAR(p[8], (r + l) / (r - l), 1e-5f);
    EXPECT_NEAR(p[0], 2 * n / (r - l), 1e-4f);
}

TEST_F(SceneRendererTest, MonoProjectionFollowsTheCamera) {
    // Aspect 2 halves p[0]. With f = 1 / tan(30 degrees), about 1.732, p[0] is about 0.866; the
    // expected depth terms take near 0.1 and far 500.
    renderer->render(400, 200, 2.0f);
    const Matrix4& p = RenderContext::instance().getProjectionMatrix();
    const float f = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
    EXPECT_NEAR(p[0], f / 2.0f, 1e-5f);
    EXPECT_NEAR(p[5], f, 1e-5f);
    EXPECT_NEAR(p[10], -(500.0f + 0.1f) / (500.0f - 0.1f), 1e-5f);
    EXPECT_NEAR(p[14], -2.0f * 500.0f * 0.1f / (500.0f - 0.1f), 1e-5f);
    // Column-major perspective: the -1 at index 11 puts -z into w.
    EXPECT_EQ(p[11], -1.0f);
}

TEST_F(SceneRendererTest, PlanarReflectionsAreBoundedPerFrame) {
    Material* mirror = material(1.0f, false, true);
    // Every mirror shares one reflecting material, yet only kMaxPlanarReflectionsPerFrame
    // reflections are counted.
    for (int i = 0; i < SceneRenderer::kMaxPlanarReflectionsPerFrame + 3; ++i) add(mirror, Vector3(i * 0.1f, 0, 0));
    renderer->render(320, 240, 1.0f);
    EXPECT_EQ(renderer->getNumReflectionsThisFrame(), SceneRenderer::kMaxPlanarReflectionsPerFrame);
}

TEST(SceneRendererMatrices, MirrorPlaneIsTheNearPlaneOfTheMirroredProjection) {
    const Vector3 normal(0, 1, 0), origin(0, -2, 0);
    Matrix4 view;  // camera at (0, 0, 10) looking down -Z
    view.setTranslation(Vector3(0, 0, -10));
    const Matrix4 mirrored = view * projection::mirror(normal, origin);
    // A point above the plane maps to its image below.
    EXPECT_NEAR(projection::mirror(normal, origin).transformPoint(Vector3(1, 1, 1)).y, -5.0f, 1e-5f);
    // The oblique projection puts the mirror plane in place of the perspective's near plane.
    const Matrix4 p = projection::oblique(projection::perspective(60, 1, 0.1f, 100), mirrored,
                                                       normal, origin);
    // Points of the mirror plane in view land on the near plane (z = -w).
    for (const Vector3& onPlane : {Vector3(0, -2, 0), Vector3(1, -2, -3), Vector3(-2, -2, 4)}) {
        const Vector3 e = mirrored.transformPoint(onPlane);
        float clip[4];
        // Column-major product: row r takes entries r, 4 + r, 8 + r and 12 + r.
        for (int r = 0; r < 4; ++r) clip[r] = p[r] * e.x + p[4 + r] * e.y + p[8 + r] * e.z + p[12 + r];
        // An NDC depth of -1 means the point is on the near plane.
        EXPECT_NEAR(clip[2] / clip[3], -1.0f, 1e-3f);
    }
}

}  // namespace

namespace {

// Shapes sharing one mesh and one material are drawn with the buffers
// bound once: each further item costs its draw call alone on the device.
TEST_F(SceneRendererTest, ItemsSharingBuffersKeepThemBound) {
    Material* m = material(1.0f, false);
    Shape* first = add(m, Vector3(0, 0, 0));
    for (int i = 1; i < 10; ++i) {
        // Each copy shares the first shape's geometry and material, so every item can reuse the
        // buffers already bound.
        auto* s = new Shape("copy");
        s->setGeometry(first->getGeometry());
        s->addMaterial(m);
        s->setTranslation(Vector3(static_cast<float>(i) * 0.1f, 0, 0));
        scene.root->addChild(s);
    }
    device.clearCalls();
    renderer->render(64, 64, 1.0f);
    const int drawn = draws();
    ASSERT_GE(drawn, 10);
    // One binding per stage that draws, not one per item.
    const int stagesDrawing = drawn / 10;
    EXPECT_EQ(static_cast<int>(device.callsStartingWith("beginGeometry").size()), stagesDrawing);
    // Every setVertexBuffer call past one per stage must be one that starts with "setVertexBuffer
    // 0".
    EXPECT_EQ(static_cast<int>(device.callsStartingWith("setVertexBuffer").size()) - stagesDrawing,
              static_cast<int>(device.callsStartingWith("setVertexBuffer 0").size()));
}

}  // namespace
