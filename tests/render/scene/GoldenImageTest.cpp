// A small scene of our own drawn by the real device on Mesa and compared
// with the reference image in tests/golden/: a textured ground with a
// normal map, a normal-mapped brick sphere, a specular sphere, an
// alpha-tested leaf, an alpha-blended pane, a directional, a point and a
// spot light, ambient light and linear fog. Set TOLVEX_UPDATE_GOLDEN=1 to
// rewrite the reference after an intended change.

#include "DemoTextures.h"
#include "GLRendererTest.h"
#include "RendererTestSupport.h"
#include "support/GoldenImage.h"
#include "SceneFileWriter.h"
#include "platform/Platform.h"
#include "resource/image/ImageIO.h"
#include "render/Texture.h"
#include "render/device/IRenderWindow.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/TransformGroup.h"
#include "render/shader/ShaderTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

const int kWidth = 192;
const int kHeight = 144;
const char* kGolden = TOLVEX_SOURCE_DIR "/tests/golden/renderer_scene.png";

// Shape 1, a unit quad, serves both the leaf and the glass, and sphere shape 2 serves both balls
// with different materials. The six texture files are written into tex/ by SetUp.
std::string sceneXml() {
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<i3D name=\"golden\" version=\"1.6\">\n<Files>\n"
      << "<File fileId=\"1\" filename=\"tex/checker.png\"/><File fileId=\"2\" filename=\"tex/bumps_normal.png\"/>"
      << "<File fileId=\"3\" filename=\"tex/bricks.png\"/><File fileId=\"4\" filename=\"tex/bricks_normal.png\"/>"
      << "<File fileId=\"5\" filename=\"tex/leaf.png\"/><File fileId=\"6\" filename=\"tex/glass.png\"/>\n</Files>\n"
      << "<Materials>\n"
      << "<Material name=\"ground\" materialId=\"1\" specularColor=\"0.2 0.2 0.2\" cosPower=\"30\">"
      << "<Texture fileId=\"1\"/><Normalmap fileId=\"2\"/></Material>\n"
      << "<Material name=\"bricks\" materialId=\"2\"><Texture fileId=\"3\"/><Normalmap fileId=\"4\"/></Material>\n"
      << "<Material name=\"shiny\" materialId=\"3\" diffuseColor=\"0.8 0.1 0.1 1\" specularColor=\"1 1 1\" cosPower=\"40\"/>\n"
      << "<Material name=\"leaf\" materialId=\"4\"><Texture fileId=\"5\"/></Material>\n"
      << "<Material name=\"glass\" materialId=\"5\" alphaBlending=\"true\" allowFog=\"false\"><Texture fileId=\"6\"/></Material>\n"
      << "</Materials>\n<Shapes>\n"
      << triangleSetXml("quad", 1, makeQuadData(1.0f), true) << triangleSetXml("floor", 3, makeQuadData(15.0f, 10.0f), true) << triangleSetXml("sphere", 2, makeSphereData(1.0f, 32, 16), true)
      << "</Shapes>\n<Scene>\n"
      << "<Shape name=\"ground\" shapeId=\"3\" materialIds=\"1\"/>\n"
      << "<Shape name=\"brickBall\" shapeId=\"2\" materialIds=\"2\" translation=\"-1.6 1 0\"/>\n"
      << "<Shape name=\"shinyBall\" shapeId=\"2\" materialIds=\"3\" translation=\"1.4 0.8 0.5\" scale=\"0.8 0.8 0.8\"/>\n"
      << "<Shape name=\"leaf\" shapeId=\"1\" materialIds=\"4\" translation=\"0 1 1.8\" rotation=\"90 0 0\" scale=\"0.7 1 0.7\"/>\n"
      << "<Shape name=\"glass\" shapeId=\"1\" materialIds=\"5\" translation=\"0.2 0.9 2.6\" rotation=\"90 -20 0\" scale=\"0.6 1 0.6\"/>\n"
      << "<Light name=\"sun\" type=\"directional\" diffuseColor=\"0.6 0.55 0.5\" rotation=\"-50 30 0\" range=\"1000\"/>\n"
      << "<Light name=\"lamp\" type=\"point\" diffuseColor=\"0.2 0.5 1\" translation=\"-3 1.5 2\" range=\"6\"/>\n"
      << "<Light name=\"spot\" type=\"spot\" diffuseColor=\"1 0.9 0.3\" translation=\"2 4 2\" rotation=\"-70 20 0\" "
         "range=\"12\" coneAngle=\"40\"/>\n"
      << "<Light name=\"fill\" type=\"ambient\"/>\n"
      << "</Scene>\n</i3D>\n";
    return s.str();
}

class GoldenImageTest : public GLRendererTest {
protected:
    void SetUp() override {
        openRenderer(kWidth, kHeight, "renderer test");
        if (HasFatalFailure()) return;
        // mkdir's result is not checked; only writing the textures into tex/ has to succeed.
        mkdir((data->path() + "tex").c_str(), 0755);
        ASSERT_TRUE(demotextures::writeAll(data->path() + "tex/"));
    }
    // root is non-null here only when a test stopped before handing it to the scene root;
    // otherwise the scene deletes it.
    void TearDown() override {
        if (root) delete root;
        GLRendererTest::TearDown();
    }

    TransformGroup* root = nullptr;
};

TEST_F(GoldenImageTest, SmallSceneMatchesTheReferenceImage) {
    data->put("golden.i3d", sceneXml());
    root = loader->load("golden.i3d", false);
    ASSERT_NE(root, nullptr) << log->text();
    scene.reset(new SceneRoot());
    scene->root->addChild(root);
    root = nullptr;  // owned by the scene root now
    scene->camera->setTranslation(Vector3(0.0f, 2.2f, 7.0f));
    scene->camera->setRotation(Vector3(-0.12f, 0.0f, 0.0f));
    renderer->setAmbientColor(Vector3(0.15f, 0.15f, 0.18f));
    // Linear fog runs from 8 to 40 units. The glass material opts out with allowFog="false".
    renderer->setFog(1, 8.0f, 40.0f, Vector3(0.55f, 0.6f, 0.7f));
    renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    // Five objects are drawn: ground, the two balls, the leaf and the glass. The lights do not
    // count.
    EXPECT_EQ(renderer->getStatistics().objects, 5);

    const ImageData image = readWindowImage(kWidth, kHeight);

    // Not empty, not uniform: many distinct colours.
    std::set<uint32_t> colours;
    // Each pixel is packed into a 24-bit key, so (255, 128, 0) becomes 0xFF8000.
    for (size_t i = 0; i + 2 < image.data.size(); i += 3)
        colours.insert(image.data[i] << 16 | image.data[i + 1] << 8 | image.data[i + 2]);
    EXPECT_GT(colours.size(), 500u);

    if (writeOrCompareGolden(image, kGolden)) GTEST_SKIP() << "reference written to " << kGolden;
}

}  // namespace

namespace {

// The demo game's committed scene loads without a message and draws a
// varied picture from the player's start position.
TEST_F(GoldenImageTest, DemoSceneLoadsAndDraws) {
    // The source root is added so that the relative path demo/scene.i3d resolves.
    data->addFolder(std::string(TOLVEX_SOURCE_DIR) + "/");
    root = loader->load("demo/scene.i3d", false);
    ASSERT_NE(root, nullptr) << log->text();
    // Any warning in the load log fails the test, not only errors.
    EXPECT_EQ(log->text().find("Warning"), std::string::npos) << log->text();
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text();
    scene.reset(new SceneRoot());
    scene->root->addChild(root);
    root = nullptr;
    scene->camera->setTranslation(Vector3(0.0f, 1.7f, 8.0f));
    renderer->setAmbientColor(Vector3(0.18f, 0.18f, 0.22f));
    renderer->setFog(1, 25.0f, 110.0f, Vector3(0.55f, 0.62f, 0.72f));
    renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
    // These are lower bounds, so the demo scene can grow without breaking the test.
    EXPECT_GE(renderer->getStatistics().objects, 10);
    EXPECT_GE(renderer->getStatistics().lights, 5);
    const ImageData image = readWindowImage(kWidth, kHeight);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.data.size(); i += 3)
        colours.insert(image.data[i] << 16 | image.data[i + 1] << 8 | image.data[i + 2]);
    EXPECT_GT(colours.size(), 1000u);
    // When TOLVEX_DEMO_SHOT names a file, the frame is saved there as well. Nothing is compared
    // with it.
    if (const char* out = std::getenv("TOLVEX_DEMO_SHOT")) {
        ImageData copy = image;
        imageio::saveImage(copy, out);
    }
}

}  // namespace
