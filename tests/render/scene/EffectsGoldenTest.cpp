// Particles, rain and snow drawn by the real device on Mesa after a run of
// fixed frames with a seeded random sequence, compared with the reference
// image in tests/golden/: a depth-sorted, fading fountain of soft sprites,
// rain streaks and snow flakes from a four-image atlas. Hiding each of the
// three shapes changes the picture. TOLVEX_UPDATE_GOLDEN=1 rewrites the
// reference.

#include "GLRendererTest.h"
#include "RendererTestSupport.h"
#include "SceneFileWriter.h"
#include "base/util/RandomGenerator.h"
#include "resource/image/ImageIO.h"
#include "scenegraph/Camera.h"
#include "scenegraph/TransformGroup.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <sstream>

namespace {

const int kWidth = 192;
const int kHeight = 144;
const char* kGolden = TOLVEX_SOURCE_DIR "/tests/golden/effects_scene.png";

// Soft round sprites: `columns` of them side by side, each in its colour.
std::string spritePng(int columns, const std::vector<std::array<uint8_t, 3>>& colours) {
    // Each sprite is a 16 by 16 cell with its colour in RGB. The alpha falls from the centre as 1
    // - r squared, where r is the distance from the cell centre in half-cell units, and is 0 from
    // r = 1 outward.
    const int size = 16;
    ImageData image;
    image.width = size * columns;
    image.height = size;
    image.channels = 4;
    image.imageFormat = ImageData::FormatRGBA;
    image.data.resize(static_cast<size_t>(image.width) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Taking x % size makes each column's sprite centred in its own cell. A pixel next to
            // the centre has dx = dy = 0.5, so r is about 0.09 and its alpha is about 253.
            const float dx = (x % size) + 0.5f - size / 2.0f, dy = y + 0.5f - size / 2.0f;
            const float r = std::sqrt(dx * dx + dy * dy) / (size / 2.0f);
            const float a = r >= 1.0f ? 0.0f : 1.0f - r * r;
            uint8_t* p = &image.data[(static_cast<size_t>(y) * image.width + x) * 4];
            // The cell index x / size picks the colour, so `colours` needs at least `columns`
            // entries.
            const std::array<uint8_t, 3>& c = colours[static_cast<size_t>(x / size)];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = static_cast<uint8_t>(a * 255.0f);
        }
    std::string png;
    // The check uses EXPECT rather than ASSERT, so a failed encode is recorded and the test goes
    // on with whatever the encoder left in `png`.
    EXPECT_TRUE(imageio::writePng(image, png));
    return png;
}

// The scene has a ground quad, a one-triangle plate that the fountain emits from, and a rain and a
// snow precipitation shape. The snow's dropAtlasSize of 4 matches the four sprites written into
// flakes.png in SetUp.
std::string sceneXml() {
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<i3D name=\"effects\" version=\"1.6\">\n"
      << "<Files><File fileId=\"1\" filename=\"tex/spark.png\"/><File fileId=\"2\" filename=\"tex/flakes.png\"/></Files>\n"
      << "<Materials>\n"
      << "<Material name=\"ground\" materialId=\"1\" diffuseColor=\"0.25 0.3 0.25 1\"/>\n"
      << "<Material name=\"spark\" materialId=\"2\" alphaBlending=\"true\"><Texture fileId=\"1\"/></Material>\n"
      << "<Material name=\"rain\" materialId=\"3\" diffuseColor=\"0.6 0.7 1 0.7\" alphaBlending=\"true\"/>\n"
      << "<Material name=\"snow\" materialId=\"4\" alphaBlending=\"true\"><Texture fileId=\"2\"/></Material>\n"
      << "</Materials>\n<Shapes>\n"
      << triangleSetXml("floor", 1, makeQuadData(15.0f, 10.0f), true)
      << "<IndexedTriangleSet name=\"plate\" shapeId=\"2\"><Vertices count=\"3\" normal=\"true\">"
         "<v p=\"-0.3 0 -0.3\" n=\"0 1 0\"/><v p=\"0.3 0 -0.3\" n=\"0 1 0\"/><v p=\"0 0 0.3\" n=\"0 1 0\"/>"
         "</Vertices><Triangles count=\"1\"><t vi=\"0 2 1\"/></Triangles>"
         "<Subsets count=\"1\"><Subset firstVertex=\"0\" numVertices=\"3\" firstIndex=\"0\" numIndices=\"3\"/>"
         "</Subsets></IndexedTriangleSet>\n"
      << "<Precipitation name=\"rain\" shapeId=\"3\" dropMaterialId=\"3\" maxNumDrops=\"300\" boundsWidth=\"12\" "
         "boundsHeight=\"8\" dropWidth=\"0.03\" dropHeight=\"0.6\" dropMinVelocity=\"0.01\" dropMaxVelocity=\"0.02\"/>\n"
      << "<Precipitation name=\"snow\" shapeId=\"4\" dropMaterialId=\"4\" maxNumDrops=\"200\" boundsWidth=\"10\" "
         "boundsHeight=\"6\" dropWidth=\"0.2\" dropHeight=\"0.2\" dropAtlasSize=\"4\" dropMinVelocity=\"0.001\" "
         "dropMaxVelocity=\"0.002\" windVelocity=\"0.001 0 0\" useVelocityAlignedBillboards=\"false\"/>\n"
      << "</Shapes>\n<Dynamics>\n"
      << "<ParticleSystem name=\"fountain\" dynamicId=\"1\" emitterShapeId=\"2\" materialId=\"2\" rate=\"0.08\" "
         "lifespan=\"1200\" maxCount=\"200\" speed=\"0.004\" speedRandom=\"0.001\" tangentSpeed=\"0.4\" "
         "spriteScaleX=\"0.35\" spriteScaleY=\"0.35\" spriteScaleXGain=\"0.0002\" spriteScaleYGain=\"0.0002\" "
         "depthSort=\"true\" blendFactor=\"0.9\"><Gravity force=\"0 -0.6 0\"/></ParticleSystem>\n"
      << "</Dynamics>\n<Scene>\n"
      << "<Shape name=\"ground\" shapeId=\"1\" materialIds=\"1\"/>\n"
      << "<Dynamic name=\"fountain\" dynamicId=\"1\" translation=\"0 0.2 0\"/>\n"
      << "<Shape name=\"rain\" shapeId=\"3\"/>\n"
      << "<Shape name=\"snow\" shapeId=\"4\"/>\n"
      << "</Scene>\n</i3D>\n";
    return s.str();
}

class EffectsGoldenTest : public GLRendererTest {
protected:
    void SetUp() override {
        openRenderer(kWidth, kHeight, "effects test");
        if (HasFatalFailure()) return;
        // The textures are put into the scratch data folder under the paths that the scene's Files
        // list names.
        data->put("tex/spark.png", spritePng(1, {{255, 200, 120}}));
        data->put("tex/flakes.png", spritePng(4, {{255, 255, 255}, {150, 220, 255}, {255, 255, 150}, {255, 150, 220}}));
    }

    // The frame time is set before rendering, so the effects advance by that many milliseconds; a
    // time of 0 draws them where they already are.
    ImageData frame(float frameTimeMs) {
        renderer->setFrameTime(frameTimeMs);
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        return readWindowImage(kWidth, kHeight);
    }
};

// Only direct children are searched, and the first one with the name is returned.
Node* findChild(Node* parent, const std::string& name) {
    for (Node* c : parent->getChildren())
        if (c->getName() == name) return c;
    return nullptr;
}

// Counts the RGB pixels that differ, stopping at the end of the shorter buffer.
size_t differingPixels(const ImageData& a, const ImageData& b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.data.size() && i + 2 < b.data.size(); i += 3)
        if (a.data[i] != b.data[i] || a.data[i + 1] != b.data[i + 1] || a.data[i + 2] != b.data[i + 2]) ++n;
    return n;
}

TEST_F(EffectsGoldenTest, FountainRainAndSnowMatchTheReference) {
    data->put("effects.i3d", sceneXml());
    // The global random state is saved, then seeded before the load, so every random draw during
    // loading and the frames repeats on each run. The saved state is put back after the checks.
    const uint32_t saved = RandomGenerator::state();
    RandomGenerator::seed(2024);
    TransformGroup* root = loader->load("effects.i3d", false);
    ASSERT_NE(root, nullptr) << log->text();
    scene.reset(new SceneRoot());
    scene->root->addChild(root);
    scene->camera->setTranslation(Vector3(0.0f, 1.2f, 4.0f));
    scene->camera->setRotation(Vector3(-0.1f, 0.0f, 0.0f));
    renderer->setAmbientColor(Vector3(1.0f, 1.0f, 1.0f));
    // Fifty-nine frames plus the captured one make sixty frames of 16 ms, 960 ms of simulated
    // time.
    for (int i = 0; i < 59; ++i) frame(16.0f);
    const ImageData image = frame(16.0f);
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);

    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.data.size(); i += 3)
        colours.insert(image.data[i] << 16 | image.data[i + 1] << 8 | image.data[i + 2]);
    EXPECT_GT(colours.size(), 100u);

    // A still frame draws the same picture; hiding any of the three
    // changes it.
    const ImageData still = frame(0.0f);
    // A zero frame time leaves everything in place, so the picture must match the last timed frame
    // pixel for pixel.
    EXPECT_EQ(differingPixels(image, still), 0u);
    for (const char* name : {"fountain", "rain", "snow"}) {
        // The node is looked up among the loaded root's direct children by the names that the
        // scene file gives them.
        RawTransformGroup* node = asRawTransformGroup(findChild(root, name));
        ASSERT_NE(node, nullptr) << name;
        node->setVisible(false);
        // The comparison is with `still`, and the node is shown again straight after, so each pass
        // misses only one of the three effects.
        EXPECT_GT(differingPixels(still, frame(0.0f)), 50u) << name;
        node->setVisible(true);
    }
    // The saved random state is restored so later tests see the sequence they would have had.
    RandomGenerator::setState(saved);

    // When the reference is written instead of compared, the test is reported as skipped, not
    // passed.
    if (writeOrCompareGolden(image, kGolden)) GTEST_SKIP() << "reference written to " << kGolden;
}

}  // namespace
