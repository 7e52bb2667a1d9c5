// The real engine with a terrain scene: a script reads heights at known
// points, paints the detail layer's density map with
// setDensityParallelogram and saves it; a second run loads the scene again
// and reads back exactly the painted values.
#include "e2e/EngineRun.h"

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "resource/image/ImageData.h"
#include "resource/image/ImageIO.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A game folder: a 65 x 65 terrain of 2 m pixels whose raw height is
// 100 x + z (heightScale 655.35: 0.01 m per step), one layer, a detail
// layer of 4 channels on a 64 x 64 density map, and the script.
void writeGame(const std::string& folder, const std::string& script) {
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder + "/", 10));
    ImageData height = greyImage(65, 65, true, [](int x, int z) { return 100 * x + z; });
    ASSERT_TRUE(imageio::saveImage(height, "height.png"));
    ImageData weights = greyImage(32, 32, false, [](int, int) { return 255; });
    ASSERT_TRUE(imageio::saveImage(weights, "weights.png"));
    ImageData density = greyImage(64, 64, false, [](int x, int) { return x < 4 ? 3 : 0; });
    ASSERT_TRUE(imageio::saveImage(density, "paint.png"));
    ImageData texture = rgbImage(4, 4, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 120; });
    ASSERT_TRUE(imageio::saveImage(texture, "ground.png"));
    FileSystem::instance().clearFileLoaders();
    writeTextFile(folder + "/scene.i3d",
                  "<i3D name='terrain' version='1.6'><Files><File fileId='1' filename='height.png'/>"
                  "<File fileId='2' filename='weights.png'/><File fileId='3' filename='ground.png'/>"
                  "<File fileId='4' filename='paint.png'/></Files>"
                  "<Materials><Material name='paint' materialId='1' diffuseColor='1 0 0 1'/></Materials><Scene>"
                  "<TerrainTransformGroup name='land' heightMapId='1' unitsPerPixel='2' heightScale='655.35' "
                  "patchSize='17' translation='0 5 0'><Layers>"
                  "<Layer name='ground' detailMapId='3' weightMapId='2' unitSize='4'/>"
                  "<DetailLayer name='paint' materialId='1' densityMapId='4' numDensityMapChannels='4' "
                  "cellSize='16'/></Layers></TerrainTransformGroup></Scene></i3D>");
    writeTextFile(folder + "/main.lua", script);
}

const char* const kCommon =
    "local function find()\n"
    "    local root = loadI3DFile('scene.i3d')\n"
    "    link(getRootNode(), root)\n"
    "    local terrain = getChild(root, 'land')\n"
    "    return terrain, getChild(terrain, 'paint')\n"
    "end\n";

TEST(TerrainRun, HeightsPaintingAndASavedDensityMapThatLoadsAgain) {
    TempDir home, game;
    writeGame(game.path(),
              std::string(kCommon) +
                  "function init()\n"
                  "    local terrain, layer = find()\n"
                  // Sample (10, 20) is at x = 2 * (10 - 32) = -44, z = -24.
                  "    print(string.format('height %.3f', getTerrainHeightAtWorldPos(terrain, -44, 100, -24)))\n"
                  "    print(string.format('height %.3f', getTerrainHeightAtWorldPos(terrain, -43, 0, -24)))\n"
                  "    print(string.format('height %.3f', getTerrainHeightAtWorldPos(terrain, 500, 0, 0)))\n"
                  // 12 x 8 m from (0, 0): pixels 32 ... 38 by 32 ... 36.
                  "    local sum, pixels = setDensityParallelogram(layer, 0, 0, 12, 0, 0, 8, 0, 4, 9)\n"
                  "    print('painted ' .. pixels .. ' sum ' .. sum)\n"
                  "    sum, pixels = setDensityParallelogram(layer, -64, -64, 2, 0, 0, 2, 0, 4, 5)\n"
                  "    print('corner ' .. pixels .. ' sum ' .. sum)\n"
                  // Relative names go where the file system writes (the
                  // program folder comes first); the game's own folder here.
                  "    print('saved ' .. tostring(saveDensityMapToFile(layer, '" + game.path() + "/paint.png')))\n"
                  "    print('file ' .. getDensityMapFileName(layer))\n"
                  "    requestExit()\n"
                  "end\n");
    EngineRun engine(home.path());
    EngineResult first = engine.run({"-base", game.path(), "-script", "main.lua"}, 60000);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::string& log = first.out;
    EXPECT_NE(log.find("height 10.200\nheight 10.700\nheight 0.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("painted 35 sum 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("corner 4 sum 12\n"), std::string::npos) << log;
    EXPECT_NE(log.find("saved true\nfile paint.png\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    struct stat st;
    ASSERT_EQ(stat((game.path() + "/paint.trle").c_str(), &st), 0);

    // The second run finds paint.trle beside paint.png and reads it.
    writeTextFile(game.path() + "/main.lua",
                  std::string(kCommon) +
                      "function init()\n"
                      "    local terrain, layer = find()\n"
                      "    local sum, pixels = getDensityParallelogram(layer, 0, 0, 12, 0, 0, 8, 0, 4)\n"
                      "    print('read ' .. pixels .. ' sum ' .. sum)\n"
                      "    print('pixel ' .. getDensityRegion(layer, 35, 34, 1, 1, 0, 4))\n"
                      "    print('corner ' .. getDensityRegion(layer, 0, 0, 2, 2, 0, 4))\n"
                      "    print('edge ' .. getDensityRegion(layer, 0, 10, 4, 1, 0, 4))\n"
                      "    print('outside ' .. getDensityRegion(layer, 40, 40, 2, 2, 0, 4))\n"
                      "    requestExit()\n"
                      "end\n");
    EngineResult second = engine.run({"-base", game.path(), "-script", "main.lua"}, 60000);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("read 35 sum 315\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("pixel 9\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("corner 20\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("edge 12\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("outside 0\n"), std::string::npos) << second.out;
}

// A static terrain is a height field for physics: a box dropped over a
// sloping terrain comes to rest on it, at the terrain's height there (and
// not at its node's height or its bounds).
TEST(TerrainRun, ABoxDroppedOnAStaticTerrainRestsOnIt) {
    TempDir home, game;
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(game.path() + "/", 10));
    // Raw 1000 + 50 z: from 10 m at z = 0 to 26 m at the far edge, 0.25 m
    // a 2 m pixel (a gentle slope a box stays on).
    ImageData height = greyImage(65, 65, true, [](int, int z) { return 1000 + 50 * z; });
    ASSERT_TRUE(imageio::saveImage(height, "height.png"));
    FileSystem::instance().clearFileLoaders();
    std::string box = "<IndexedTriangleSet name='box' shapeId='1'><Vertices count='8'>";
    for (int i = 0; i < 8; ++i)
        box += std::string("<v p='") + (i & 1 ? "0.5" : "-0.5") + (i & 2 ? " 0.5" : " -0.5") + (i & 4 ? " 0.5" : " -0.5") + "'/>";
    box += "</Vertices><Triangles count='12'>";
    for (const char* t : {"0 2 1", "1 2 3", "4 5 6", "5 7 6", "0 1 4", "1 5 4", "2 6 3", "3 6 7", "0 4 2", "2 4 6",
                          "1 3 5", "3 7 5"})
        box += std::string("<t vi='") + t + "'/>";
    box += "</Triangles><Subsets count='1'><Subset firstVertex='0' numVertices='8' firstIndex='0' numIndices='36'/>"
           "</Subsets></IndexedTriangleSet>";
    writeTextFile(game.path() + "/scene.i3d",
                  "<i3D name='land' version='1.6'><Files><File fileId='1' filename='height.png'/></Files>"
                  "<Materials><Material name='grey' materialId='1' diffuseColor='0.5 0.5 0.5 1'/></Materials>"
                  "<Shapes>" + box + "</Shapes><Scene>"
                  "<TerrainTransformGroup name='land' heightMapId='1' unitsPerPixel='2' heightScale='655.35' "
                  "patchSize='17' translation='0 5 0' static='true'><Layers><Layer name='ground' detailMapId='1' weightMapId='1' unitSize='4'/></Layers></TerrainTransformGroup>"
                  "<Shape name='crate' shapeId='1' materialIds='1' translation='6 40 8' dynamic='true'/>"
                  "</Scene></i3D>");
    writeTextFile(game.path() + "/main.lua",
                  "local elapsed, crate, land = 0, 0, 0\n"
                  "function init()\n"
                  "    local root = loadI3DFile('scene.i3d', true)\n"
                  "    link(getRootNode(), root)\n"
                  "    crate, land = getChild(root, 'crate'), getChild(root, 'land')\n"
                  "end\n"
                  "function update(dt)\n"
                  "    elapsed = elapsed + dt\n"
                  "    if elapsed < 4000 then return end\n"
                  "    local x, y, z = getWorldTranslation(crate)\n"
                  "    local _, landY = getWorldTranslation(land)\n"
                  "    -- the terrain answers heights in its node's space\n"
                  "    local ground = landY + getTerrainHeightAtWorldPos(land, x, 0, z)\n"
                  "    print(string.format('resting %.2f above the ground', y - ground))\n"
                  "    requestExit()\n"
                  "end\n");
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-base", game.path(), "-script", "main.lua"}, 60000);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // Half the box's height above the ground, give or take the slope.
    const size_t at = result.out.find("resting ");
    ASSERT_NE(at, std::string::npos) << result.out;
    const float above = std::stof(result.out.substr(at + 8));
    EXPECT_NEAR(above, 0.5f, 0.2f) << result.out;
}

}  // namespace
