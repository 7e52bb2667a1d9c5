// The real engine with a foliage layer: a script paints young plants, lets
// them grow for a while, reads their states back through the density
// functions and saves the density map and the growth state; a second run
// loads both, finds the same states and sees the plants grow on. It also
// makes a layer with FoliageConstructor.
#include "e2e/EngineRun.h"

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "resource/image/ImageData.h"
#include "resource/image/ImageIO.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A 65 x 65 terrain of 2 m pixels; a foliage layer of 4 channels on an
// empty 64 x 64 density map: no availability channel, 8 growth states of
// 500 ms each; a one-triangle shape whose material a constructed layer takes.
void writeGame(const std::string& folder) {
    // A native loader rooted at the game folder makes the bare names below land there; it is
    // cleared again afterwards so no loader outlives the setup.
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder + "/", 10));
    // The height image is one pixel larger than the 64-pixel density map, and 100 * x + z gives
    // every pixel of it a distinct height.
    ImageData height = greyImage(65, 65, true, [](int x, int z) { return 100 * x + z; });
    ImageData weights = greyImage(32, 32, false, [](int, int) { return 255; });
    // The same all-zero image becomes both the crops density map and the meadow map the second
    // run's constructor uses.
    ImageData empty = greyImage(64, 64, false, [](int, int) { return 0; });
    ImageData ground = rgbImage(4, 4, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 120; });
    ASSERT_TRUE(imageio::saveImage(height, "height.png"));
    ASSERT_TRUE(imageio::saveImage(weights, "weights.png"));
    ASSERT_TRUE(imageio::saveImage(empty, "crops.png"));
    ASSERT_TRUE(imageio::saveImage(empty, "meadow.png"));
    ASSERT_TRUE(imageio::saveImage(ground, "ground.png"));
    FileSystem::instance().clearFileLoaders();
    // With unitsPerPixel 2 the 65-pixel height map spans 128 m, so the 64-pixel density map has 2
    // m pixels and pixel 32 sits at the centre, as the arithmetic in kCommon assumes; 4 channels
    // hold values 0 to 15.
    writeTextFile(folder + "/scene.i3d",
                  "<i3D name='farm' version='1.6'><Files><File fileId='1' filename='height.png'/>"
                  "<File fileId='2' filename='weights.png'/><File fileId='3' filename='ground.png'/>"
                  "<File fileId='4' filename='crops.png'/></Files>"
                  "<Materials><Material name='green' materialId='1' diffuseColor='0.2 0.8 0.2 1'/></Materials>"
                  "<Shapes><IndexedTriangleSet name='tri' shapeId='1'><Vertices count='3'><v p='0 0 0'/>"
                  "<v p='1 0 0'/><v p='0 1 0'/></Vertices><Triangles count='1'><t vi='0 1 2'/></Triangles>"
                  "<Subsets count='1'><Subset firstVertex='0' numVertices='3' firstIndex='0' numIndices='3'/>"
                  "</Subsets></IndexedTriangleSet></Shapes><Scene>"
                  "<Shape name='tuft' shapeId='1' materialIds='1'/>"
                  "<TerrainTransformGroup name='land' heightMapId='1' unitsPerPixel='2' heightScale='655.35' "
                  "patchSize='17'><Layers><Layer name='ground' detailMapId='3' weightMapId='2' unitSize='4'/>"
                  "<FoliageLayer name='crops' materialId='1' densityMapId='4' numDensityMapChannels='4' "
                  "separateAvailabilityChannel='false' growthNumStates='8' growthStateTime='500' cellSize='8' "
                  "viewDistance='40'/></Layers></TerrainTransformGroup></Scene></i3D>");
}

// Opening shared by every run's script: load links the scene under the root node and finds the
// terrain and its crops layer by name; state returns the density value at pixel (34, 34), which
// lies inside the painted 8 x 8 m square.
const char* const kCommon =
    "local terrain, layer, elapsed = 0, 0, 0\n"
    "local function load()\n"
    "    local root = loadI3DFile('scene.i3d')\n"
    "    link(getRootNode(), root)\n"
    "    terrain = getChild(root, 'land')\n"
    "    layer = getChild(terrain, 'crops')\n"
    "    return root\n"
    "end\n"
    // Pixel (34, 34): x = z = 2 * (34 - 32) = 4 m.
    "local function state() return getDensityRegion(layer, 34, 34, 1, 1, 0, 4) end\n";

// Returns the integer printed right after the first occurrence of label, or -1 when the label is
// missing or no digit follows; stoi stops at the newline, so grown value 4 followed by a newline
// gives 4.
int valueAfter(const std::string& log, const std::string& label) {
    const size_t at = log.find(label);
    if (at == std::string::npos) return -1;
    const std::string rest = log.substr(at + label.size());
    return rest.empty() || rest[0] < '0' || rest[0] > '9' ? -1 : std::stoi(rest);
}

TEST(FoliageRun, PlantsGrowAndTheirStatesAndGrowthSurviveASavedGame) {
    TempDir home, game;
    writeGame(game.path());
    const std::string growth = game.path() + "/growth.xml";
    // update adds up frame times and does nothing until 1300 ms have passed; it then reads the
    // state, saves growth and map, and asks the engine to exit.
    writeTextFile(game.path() + "/main.lua",
                  std::string(kCommon) +
                      "function init()\n"
                      "    setFoliageViewDistanceCoeff(1.5)\n"
                      "    load()\n"
                      "    print('view ' .. getFoliageViewDistance(layer))\n"
                      "    print('time ' .. getGrowthStateTime(layer))\n"
                      // Value 2: a plant in state 1, over 8 x 8 m at (0, 0).
                      "    local _, pixels = setDensityParallelogram(layer, 0, 0, 8, 0, 0, 8, 0, 4, 2)\n"
                      "    print('painted ' .. pixels)\n"
                      "end\n"
                      "function update(dt)\n"
                      "    elapsed = elapsed + dt\n"
                      "    if elapsed < 1300 then return end\n"
                      "    print('grown value ' .. state())\n"
                      "    print('saved ' .. tostring(saveGrowthStateToFile(layer, '" + growth + "')))\n"
                      "    print('map ' .. tostring(saveDensityMapToFile(layer, '" + game.path() + "/crops.png')))\n"
                      "    requestExit()\n"
                      "end\n");
    // The same EngineRun and HOME serve both runs, so the second run starts from what the first
    // one left in the game folder.
    EngineRun engine(home.path());
    EngineResult first = engine.run({"-base", game.path(), "-script", "main.lua"}, 60000);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // The view distance 60 is the layer's 40 times the coefficient 1.5; the painted square reports
    // 25 pixels.
    EXPECT_NE(first.out.find("view 60\ntime 500\npainted 25\n"), std::string::npos) << first.out;
    // Two or three steps from value 2 in 1.3 s (a step per 500 ms, the
    // first once the timer ran out).
    const int grown = valueAfter(first.out, "grown value ");
    // The lower bound of 3 allows one step fewer than the comment above estimates, so a slow first
    // step does not fail the test.
    EXPECT_GE(grown, 3) << first.out;
    EXPECT_LE(grown, 5) << first.out;
    EXPECT_NE(first.out.find("saved true\nmap true\n"), std::string::npos) << first.out;
    // Any Error fails the first run; the second run expects exactly one, from the missing growth
    // file.
    EXPECT_EQ(first.out.find("Error"), std::string::npos) << first.out;
    struct stat st;
    ASSERT_EQ(stat(growth.c_str(), &st), 0);
    // Saving the map under crops.png yields a crops.trle file beside it, which the second run is
    // expected to load.
    ASSERT_EQ(stat((game.path() + "/crops.trle").c_str(), &st), 0);

    // Again: the map comes back from crops.trle, the sweep from the growth
    // state, and the plants grow on. A constructed layer joins the terrain.
    writeTextFile(game.path() + "/main.lua",
                  std::string(kCommon) +
                      "function init()\n"
                      "    local root = load()\n"
                      "    print('loaded value ' .. state())\n"
                      "    print('state ' .. tostring(loadGrowthStateFromFile(layer, '" + growth + "')))\n"
                      "    print('bad ' .. tostring(loadGrowthStateFromFile(layer, 'missing.xml')))\n"
                      "    local c = FoliageConstructor:new()\n"
                      "    print('unset ' .. c:finalize('meadow', terrain))\n"
                      "    c:setDensityMap('meadow.png')\n"
                      "    c:setCellSize(12, 1)\n"
                      "    c:setCellSize(4, 1)\n"
                      "    c:setFoliageSize(1, 0.5, 0.1)\n"
                      "    print('material ' .. tostring(c:setMaterial(getChild(root, 'tuft'))))\n"
                      "    print('not a shape ' .. tostring(c:setMaterial(terrain)))\n"
                      "    local meadow = c:finalize('meadow', terrain)\n"
                      "    print('meadow ' .. tostring(meadow > 0) .. ' ' .. getName(meadow) .. ' '\n"
                      "          .. tostring(getChildAt(terrain, getNumOfChildren(terrain) - 1) == meadow))\n"
                      "    local _, pixels = setDensityParallelogram(meadow, -10, -10, 4, 0, 0, 4, 0, 1, 1)\n"
                      "    print('meadow painted ' .. pixels)\n"
                      "end\n"
                      "function update(dt)\n"
                      "    elapsed = elapsed + dt\n"
                      "    if elapsed < 1300 then return end\n"
                      "    print('later value ' .. state())\n"
                      "    requestExit()\n"
                      "end\n");
    // The second run overwrites main.lua but keeps growth.xml and crops.trle from the first.
    EngineResult second = engine.run({"-base", game.path(), "-script", "main.lua"}, 60000);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    // The loaded value must equal the first run's final one, which the all-zero image alone could
    // not give.
    EXPECT_EQ(valueAfter(second.out, "loaded value "), grown) << second.out;
    // The saved growth state loads; the missing file logs the same message the config file test
    // expects and the call returns false.
    EXPECT_NE(second.out.find("state true\nError: Failed to open xml file missing.xml'\nbad false\n"),
              std::string::npos)
        << second.out;
    // Calling finalize before any setter reports the unset parameters and returns 0.
    EXPECT_NE(second.out.find("foliage::finalize: not all parameters set!\nunset 0\n"), std::string::npos)
        << second.out;
    // Cell size 12 is refused as not a power of 2; 4 is set next.
    EXPECT_NE(second.out.find("Error: Foliage::setCellSize: cell size must be power of 2\n"), std::string::npos)
        << second.out;
    // setMaterial accepts the tuft shape but not the terrain; the finalized layer has a positive
    // id, is named meadow and becomes the terrain's last child; painting 4 m at (-10, -10) reports
    // 9 pixels.
    EXPECT_NE(second.out.find("material true\nnot a shape false\nmeadow true meadow true\nmeadow painted 9\n"),
              std::string::npos)
        << second.out;
    const int later = valueAfter(second.out, "later value ");
    // Growth resumes from the loaded state: at least one step beyond the saved value and at most
    // 8.
    EXPECT_GE(later, grown + 1) << second.out;
    EXPECT_LE(later, 8) << second.out;
}

TEST(FoliageRun, TheConsoleHoldsGrowthAndSwitchesTheCellBounds) {
    TempDir home, game;
    writeGame(game.path());
    // held is a script global, nil until the first reading, which splits update into a reading at
    // 1300 ms and one at 2600 ms; growth is off from init onward, and the argument sideways only
    // prints the usage.
    writeTextFile(game.path() + "/main.lua",
                  std::string(kCommon) +
                      "function init()\n"
                      "    load()\n"
                      "    setDensityParallelogram(layer, 0, 0, 8, 0, 0, 8, 0, 4, 2)\n"
                      "    io.write(executeConsoleCommand('foliageGrowth off'))\n"
                      "    io.write(executeConsoleCommand('foliageGrowth sideways'))\n"
                      "    io.write(executeConsoleCommand('foliageDebug 1'))\n"
                      "end\n"
                      "function update(dt)\n"
                      "    elapsed = elapsed + dt\n"
                      "    if held == nil and elapsed >= 1300 then\n"
                      "        held = state()\n"
                      "        print('held value ' .. held)\n"
                      "        io.write(executeConsoleCommand('foliageGrowth on'))\n"
                      "    elseif held ~= nil and elapsed >= 2600 then\n"
                      "        print('grown value ' .. state())\n"
                      "        io.write(executeConsoleCommand('foliageDebug 0'))\n"
                      "        requestExit()\n"
                      "    end\n"
                      "end\n");
    EngineRun engine(home.path());
    EngineResult run = engine.run({"-base", game.path(), "-script", "main.lua"}, 60000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The four replies must be adjacent and in this order, since init writes them back to back
    // with io.write.
    EXPECT_NE(run.out.find("foliageGrowth = off\nUsage: foliageGrowth on|off\nfoliageGrowth = off\n"
                           "foliageDebug = true\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(valueAfter(run.out, "held value "), 2) << run.out;  // 1.3 s without a step
    EXPECT_NE(run.out.find("foliageGrowth = on\n"), std::string::npos) << run.out;
    // With growth on again for another 1300 ms, the value has moved at least one step past 2.
    EXPECT_GE(valueAfter(run.out, "grown value "), 3) << run.out;
    EXPECT_NE(run.out.find("foliageDebug = false\n"), std::string::npos) << run.out;
    // No Error may appear: the invalid console argument produces a usage line, not an error.
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
}

}  // namespace
