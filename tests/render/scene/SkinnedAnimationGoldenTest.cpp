// A skinned tube on a two-bone skeleton, posed by a clip of its scene file
// at two times and drawn by the real device on Mesa: the skin follows the
// animated bones with no call but the clip's. Both poses side by side are
// compared with tests/golden/skinned_clip.png (TOLVEX_UPDATE_GOLDEN=1
// rewrites it).

#include "GLRendererTest.h"
#include "SceneFileWriter.h"
#include "render/device/IRenderWindow.h"
#include "scenegraph/Camera.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

const int kWidth = 96;
const int kHeight = 128;
const char* kGolden = TOLVEX_SOURCE_DIR "/tests/golden/skinned_clip.png";

// A closed-sided tube from y = 0 to 2 around the Y axis; the lower bone
// holds the bottom, the upper one (its joint at y = 1) the top, blended
// over the middle.
TriangleSetData makeTube() {
    const int sides = 16, rings = 16;
    const float radius = 0.3f, pi = 3.14159265f;
    TriangleSetData d;
    d.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::BLEND_WEIGHTS;
    for (int r = 0; r <= rings; ++r) {
        const float y = 2.0f * static_cast<float>(r) / rings;
        const float upper = std::min(1.0f, std::max(0.0f, (y - 0.7f) / 0.6f));
        for (int s = 0; s <= sides; ++s) {
            const float a = 2.0f * pi * static_cast<float>(s) / sides;
            const float x = std::cos(a), z = std::sin(a);
            d.positions.insert(d.positions.end(), {radius * x, y, radius * z});
            d.normals.insert(d.normals.end(), {x, 0.0f, z});
            d.blendWeights.insert(d.blendWeights.end(), {1.0f - upper, upper, 0.0f, 0.0f});
            d.blendIndices.insert(d.blendIndices.end(), {0, 1, 0, 0});
            ++d.vertexCount;
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const uint32_t a = static_cast<uint32_t>(r * (sides + 1) + s), b = a + 1, c = a + sides + 1, e = c + 1;
            d.indices.insert(d.indices.end(), {a, c, b, b, c, e});
        }
    return d;
}

std::string sceneXml() {
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<i3D name=\"skin\" version=\"1.6\">\n<Materials>\n"
      << "<Material name=\"skin\" materialId=\"1\" diffuseColor=\"0.9 0.5 0.2 1\" specularColor=\"0.3 0.3 0.3\" "
         "cosPower=\"20\"/>\n</Materials>\n<Shapes>\n"
      << triangleSetXml("tube", 1, makeTube(), false) << "</Shapes>\n<Scene>\n"
      << "<TransformGroup name=\"lower\" nodeId=\"2\">"
         "<TransformGroup name=\"upper\" nodeId=\"3\" translation=\"0 1 0\"/></TransformGroup>\n"
      << "<Shape name=\"tube\" shapeId=\"1\" materialIds=\"1\" skinBindNodeIds=\"2 3\"/>\n"
      << "<Light name=\"sun\" type=\"directional\" diffuseColor=\"0.9 0.9 0.9\" rotation=\"-30 20 0\"/>\n"
      << "</Scene>\n<Animation><CharacterSets><CharacterSet name=\"rig\"><Clip name=\"bend\" duration=\"1000\">"
      << "<Keyframes nodeId=\"2\"><Keyframe time=\"0\" rotation=\"0 0 0\"/></Keyframes>"
      << "<Keyframes nodeId=\"3\"><Keyframe time=\"0\" rotation=\"0 0 0\" iprout=\"linear\"/>"
         "<Keyframe time=\"1000\" rotation=\"0 0 90\" iprin=\"linear\"/></Keyframes>"
      << "</Clip></CharacterSet></CharacterSets></Animation>\n</i3D>\n";
    return s.str();
}

class SkinnedAnimationGoldenTest : public GLRendererTest {};

TEST_F(SkinnedAnimationGoldenTest, SkinFollowsTheClipsBones) {
    openRenderer(kWidth, kHeight, "skinned clip");
    if (HasFatalFailure()) return;
    data->put("skin.i3d", sceneXml());
    TransformGroup* root = loader->load("skin.i3d", false);
    ASSERT_NE(root, nullptr) << log->text();
    scene.reset(new SceneRoot());
    scene->root->addChild(root);
    TransformGroup* lower = asTransformGroup(root->getChildren().at(0));
    ASSERT_NE(lower, nullptr);
    CharacterSet* set = static_cast<CharacterSet*>(lower->getCharacterSet());
    ASSERT_NE(set, nullptr) << log->text();
    CharacterSet::Track& track = *set->getTrack(0);
    set->assignClip(track, 0);
    set->setEnabled(track, true);
    scene->camera->setTranslation(Vector3(0.0f, 1.0f, 4.5f));
    renderer->setAmbientColor(Vector3(0.2f, 0.2f, 0.2f));

    // Two poses: straight at 0 ms, bent a right angle towards -X at 1000 ms.
    ImageData image;
    image.width = 2 * kWidth;
    image.height = kHeight;
    image.channels = 3;
    image.imageFormat = ImageData::FormatRGB;
    image.flipRequested = true;  // read lowest row first
    image.data.resize(static_cast<size_t>(image.width) * kHeight * 3);
    std::vector<unsigned char> frame(static_cast<size_t>(window->getPixelDataSize()));
    const float times[2] = {0.0f, 1000.0f};
    for (int pose = 0; pose < 2; ++pose) {
        set->setTime(track, times[pose]);
        set->update(0.0f);
        const float clear[4] = {0.1f, 0.1f, 0.15f, 1.0f};
        device->clear(CLEAR_COLOR | CLEAR_DEPTH, clear, 1.0f, 0);
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        ASSERT_TRUE(window->readPixels(frame.data(), device));
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&frame[static_cast<size_t>(y) * kWidth * 3], kWidth * 3,
                        &image.data[(static_cast<size_t>(y) * image.width + pose * kWidth) * 3]);
    }
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text();

    // The skin, not only the bones, moved: above the joint (the middle row)
    // the straight tube's top half is gone from the bent pose, which shows
    // skin well left of the middle at the joint's height instead.
    auto lit = [&](int pose, int x, int yFromTop) {
        const unsigned char* p =
            &image.data[(static_cast<size_t>(kHeight - 1 - yFromTop) * image.width + pose * kWidth + x) * 3];
        return p[0] > 60;
    };
    int straightTop = 0, bentTop = 0, bentLeft = 0;
    for (int y = 42; y < 54; ++y) {
        straightTop += lit(0, kWidth / 2, y);
        bentTop += lit(1, kWidth / 2, y);
    }
    for (int x = 5; x < kWidth / 2 - 12; ++x) bentLeft += lit(1, x, kHeight / 2);
    EXPECT_GT(straightTop, 10);
    EXPECT_EQ(bentTop, 0);
    EXPECT_GT(bentLeft, 10);

    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.data.size(); i += 3)
        colours.insert(image.data[i] << 16 | image.data[i + 1] << 8 | image.data[i + 2]);
    EXPECT_GT(colours.size(), 50u);
    if (writeOrCompareGolden(image, kGolden)) GTEST_SKIP() << "reference written to " << kGolden;
}

}  // namespace
