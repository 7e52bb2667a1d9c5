// Point-light shadows in the real engine, driven by the test's own script:
// the shadow on the floor under a plate with depth-texture maps and with
// colour maps, the map shown in the corner, and the floor lit without
// shadows.
#include "e2e/EngineRun.h"
#include "e2e/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::string kFixtures = std::string(TOLVEX_SOURCE_DIR) + "/tests/e2e/fixtures/";

// The mean colour over a box given as fractions of the shot's size (x
// right, y down).
double mean(const ImageData& shot, const double* box) {
    const int x0 = static_cast<int>(shot.width * box[0]), y0 = static_cast<int>(shot.height * box[1]);
    return meanColour(shot, x0, y0, static_cast<int>(shot.width * box[2]) - x0,
                      static_cast<int>(shot.height * box[3]) - y0);
}

TEST(ShadowRun, PointLightShadowsWithBothKindsOfMapAndTheMapView) {
    TempDir home;
    // A floor 16 units wide, a plate of side 1 hovering 1.5 above it and a
    // lamp 3 above it: the plate's shadow, side 2, lies around the floor's
    // centre, which the camera looks at.
    writeTextFile(home.file("shadows.i3d"),
                  "<i3D name='shadows' version='1.6'>"
                  "<Materials><Material name='white' materialId='1' diffuseColor='1 1 1 1'/></Materials><Shapes>"
                  "<IndexedTriangleSet name='square' shapeId='1'><Vertices count='4' normal='true'>"
                  "<v p='-1 0 -1' n='0 1 0'/><v p='1 0 -1' n='0 1 0'/><v p='1 0 1' n='0 1 0'/>"
                  "<v p='-1 0 1' n='0 1 0'/></Vertices>"
                  "<Triangles count='2'><t vi='0 2 1'/><t vi='0 3 2'/></Triangles>"
                  "<Subsets count='1'><Subset firstVertex='0' numVertices='4' firstIndex='0' numIndices='6'/>"
                  "</Subsets></IndexedTriangleSet></Shapes><Scene>"
                  "<Shape name='floor' shapeId='1' materialIds='1' scale='8 1 8' receiveShadows='true'/>"
                  "<Shape name='plate' shapeId='1' materialIds='1' translation='0 1.5 0' scale='0.5 1 0.5' "
                  "castsShadows='true'/>"
                  "<Light name='lamp' type='point' translation='0 3 0' range='20' diffuseColor='1 1 1' "
                  "castShadowMap='true'/>"
                  "<Camera name='cam' translation='0 7 7' rotation='-45 0 0' fov='60' nearClip='0.1' farClip='100'/>"
                  "</Scene></i3D>");
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "shadows.lua"}, 60000);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    expectLines(out, {"shadows: colorShadowMaps = true\n", "shadows: showShadowMap = ", "shadows: showShadowMap = off\n",
                      "shadows: No light 'nothing'"});
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    ImageData depth, colour, tiles, flat;
    ASSERT_TRUE(loadShot(home.file("depth.png"), depth));
    ASSERT_TRUE(loadShot(home.file("colour.png"), colour));
    ASSERT_TRUE(loadShot(home.file("tiles.png"), tiles));
    ASSERT_TRUE(loadShot(home.file("flat.png"), flat));
    // The shadow's part between the floor's centre and the camera (the
    // plate hides the part behind), and the lit floor left of it.
    const double shadowBox[4] = {0.47, 0.47, 0.53, 0.55}, litBox[4] = {0.20, 0.47, 0.28, 0.55};
    for (const ImageData* shot : {&depth, &colour}) {
        EXPECT_LT(mean(*shot, shadowBox), 0.6 * mean(flat, shadowBox)) << (shot == &depth ? "depth" : "colour");
        EXPECT_NEAR(mean(*shot, litBox), mean(flat, litBox), 3.0) << (shot == &depth ? "depth" : "colour");
    }
    EXPECT_NEAR(mean(depth, shadowBox), mean(colour, shadowBox), 6.0);
    // Six tiles in the lower right corner; the rest of the frame as before.
    const double corner[4] = {0.80, 0.90, 0.98, 0.98};
    EXPECT_GT(std::abs(mean(tiles, corner) - mean(colour, corner)), 20.0);
    EXPECT_NEAR(mean(tiles, shadowBox), mean(colour, shadowBox), 1.0);
}

}  // namespace
