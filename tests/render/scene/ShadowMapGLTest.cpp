// Shadow maps drawn by the real device on Mesa: a ball hovering over a
// white floor under a shadow-casting light darkens the floor below it.

#include "GLRendererTest.h"
#include "RendererTestSupport.h"
#include "SceneFileWriter.h"
#include "platform/Platform.h"
#include "render/Texture.h"
#include "render/device/IRenderWindow.h"
#include "render/device/ITextureObject.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/scene/ShadowMapGenerator.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/TransformGroup.h"
#include "render/shader/ShaderTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

const int kWidth = 160;
const int kHeight = 120;

LightSource* findLight(Node* node) {
    if (!node) return nullptr;
    if (LightSource* light = asLightSource(node)) return light;
    for (Node* child : node->getChildren())
        if (LightSource* found = findLight(child)) return found;
    return nullptr;
}

class ShadowMapGLTest : public GLRendererTest {
protected:
    void SetUp() override {
        openRenderer(kWidth, kHeight, "shadow test");
        if (HasFatalFailure()) return;
        // Mesa reads compare-mode depth textures as 0 through a plain
        // sampler: colour maps.
        builder->setUseColorShadowMaps(true);
        renderer->setAmbientColor(Vector3(0.2f, 0.2f, 0.2f));
    }

    void load(const std::string& light, const char* ballFlags = "castsShadows=\"true\"") {
        std::ostringstream s;
        s << "<?xml version=\"1.0\"?>\n<i3D name=\"shadow\" version=\"1.6\">\n<Materials>\n"
          << "<Material name=\"white\" materialId=\"1\" diffuseColor=\"1 1 1 1\"/>\n</Materials>\n<Shapes>\n"
          << triangleSetXml("quad", 1, makeQuadData(1.0f), true)
          << triangleSetXml("sphere", 2, makeSphereData(1.0f, 24, 12), true) << "</Shapes>\n<Scene>\n"
          << "<Shape name=\"floor\" shapeId=\"1\" materialIds=\"1\" scale=\"10 1 10\" receiveShadows=\"true\"/>\n"
          << "<Shape name=\"ball\" shapeId=\"2\" materialIds=\"1\" translation=\"0 2 0\" " << ballFlags << "/>\n"
          << light << "</Scene>\n</i3D>\n";
        data->put("shadow.i3d", s.str());
        TransformGroup* loaded = loader->load("shadow.i3d", false);
        ASSERT_NE(loaded, nullptr) << log->text();
        scene.reset(new SceneRoot());
        scene->root->addChild(loaded);
        scene->camera->setTranslation(Vector3(0.0f, 8.0f, 10.0f));
        scene->camera->setRotation(Vector3(-0.7f, 0.0f, 0.0f));
    }

    void renderFrame() {
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        pixels.assign(static_cast<size_t>(window->getPixelDataSize()), 0);
        ASSERT_TRUE(window->readPixels(pixels.data(), device));
    }

    // Red of the window pixel where a world point lands (-1 off screen).
    int redAt(const Vector3& p) const {
        const Matrix4 m = renderer->getMainView().projection * renderer->getMainView().view;
        float c[4];
        for (int r = 0; r < 4; ++r) c[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
        if (c[3] <= 0.0f) return -1;
        const int x = static_cast<int>((c[0] / c[3] * 0.5f + 0.5f) * kWidth);
        const int y = static_cast<int>((c[1] / c[3] * 0.5f + 0.5f) * kHeight);
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return -1;
        return pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
    }

    std::vector<unsigned char> pixels;
};

struct LightCase {
    const char* name;
    const char* xml;  // with %s for the castShadowMap value; the casting light first
};

// A light straight above the ball: the floor below the ball is in shadow,
// the floor beside it lit; without castShadowMap both are lit alike.
TEST_F(ShadowMapGLTest, BallShadowsTheFloorBelowIt) {
    const LightCase cases[] = {
        {"directional", "<Light name=\"sun\" type=\"directional\" rotation=\"-90 0 0\" range=\"1000\" "
                        "castShadowMap=\"%s\"/>\n"},
        {"directional warped", "<Light name=\"sun\" type=\"directional\" rotation=\"-90 0 0\" range=\"1000\" "
                               "shadowPerspective=\"true\" castShadowMap=\"%s\"/>\n"},
        {"spot", "<Light name=\"spot\" type=\"spot\" translation=\"0 8 0\" rotation=\"-90 0 0\" range=\"20\" "
                 "coneAngle=\"90\" dropOff=\"0\" castShadowMap=\"%s\"/>\n"},
        // A black light of a longer reach sorts before the sun: the shadow
        // list must still name the sun.
        {"directional after sorting", "<Light name=\"sun\" type=\"directional\" rotation=\"-90 0 0\" "
                                      "range=\"1000\" castShadowMap=\"%s\"/>\n<Light name=\"far\" type=\"point\" "
                                      "translation=\"0 50 0\" range=\"100000\" diffuseColor=\"0 0 0\"/>\n"},
    };
    for (const LightCase& c : cases) {
        for (bool casts : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (casts ? " casting" : " not casting"));
            char xml[512];
            std::snprintf(xml, sizeof(xml), c.xml, casts ? "true" : "false");
            load(xml);
            ASSERT_FALSE(HasFatalFailure());
            renderFrame();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
            const int below = redAt(Vector3(0.0f, 0.0f, 0.0f));
            const int beside = redAt(Vector3(2.5f, 0.0f, 0.0f));
            ASSERT_GE(below, 0);
            ASSERT_GE(beside, 0);
            LightSource* light = findLight(scene->root);
            ASSERT_NE(light, nullptr);
            if (casts) {
                EXPECT_GT(beside - below, 80) << "below " << below << " beside " << beside;
                // One map this frame, its casters drawn into it.
                EXPECT_EQ(renderer->getStatistics().shadowMaps, 1);
                EXPECT_GE(renderer->getStatistics().shadowDrawCalls, 1);
                EXPECT_GT(below, 30) << "ambient still lights the shadow";
                ShadowMapData* shadow = dynamic_cast<ShadowMapData*>(light->getShadowData());
                ASSERT_NE(shadow, nullptr);
                ASSERT_NE(shadow->texture, nullptr);
                EXPECT_EQ(shadow->texture->getWidth(), 512);
                EXPECT_EQ(shadow->frame, renderer->getFrameCounter());
            } else {
                EXPECT_LE(std::abs(beside - below), 12) << "below " << below << " beside " << beside;
                EXPECT_GT(below, 120);
                EXPECT_EQ(light->getShadowData(), nullptr);
            }
            scene.reset();
        }
    }
}

// The lit side of a shape that casts and receives shadows stays lit (no
// self-shadowing) while it still shadows the floor, from above and from a
// slant, and with shadow quality 0 a shadow-casting light lights like any
// other.
TEST_F(ShadowMapGLTest, CastersKeepTheirLitSideAndQualityZeroLightsPlainly) {
    const char* both = "castsShadows=\"true\" receiveShadows=\"true\"";
    struct Reading {
        int lit, below, beside;
    };
    for (const char* rotation : {"-90 0 0", "-55 35 0"}) {
        SCOPED_TRACE(rotation);
        auto read = [&](bool casts, const char* flags, float quality) {
            char xml[512];
            std::snprintf(xml, sizeof(xml),
                          "<Light name=\"sun\" type=\"directional\" rotation=\"%s\" range=\"1000\" "
                          "castShadowMap=\"%s\"/>\n",
                          rotation, casts ? "true" : "false");
            load(xml, flags);
            renderer->setShadowQuality(quality);
            renderFrame();
            // The point of the ball facing the light, and the floor where
            // the ball's shadow falls and beside it.
            const Matrix4& light = findLight(scene->root)->getWorldTransform();
            const Vector3 toLight = light.getColumn(2).normalized();
            const Vector3 shadow = Vector3(0.0f, 2.0f, 0.0f) - toLight * (2.0f / toLight.y);
            const Reading r{redAt(Vector3(0.0f, 2.0f, 0.0f) + toLight * 0.98f), redAt(shadow),
                            redAt(shadow + Vector3(2.5f, 0.0f, 0.0f))};
            scene.reset();
            return r;
        };
        const Reading plain = read(false, both, 1.0f);
        const Reading onlyCasts = read(true, "castsShadows=\"true\"", 1.0f);
        const Reading castsAndReceives = read(true, both, 1.0f);
        const Reading qualityZero = read(true, both, 0.0f);
        ASSERT_GT(plain.lit, 120);
        EXPECT_LE(std::abs(onlyCasts.lit - plain.lit), 6);
        EXPECT_LE(std::abs(castsAndReceives.lit - onlyCasts.lit), 6) << "self-shadowed: " << castsAndReceives.lit;
        EXPECT_GT(castsAndReceives.beside - castsAndReceives.below, 80)
            << castsAndReceives.below << " " << castsAndReceives.beside;
        EXPECT_LE(std::abs(qualityZero.lit - plain.lit), 6) << "quality 0: " << qualityZero.lit;
        EXPECT_LE(std::abs(qualityZero.below - plain.below), 6) << "quality 0: " << qualityZero.below;
    }
}

// Spots that cannot have a view make no map and light unshadowed.
TEST_F(ShadowMapGLTest, SpotsWithoutAViewMakeNoMap) {
    for (const char* attributes : {"coneAngle=\"0\" range=\"20\"", "coneAngle=\"180\" range=\"20\"",
                                   "coneAngle=\"-5\" range=\"20\"", "coneAngle=\"60\" range=\"0.1\""}) {
        SCOPED_TRACE(attributes);
        load(std::string("<Light name=\"spot\" type=\"spot\" translation=\"0 8 0\" rotation=\"-90 0 0\" ") +
             attributes + " castShadowMap=\"true\"/>\n");
        ASSERT_FALSE(HasFatalFailure());
        renderFrame();
        ASSERT_FALSE(HasFatalFailure());
        LightSource* light = findLight(scene->root);
        ASSERT_NE(light, nullptr);
        ShadowMapData* shadow = dynamic_cast<ShadowMapData*>(light->getShadowData());
        EXPECT_TRUE(!shadow || !shadow->texture);
        EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 2000);
        scene.reset();
    }
}

TEST(ShadowMapSize, TexturesStayWithinTheSizeClasses) {
    struct Case {
        float quality;
        int resolution, deviceLimit, size;
    } cases[] = {{1.0f, 512, 0, 512},           {2.0f, 3000, 0, 4096},  {1.0f, 1000000000, 16384, 4096},
                 {1.0f, 0, 0, 128},             {1.0f, -5, 0, 128},     {0.1f, 64, 0, 128},
                 {1.0f, 4096, 2048, 2048},      {1.0f, 512, 64, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(ShadowMapGenerator::textureSize(c.quality, c.resolution, c.deviceLimit), c.size)
            << c.quality << " x " << c.resolution << " limit " << c.deviceLimit;
}

TEST(ShadowMapSize, PowerOfTwoAtLeastQualityTimesResolution) {
    EXPECT_EQ(ShadowMapGenerator::mapSize(1.0f, 512), 512);
    EXPECT_EQ(ShadowMapGenerator::mapSize(1.5f, 512), 1024);
    EXPECT_EQ(ShadowMapGenerator::mapSize(2.0f, 3000), 8192);
    EXPECT_EQ(ShadowMapGenerator::mapSize(0.3f, 512), 256);
}

}  // namespace

// With the debug view on, a shadow-casting sun shows its map's volume
// (magenta) and the focus body (cyan); without shadows neither shows.
TEST_F(ShadowMapGLTest, TheDebugViewShowsTheShadowVolumeAndFocusBody) {
    load("<Light name=\"sun\" type=\"directional\" rotation=\"-70 20 0\" range=\"1000\" castShadowMap=\"true\"/>\n");
    ASSERT_FALSE(HasFatalFailure());
    renderer->setDebugRendering(true);
    auto count = [&](bool magenta) {
        int n = 0;
        for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
            const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
            n += magenta ? (r > 200 && g < 120 && b > 200) : (r < 80 && g > 200 && b > 200);
        }
        return n;
    };
    renderFrame();
    ASSERT_FALSE(HasFatalFailure());
    const int volume = count(true), body = count(false);
    renderer->setShadowQuality(0.0f);
    renderFrame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(volume, 50);
    EXPECT_GT(body, 50);
    EXPECT_LT(count(true), volume / 10);
    EXPECT_LT(count(false), body / 10);
}

// A light whose shadow flag goes off, or shadows turned off altogether,
// lets go of its map.
TEST_F(ShadowMapGLTest, LightsLetGoOfTheirMapsWhenShadowsStop) {
    load("<Light name=\"sun\" type=\"directional\" rotation=\"-90 0 0\" range=\"1000\" castShadowMap=\"true\"/>\n");
    ASSERT_FALSE(HasFatalFailure());
    renderFrame();
    LightSource* light = findLight(scene->root);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(light->getShadowData(), nullptr);
    renderer->setShadowQuality(0.0f);
    renderFrame();
    EXPECT_EQ(light->getShadowData(), nullptr);
    renderer->setShadowQuality(1.0f);
    renderFrame();
    ASSERT_NE(light->getShadowData(), nullptr);
    LightParameters p = light->getParameters();
    p.flags &= ~LightParameters::FLAG_CAST_SHADOW_MAP;
    light->setParameters(p);
    renderFrame();
    EXPECT_EQ(light->getShadowData(), nullptr);
}

