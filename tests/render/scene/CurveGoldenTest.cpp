// Curves of a scene file drawn by the real device on Mesa: an open S-shaped
// curve and a closed ring, their control points and sampled lines in the
// curve colours (lit by the ambient light alone, as lines have no
// normals). Compared with tests/golden/curves.png (TOLVEX_UPDATE_GOLDEN=1
// rewrites it); hiding the shapes leaves only the background.

#include "GLRendererTest.h"
#include "render/device/IRenderWindow.h"
#include "scenegraph/Camera.h"
#include "scenegraph/TransformGroup.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

const int kWidth = 128;
const int kHeight = 96;
const char* kGolden = TOLVEX_SOURCE_DIR "/tests/golden/curves.png";

const char* const kScene =
    "<i3D name='curves' version='1.6'><Shapes>"
    "<NurbsCurve name='s' shapeId='1' form='open'><cv c='-3 -1.5 0'/><cv c='-2 1.5 0'/><cv c='0 -1.5 0'/>"
    "<cv c='2 1.5 0'/><cv c='3 -1.5 0'/></NurbsCurve>"
    "<NurbsCurve name='ring' shapeId='2'><cv c='1 0 0'/><cv c='0 1 0'/><cv c='-1 0 0'/><cv c='0 -1 0'/></NurbsCurve>"
    "</Shapes><Scene><Shape name='s' shapeId='1'/><Shape name='ring' shapeId='2' translation='0 0.5 0'/>"
    "</Scene></i3D>";

}  // namespace

class CurveGoldenTest : public GLRendererTest {};

TEST_F(CurveGoldenTest, CurvesShowTheirPointsAndLines) {
    openRenderer(kWidth, kHeight, "curves");
    if (HasFatalFailure()) return;
    data->put("curves.i3d", kScene);
    TransformGroup* root = loader->load("curves.i3d", false);
    ASSERT_NE(root, nullptr) << log->text();
    scene.reset(new SceneRoot());
    scene->root->addChild(root);
    scene->camera->setTranslation(Vector3(0.0f, 0.0f, 6.0f));
    renderer->setAmbientColor(Vector3(1.0f, 1.0f, 1.0f));

    ImageData image;
    image.width = kWidth;
    image.height = kHeight;
    image.channels = 3;
    image.imageFormat = ImageData::FormatRGB;
    image.flipRequested = true;
    image.data.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    auto draw = [&] {
        const float clear[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        device->clear(CLEAR_COLOR | CLEAR_DEPTH, clear, 1.0f, 0);
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        EXPECT_TRUE(window->readPixels(image.data.data(), device));
        std::set<uint32_t> colours;
        size_t bluish = 0, white = 0;
        for (size_t i = 0; i + 2 < image.data.size(); i += 3) {
            colours.insert(image.data[i] << 16 | image.data[i + 1] << 8 | image.data[i + 2]);
            bluish += image.data[i + 2] > 60 && image.data[i] < 40;
            white += image.data[i] > 200 && image.data[i + 1] > 200 && image.data[i + 2] > 200;
        }
        return std::make_tuple(colours.size(), bluish, white);
    };

    const auto shown = draw();
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text();
    EXPECT_GT(std::get<1>(shown), 150u);  // the sampled lines, blue
    EXPECT_GE(std::get<2>(shown), 9u);    // the nine control points, white
    EXPECT_GE(std::get<0>(shown), 3u);
    const ImageData drawn = image;

    for (Node* shape : root->getChildren()) static_cast<TransformGroup*>(shape)->setVisible(false);
    const auto hidden = draw();
    EXPECT_EQ(std::get<0>(hidden), 1u);

    if (writeOrCompareGolden(drawn, kGolden)) GTEST_SKIP() << "reference written to " << kGolden;
}
