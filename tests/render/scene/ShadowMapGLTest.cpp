// Shadow maps drawn by the real device on Mesa: a ball hovering over a
// white floor under a shadow-casting light darkens the floor below it.

#include "GLRendererTest.h"
#include "support/GoldenImage.h"
#include "base/3d/PixelFormatUtil.h"
#include "RendererTestSupport.h"
#include "SceneFileWriter.h"
#include "platform/Platform.h"
#include "render/Texture.h"
#include "render/device/IRenderWindow.h"
#include "render/device/ITextureObject.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/scene/ShadowMapGenerator.h"
#include "render/scene/ShadowMapView.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/TransformGroup.h"
#include "render/shader/ShaderTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Every case on both kinds of 2-D map: depth textures compared by the
// texture unit (what the device offers) and colour maps (the console's
// "colorShadowMaps").
class ShadowMapGLTest : public GLRendererTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        openRenderer(kWidth, kHeight, "shadow test");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(renderer->usesDepthShadowMaps()) << "Mesa offers depth textures";
        renderer->getSwitches().colorShadowMaps = colourMaps();
        renderer->setAmbientColor(Vector3(0.2f, 0.2f, 0.2f));
    }
    bool colourMaps() const { return GetParam(); }

    void load(const std::string& light, const char* ballFlags = "castsShadows=\"true\"") {
        loadNodes(std::string("<Shape name=\"ball\" shapeId=\"2\" materialIds=\"1\" translation=\"0 2 0\" ") +
                  ballFlags + "/>\n" + light);
    }

    // A white floor 20 units wide (receiving shadows, or with
    // `floorFlags`), with `nodes` (shape 1 is a square of side 2, shape 2
    // a ball of radius 1), seen from above at a slant.
    void loadNodes(const std::string& nodes, const char* floorFlags = "receiveShadows=\"true\"") {
        std::ostringstream s;
        s << "<?xml version=\"1.0\"?>\n<i3D name=\"shadow\" version=\"1.6\">\n<Materials>\n"
          << "<Material name=\"white\" materialId=\"1\" diffuseColor=\"1 1 1 1\"/>\n</Materials>\n<Shapes>\n"
          << triangleSetXml("quad", 1, makeQuadData(1.0f), true)
          << triangleSetXml("sphere", 2, makeSphereData(1.0f, 24, 12), true) << "</Shapes>\n<Scene>\n"
          << "<Shape name=\"floor\" shapeId=\"1\" materialIds=\"1\" scale=\"10 1 10\" " << floorFlags << "/>\n"
          << nodes << "</Scene>\n</i3D>\n";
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
TEST_P(ShadowMapGLTest, BallShadowsTheFloorBelowIt) {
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
                EXPECT_EQ(PixelFormatUtil::isDepth(shadow->texture->getFormat()), !colourMaps());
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
TEST_P(ShadowMapGLTest, CastersKeepTheirLitSideAndQualityZeroLightsPlainly) {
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

// A point light close above the floor with a ball below it and one on
// each side: every shadow falls through another face of its cube map,
// each ball is drawn into its own face only, the lit floor beside each
// shadow stays as lit as without shadows, and with castShadowMap off or
// shadow quality 0 the shadowed points light like the rest.
TEST_P(ShadowMapGLTest, PointLightShadowsFallThroughEveryFace) {
    struct Place {
        const char* face;
        Vector3 ball, shadow, beside;  // beside: as far from the light, out of the shadow
    };
    const Place places[] = {
        {"-Y", {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.2f, 0.0f, 0.0f}},
        {"+X", {3.0f, 1.2f, 0.0f}, {7.5f, 0.0f, 0.0f}, {7.05f, 0.0f, 2.57f}},
        {"-X", {-3.0f, 1.2f, 0.0f}, {-7.5f, 0.0f, 0.0f}, {-7.05f, 0.0f, -2.57f}},
        {"+Z", {0.0f, 1.2f, 3.0f}, {0.0f, 0.0f, 7.5f}, {-2.57f, 0.0f, 7.05f}},
        {"-Z", {0.0f, 1.2f, -3.0f}, {0.0f, 0.0f, -7.5f}, {2.57f, 0.0f, -7.05f}},
    };
    struct Reading {
        int shadow[5], beside[5];
    };
    auto read = [&](bool casts, float quality) {
        std::ostringstream nodes;
        for (const Place& p : places)
            nodes << "<Shape name=\"ball\" shapeId=\"2\" materialIds=\"1\" scale=\"0.4 0.4 0.4\" translation=\""
                  << p.ball.x << ' ' << p.ball.y << ' ' << p.ball.z << "\" castsShadows=\"true\"/>\n";
        nodes << "<Light name=\"lamp\" type=\"point\" translation=\"0 2 0\" range=\"30\" diffuseColor=\"3 3 3\" "
              << "castShadowMap=\"" << (casts ? "true" : "false") << "\"/>\n";
        Reading r{};
        loadNodes(nodes.str());
        if (HasFatalFailure()) return r;
        // Above and behind, looking at the light's foot past the ball over it.
        scene->camera->setTranslation(Vector3(0.0f, 20.0f, 12.0f));
        scene->camera->setRotation(Vector3(-1.0304f, 0.0f, 0.0f));
        renderer->setShadowQuality(quality);
        renderFrame();
        for (int i = 0; i < 5; ++i) {
            r.shadow[i] = redAt(places[i].shadow);
            r.beside[i] = redAt(places[i].beside);
        }
        if (casts && quality > 0.0f) {
            EXPECT_EQ(renderer->getStatistics().shadowMaps, 1);
            EXPECT_EQ(renderer->getStatistics().shadowDrawCalls, 5) << "each ball drawn into one face";
        }
        scene.reset();
        return r;
    };
    const Reading shadowed = read(true, 1.0f);
    const Reading plain = read(false, 1.0f);
    const Reading qualityZero = read(true, 0.0f);
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(places[i].face);
        ASSERT_GE(shadowed.shadow[i], 0);
        ASSERT_GE(shadowed.beside[i], 0);
        EXPECT_GT(shadowed.beside[i] - shadowed.shadow[i], 80)
            << "shadow " << shadowed.shadow[i] << " beside " << shadowed.beside[i];
        EXPECT_GT(shadowed.shadow[i], 30) << "ambient still lights the shadow";
        EXPECT_LE(std::abs(shadowed.beside[i] - plain.beside[i]), 6) << "lit floor darkened";
        EXPECT_GT(plain.shadow[i], 120);
        EXPECT_LE(std::abs(plain.shadow[i] - plain.beside[i]), 12);
        EXPECT_LE(std::abs(qualityZero.shadow[i] - plain.shadow[i]), 6) << "quality 0: " << qualityZero.shadow[i];
    }
}

// A roof of two large triangles just below a lamp shadows the whole floor
// under it: the cube map holds each fragment's own distance, not one
// interpolated between far-away corners.
TEST_P(ShadowMapGLTest, ALargeCasterNearAPointLightShadowsAllItCovers) {
    auto read = [&](bool casts) {
        loadNodes(std::string("<Shape name=\"roof\" shapeId=\"1\" materialIds=\"1\" translation=\"0 2 0\" "
                              "scale=\"10 1 10\" castsShadows=\"true\"/>\n"
                              "<Light name=\"lamp\" type=\"point\" translation=\"0 3 0\" range=\"40\" "
                              "diffuseColor=\"3 3 3\" castShadowMap=\"") +
                  (casts ? "true" : "false") + "\"/>\n");
        // Under the roof (seen from below it shows its back: not drawn).
        scene->camera->setTranslation(Vector3(0.0f, 1.0f, 9.0f));
        scene->camera->setRotation(Vector3(-0.15f, 0.0f, 0.0f));
        renderFrame();
        std::vector<int> reds;
        for (const Vector3& p : {Vector3(0, 0, 0), Vector3(3, 0, 2), Vector3(-4, 0, -3)}) reds.push_back(redAt(p));
        scene.reset();
        return reds;
    };
    const std::vector<int> shadowed = read(true), lit = read(false);
    for (size_t i = 0; i < lit.size(); ++i) {
        ASSERT_GE(shadowed[i], 0);
        EXPECT_GT(lit[i] - shadowed[i], 80) << "point " << i << ": " << shadowed[i] << " against " << lit[i];
        EXPECT_GT(shadowed[i], 30) << "ambient still lights the shadow";
    }
}

// A floor that casts and receives under a sun 12 degrees above the
// horizon stays evenly lit and as bright as without shadows: with almost
// no constant bias, the slope-scaled bias keeps it from shadowing itself.
TEST_P(ShadowMapGLTest, AGrazingSunLeavesNoAcneOnALitPlane) {
    auto read = [&](bool casts, int& low, int& high, long& sum) {
        loadNodes(std::string("<Light name=\"sun\" type=\"directional\" rotation=\"-12 30 0\" range=\"1000\" "
                              "depthMapBias=\"0.0002\" castShadowMap=\"") + (casts ? "true" : "false") + "\"/>\n",
                  "castsShadows=\"true\" receiveShadows=\"true\"");
        renderFrame();
        low = 255;
        high = 0;
        sum = 0;
        int n = 0;
        for (float x = -6.0f; x <= 6.0f; x += 0.5f)
            for (float z = -6.0f; z <= 6.0f; z += 0.5f) {
                const int red = redAt(Vector3(x, 0.0f, z));
                if (red < 0) continue;
                low = std::min(low, red);
                high = std::max(high, red);
                sum += red;
                ++n;
            }
        EXPECT_GT(n, 300);
        if (casts) EXPECT_EQ(renderer->getStatistics().shadowMaps, 1);
        scene.reset();
    };
    int low = 0, high = 0, plainLow = 0, plainHigh = 0;
    long sum = 0, plainSum = 0;
    read(true, low, high, sum);
    read(false, plainLow, plainHigh, plainSum);
    ASSERT_GT(plainLow, 70) << "the sun lights the floor";
    EXPECT_LE(high - low, 8) << "spread " << low << ".." << high;
    EXPECT_LE(std::abs(low - plainLow), 6);
}

// Shadow edges shade over a texel: across the side of a square plate's
// shadow from a spot or a point light with a coarse map the floor passes
// through values between shadow and light, not from one to the other at
// once.
TEST_P(ShadowMapGLTest, FilteredShadowEdgesHaveIntermediateValues) {
    for (const char* light : {"type=\"spot\" coneAngle=\"120\"", "type=\"point\""}) {
        SCOPED_TRACE(light);
        loadNodes(std::string("<Shape name=\"plate\" shapeId=\"1\" materialIds=\"1\" translation=\"0 3 0\" "
                              "scale=\"1.5 1 1.5\" castsShadows=\"true\"/>\n<Light name=\"lamp\" ") +
                  light +
                  " translation=\"0 8 0\" rotation=\"-90 0 0\" range=\"30\" dropOff=\"0\" "
                  "depthMapResolution=\"128\" castShadowMap=\"true\"/>\n");
        ASSERT_FALSE(HasFatalFailure());
        renderFrame();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(renderer->getStatistics().shadowMaps, 1);
        // The shadow's side runs along z at x = 1.5 x 8 / 5 = 2.4.
        const int shadow = redAt(Vector3(1.5f, 0.0f, 0.0f)), lit = redAt(Vector3(3.5f, 0.0f, 0.0f));
        ASSERT_GE(shadow, 0);
        ASSERT_GE(lit, 0);
        ASSERT_GT(lit - shadow, 100) << shadow << " " << lit;
        int rowsWithIntermediate = 0;
        for (float z = -1.5f; z <= 1.5f; z += 0.5f) {
            bool intermediate = false;
            for (float x = 1.9f; x <= 2.9f; x += 0.02f) {
                const int red = redAt(Vector3(x, 0.0f, z));
                if (red > shadow + (lit - shadow) / 5 && red < lit - (lit - shadow) / 5) intermediate = true;
            }
            rowsWithIntermediate += intermediate;
        }
        EXPECT_GE(rowsWithIntermediate, 5);
        scene.reset();
    }
}

// Each light type's shadow of the ball on the floor, against a reference
// picture per light and kind of map (tests/golden/shadow_*.png). The
// picture must show a shadow at all: the floor below the ball darker than
// beside it.
TEST_P(ShadowMapGLTest, EachLightTypeMatchesItsReferencePicture) {
    const LightCase lights[] = {
        {"directional", "<Light name=\"sun\" type=\"directional\" rotation=\"-80 30 0\" range=\"1000\" "
                        "castShadowMap=\"true\"/>\n"},
        {"spot", "<Light name=\"spot\" type=\"spot\" translation=\"1 8 1\" rotation=\"-90 0 0\" range=\"20\" "
                 "coneAngle=\"90\" dropOff=\"0\" castShadowMap=\"true\"/>\n"},
        {"point", "<Light name=\"lamp\" type=\"point\" translation=\"0.5 5 0.5\" range=\"30\" "
                  "diffuseColor=\"2 2 2\" castShadowMap=\"true\"/>\n"},
    };
    for (const LightCase& light : lights) {
        SCOPED_TRACE(light.name);
        load(light.xml);
        ASSERT_FALSE(HasFatalFailure());
        renderFrame();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(renderer->getStatistics().shadowMaps, 1);
        const int below = redAt(Vector3(0.0f, 0.0f, 0.0f)), beside = redAt(Vector3(3.0f, 0.0f, -1.0f));
        EXPECT_GT(beside - below, 40) << "no shadow: " << below << " against " << beside;
        const std::string golden = std::string(TOLVEX_SOURCE_DIR) + "/tests/golden/shadow_" + light.name +
                                   (colourMaps() ? "_colour" : "_depth") + ".png";
        writeOrCompareGolden(readWindowImage(kWidth, kHeight), golden);
        scene.reset();
    }
}

// The developer's look at a light's map: the window's lower right corner
// shows it (a spot's map as one tile, a point light's as six), the rest of
// the frame is untouched, and a stale id or "off" shows nothing.
TEST_P(ShadowMapGLTest, TheShadowMapViewShowsAMapInTheCorner) {
    struct Case {
        const char* name;  // also the light's
        const char* light;
        int x0, y0, x1, y1;  // the tiles' pixels
    } cases[] = {
        {"sun", "<Light name=\"sun\" type=\"directional\" rotation=\"-70 20 0\" castShadowMap=\"true\"/>\n", 116,
         4, 156, 44},
        {"spot", "<Light name=\"spot\" type=\"spot\" translation=\"0 8 0\" rotation=\"-90 0 0\" range=\"20\" "
                 "coneAngle=\"90\" castShadowMap=\"true\"/>\n", 116, 4, 156, 44},
        {"lamp", "<Light name=\"lamp\" type=\"point\" translation=\"0 5 0\" range=\"12\" castShadowMap=\"true\"/>\n",
         96, 4, 156, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The floor casts too: the maps hold it as well as the ball.
        loadNodes(std::string("<Shape name=\"ball\" shapeId=\"2\" materialIds=\"1\" translation=\"0 2 0\" "
                              "castsShadows=\"true\"/>\n") + c.light,
                  "castsShadows=\"true\" receiveShadows=\"true\"");
        ASSERT_FALSE(HasFatalFailure());
        renderFrame();
        const std::vector<unsigned char> before = pixels;
        LightSource* light = findLight(scene->root);
        ASSERT_NE(light, nullptr);
        ASSERT_EQ(ShadowMapView::findLight(c.name), light);
        ASSERT_EQ(ShadowMapView::findLight(std::to_string(light->getId())), light);
        auto inTiles = [&](int x, int y) { return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1; };
        auto changes = [&](bool tiles) {
            int n = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (inTiles(x, y) != tiles) continue;
                    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
                    n += pixels[i] != before[i] || pixels[i + 1] != before[i + 1] || pixels[i + 2] != before[i + 2];
                }
            return n;
        };
        renderer->getShadowMapView().show(light->getId());
        renderFrame();
        const int area = (c.x1 - c.x0) * (c.y1 - c.y0);
        // (Where the map is empty it is white, like the lit floor below it.)
        EXPECT_GT(changes(true), area / 3);
        EXPECT_EQ(changes(false), 0);
        // Depth varies over the map: near casters against the far floor.
        int low[2] = {255, 255}, high[2] = {0, 0};  // red (high part), green (low part)
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                for (int k = 0; k < 2; ++k) {
                    const int value = pixels[(static_cast<size_t>(y) * kWidth + x) * 3 + k];
                    low[k] = std::min(low[k], value);
                    high[k] = std::max(high[k], value);
                }
        // (A spot's projected depth crowds near 1: its depth texture's grey
        // hardly varies.)
        if (colourMaps() || std::string(c.name) != "spot") EXPECT_GT(std::max(high[0] - low[0], high[1] - low[1]), 40);
        for (int id : {light->getId() + 100000, 0}) {
            renderer->getShadowMapView().show(id);
            renderFrame();
            EXPECT_EQ(changes(true), 0) << id;
        }
        scene.reset();
    }
}

// Spots that cannot have a view make no map and light unshadowed.
TEST_P(ShadowMapGLTest, SpotsWithoutAViewMakeNoMap) {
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

INSTANTIATE_TEST_SUITE_P(MapKinds, ShadowMapGLTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ColourMaps" : "DepthTextures");
                         });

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
TEST_P(ShadowMapGLTest, TheDebugViewShowsTheShadowVolumeAndFocusBody) {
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
TEST_P(ShadowMapGLTest, LightsLetGoOfTheirMapsWhenShadowsStop) {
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

