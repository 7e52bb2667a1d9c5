// Shadow map generation on the recording device: which casters each cube
// face of a point light draws, one generation per light and frame however
// many views the frame has, and maps that cannot be made.

#include "RendererTestSupport.h"
#include "render/device/IRenderTexture.h"
#include "render/device/ITextureObject.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/Material.h"
#include "render/shader/ShaderTestSupport.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// The recording device whose render textures note their making
// ("renderTexture 512") and what is attached to them ("attach cube 3 on
// 512 of 512": face 3 of a 512 texture on the render texture made for
// 512; "attach 2d 0 ...", "detach"); with `failTargets` none can be made.
class TargetRecordingDevice : public RecordingRenderDevice {
public:
    IRenderTexture* createRenderTexture(const RenderTextureDesc& desc) override;
    void note(const std::string& line) { record(line); }
    bool failTargets = false;
};

class NotingRenderTexture : public IRenderTexture {
public:
    NotingRenderTexture(TargetRecordingDevice& device, ITextureObject* first)
        : m_device(device), m_texture(first), m_size(first ? first->getWidth() : 0) {
        m_device.note("renderTexture " + std::to_string(m_size));
    }
    bool attachTexture(int, ITextureObject* texture, int cubeFace, int) override {
        m_texture = texture;
        m_device.note(std::string("attach ") + (texture->getType() == TEXTURE_CUBE ? "cube " : "2d ") +
                      std::to_string(cubeFace) + " on " + std::to_string(texture->getWidth()) + " of " +
                      std::to_string(m_size));
        return true;
    }
    void detachTexture(int) override { m_device.note("detach"); }
    void bindForDrawing() override {}
    int getLastError() const override { return RENDER_ERROR_NONE; }
    ITextureObject* getTexture(int) const override { return m_texture; }
    int getKind() const override { return KIND_RENDER_TEXTURE; }
    int getWidth() const override { return m_texture ? m_texture->getWidth() : 0; }
    int getHeight() const override { return getWidth(); }
    bool readPixels(unsigned char*, IRenderDevice*) override { return false; }
    int getPixelDataSize() const override { return 0; }
    bool isUpsideDown() const override { return false; }

private:
    TargetRecordingDevice& m_device;
    ITextureObject* m_texture;
    int m_size;
};

IRenderTexture* TargetRecordingDevice::createRenderTexture(const RenderTextureDesc& desc) {
    if (failTargets) return nullptr;
    return new NotingRenderTexture(*this, desc.colourTexture);
}

class ShadowMapGenerationTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.init(false);
        renderer = std::make_unique<SceneRenderer>(&device, &shaders);
        scene.camera->setTranslation(Vector3(0, 0, 12));
        MaterialDesc d;
        d.hasDiffuseColor = true;
        material = new Material(d, &device, nullptr);
        material->addRef();
    }
    void TearDown() override {
        renderer.reset();
        material->release();
    }
    // A caster whose sphere has `slices` slices: its draw call's index
    // count tells it apart from the others.
    void addCaster(const Vector3& at, int slices) {
        const TriangleSetData data = makeSphereData(1.0f, slices, 4);
        Shape* s = makeShape("caster", data, &device, material);
        s->setTranslation(at);
        s->setShapeFlags(Shape::CASTS_SHADOWS);
        scene.root->addChild(s);
        casterOfIndexCount[static_cast<int>(data.subsets[0].indexCount)] = slices;
    }
    LightSource* addLight(int type, const Vector3& at, float range, int resolution = 512, float cone = 60.0f,
                          const char* name = "light") {
        LightParameters p;
        p.type = type;
        p.range = range;
        p.depthMapResolution = resolution;
        p.coneAngle = cone;
        p.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
        LightSource* light = new LightSource(name, p);
        light->setTranslation(at);
        light->setRotation(Vector3(-1.5707964f, 0.0f, 0.0f));  // down
        scene.root->addChild(light);
        return light;
    }
    // The casters (by slices) drawn into each cube face that was drawn
    // into at all.
    std::map<int, std::set<int>> drawsPerFace() const {
        std::map<int, std::set<int>> out;
        int face = -1;
        for (const std::string& call : device.getCalls()) {
            if (call.rfind("attach cube ", 0) == 0) {
                face = std::stoi(call.substr(12));
                out[face];
            } else if (call == "detach" || call.rfind("attach 2d", 0) == 0) {
                face = -1;
            } else if (face >= 0 && call.rfind("drawPrimitives ", 0) == 0) {
                auto it = casterOfIndexCount.find(std::stoi(call.substr(15)));
                out[face].insert(it != casterOfIndexCount.end() ? it->second : -1);
            }
        }
        return out;
    }
    int count(const std::string& prefix) const { return static_cast<int>(device.callsStartingWith(prefix).size()); }

    TargetRecordingDevice device;
    FakeShaderSource shaders;
    SceneRoot scene;
    std::unique_ptr<SceneRenderer> renderer;
    Material* material = nullptr;
    std::map<int, int> casterOfIndexCount;
};

// Each face of a point light's cube map draws the casters its own view
// reaches and no others; faces with none are still cleared.
TEST_F(ShadowMapGenerationTest, PointLightFacesDrawOnlyTheCastersTheyTouch) {
    addLight(LightParameters::POINT, Vector3(0, 0, 0), 20.0f);
    addCaster(Vector3(5, 0, 0), 8);     // +X
    addCaster(Vector3(0, -5, 0), 10);   // -Y
    addCaster(Vector3(4, 0, 4), 12);    // on the edge of +X and +Z
    addCaster(Vector3(0, 0, -6), 14);   // -Z
    addCaster(Vector3(30, 0, 0), 16);   // out of reach
    renderer->render(320, 240, 4.0f / 3.0f);
    const std::map<int, std::set<int>> expected = {
        {0, {8, 12}}, {1, {}}, {2, {}}, {3, {10}}, {4, {12}}, {5, {14}},
    };
    EXPECT_EQ(drawsPerFace(), expected);
    EXPECT_EQ(renderer->getStatistics().shadowMaps, 1);
    EXPECT_EQ(renderer->getStatistics().shadowDrawCalls, 5);
    // Each face starts from a clear, whether or not anything is drawn.
    int clearsInFaces = 0;
    bool inFace = false;
    for (const std::string& call : device.getCalls()) {
        if (call.rfind("attach cube", 0) == 0) inFace = true;
        else if (call == "detach") inFace = false;
        else if (inFace && call.rfind("clear ", 0) == 0) ++clearsInFaces;
    }
    EXPECT_EQ(clearsInFaces, 6);
}

// With two eyes the frame renders two views: each light's map is still
// made once per frame, and again the next frame.
TEST_F(ShadowMapGenerationTest, EachMapIsMadeOncePerFrameWhateverTheViews) {
    addLight(LightParameters::POINT, Vector3(0, 0, 0), 20.0f);
    addLight(LightParameters::SPOT, Vector3(0, 6, 0), 20.0f);
    addCaster(Vector3(0, 3, 0), 8);
    addCaster(Vector3(5, 0, 0), 10);
    renderer->setStereo(true);
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        renderer->render(320, 240, 4.0f / 3.0f);
        EXPECT_EQ(renderer->getStatistics().views, 2);
        EXPECT_EQ(count("attach cube"), 6 * frame);
        EXPECT_EQ(count("attach 2d"), frame);
        EXPECT_EQ(renderer->getStatistics().shadowMaps, 2);
    }
}

// Maps share one render texture per size class and kind, made with the
// size of the first map of its class: every map lands on a render texture
// of its own size, and none is made again the next frame.
TEST_F(ShadowMapGenerationTest, MapsShareARenderTexturePerSizeClassAndKind) {
    for (int resolution : {512, 512, 1024, 1000000000, 64})
        addLight(LightParameters::SPOT, Vector3(0, 6, 0), 20.0f, resolution);
    addLight(LightParameters::POINT, Vector3(0, 0, 0), 20.0f, 512);
    addCaster(Vector3(0, 3, 0), 8);
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        renderer->render(320, 240, 4.0f / 3.0f);
        EXPECT_EQ(renderer->getStatistics().shadowMaps, 6);
        std::multiset<std::string> made;
        for (const std::string& call : device.callsStartingWith("renderTexture ")) made.insert(call);
        EXPECT_EQ(made, (std::multiset<std::string>{"renderTexture 128", "renderTexture 512", "renderTexture 512",
                                                      "renderTexture 1024", "renderTexture 4096"}));
        const std::vector<std::string> attached = device.callsStartingWith("attach ");
        EXPECT_EQ(attached.size(), static_cast<size_t>((5 + 6) * frame));
        for (const std::string& call : attached) {
            const size_t on = call.find(" on "), of = call.find(" of ");
            EXPECT_EQ(call.substr(on + 4, of - on - 4), call.substr(of + 4)) << call;
        }
    }
}

// A light whose map cannot be made this frame shines unshadowed and says
// why once: one log line per light and kind of failure, however many
// frames it lasts.
TEST_F(ShadowMapGenerationTest, AMapThatCannotBeMadeIsReportedOncePerLightAndKind) {
    ScopedLogCapture log;
    addCaster(Vector3(0, 3, 0), 8);  // casts, but nothing receives
    addLight(LightParameters::DIRECTIONAL, Vector3(0, 10, 0), 100.0f, 512, 60.0f, "sun");
    addLight(LightParameters::SPOT, Vector3(0, 6, 0), 20.0f, 512, 0.0f, "narrow");
    auto lines = [&log](const std::string& light, const std::string& why) {
        int n = 0;
        const std::string text = log.text();
        for (size_t at = 0; (at = text.find("shadow map of light '" + light + "' not drawn (" + why, at)) !=
                            std::string::npos;
             ++at)
            ++n;
        return n;
    };
    for (int frame = 1; frame <= 3; ++frame) {
        renderer->render(320, 240, 4.0f / 3.0f);
        EXPECT_EQ(renderer->getStatistics().shadowMaps, 0);
    }
    EXPECT_EQ(lines("sun", "nothing in view receives shadows"), 1) << log.text();
    EXPECT_EQ(lines("narrow", "its cone angle or range leaves nothing to draw"), 1) << log.text();

    // A point light whose render target cannot be made: its own line, once.
    device.failTargets = true;
    addLight(LightParameters::POINT, Vector3(0, 0, 0), 20.0f, 512, 60.0f, "bulb");
    for (int frame = 1; frame <= 3; ++frame) renderer->render(320, 240, 4.0f / 3.0f);
    EXPECT_EQ(lines("bulb", "its texture or render target could not be made"), 1) << log.text();
    EXPECT_EQ(lines("sun", ""), 1) << log.text();
    EXPECT_EQ(lines("narrow", ""), 1) << log.text();
    EXPECT_EQ(renderer->getStatistics().shadowMaps, 0);
}

}  // namespace
