// A startup script drives the real engine headless and ends it with
// requestExit; the log tells what happened.
#include "e2e/EngineRun.h"
#include "e2e/Screenshots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

const std::string kFixtures = std::string(TOLVEX_SOURCE_DIR) + "/tests/e2e/fixtures/";

size_t countColours(const ImageData& shot) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < shot.data.size(); i += shot.channels)
        colours.insert(shot.data[i] | (shot.data[i + 1] << 8) | (shot.data[i + 2] << 16));
    return colours.size();
}

TEST(ScriptRun, FeaturesWorkAndScriptErrorsNeverStopTheEngine) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "script_features.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& log = result.out;
    const std::string profile = home.path() + "/Documents/My Games/TOLVEX Engine 4.1.2/";

    EXPECT_NE(log.find("formats: 0.333333100true!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("sourced runs: 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("md5: 900150983cd24fb0d6963f7d28e17f72\n"), std::string::npos);
    EXPECT_NE(log.find("F2 is 283, lshift is 304\n"), std::string::npos);
    EXPECT_NE(log.find("xml: 640 demo\nxml deleted\nLua: Unknown entity id: "), std::string::npos) << log;
    EXPECT_NE(log.find(" method name: getXMLInt\nCallstack:\n  " + kFixtures + "script_features.lua@26 (getXMLInt)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("gpu class: "), std::string::npos);
    const size_t tick1 = log.find("tick 1\n"), tick2 = log.find("tick 2\n"), tick3 = log.find("tick 3\n");
    EXPECT_TRUE(tick1 != std::string::npos && tick1 < tick2 && tick2 < tick3 && tick3 != std::string::npos) << log;
    EXPECT_EQ(log.find("removed timer fired"), std::string::npos);
    EXPECT_EQ(log.find("tick 4"), std::string::npos);
    // An error in update is reported on every frame it happens, and the
    // frames go on.
    EXPECT_NE(log.find("Error running lua function: update\n"), std::string::npos);
    EXPECT_NE(log.find("update failure 1"), std::string::npos);
    EXPECT_NE(log.find("update failure 2"), std::string::npos);
    EXPECT_NE(log.find("frames seen: true\n"), std::string::npos);

    // Setters write game.xml at once.
    EXPECT_NE(readTextFile(profile + "game.xml").find("<fullscreen>true</fullscreen>"), std::string::npos);
    EXPECT_NE(readTextFile(profile + "script.xml").find("width=\"640\""), std::string::npos);
}

TEST(ScriptRun, NodesUnlinkedFromALoadedSceneAreDestroyedAtExit) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "orphan_node.lua"}, 30000);
    EXPECT_NE(result.out.find("orphaned "), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("LeakSanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
}

// Hostile calls to every registered function: the run ends normally and
// the sanitizers of the test build report nothing.
TEST(ScriptRun, HostileCallsNeverTakeTheEngineDown) {
    TempDir home;
    EngineRun engine(home.path());
    engine.setWorkingDirectory(home.path());  // files the calls may write land here
    EngineResult result = engine.run({"-script", kFixtures + "hostile_calls.lua"}, 300000);
    EXPECT_NE(result.out.find("hostile calls done: 4000 over "), std::string::npos) << result.out.substr(0, 2000);
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err.substr(0, 4000);
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err.substr(0, 4000);
    EXPECT_EQ(result.status, 0);
}

// Every function the running engine offers scripts has its entry in the
// script reference.
TEST(ScriptRun, TheScriptReferenceListsEveryRegisteredFunction) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "list_functions.lua"}, 30000);
    const std::string reference = readTextFile(std::string(TOLVEX_SOURCE_DIR) + "/docs/script-reference.md");
    ASSERT_FALSE(reference.empty());
    std::istringstream lines(result.out);
    std::string line;
    int functions = 0;
    const std::string marker = "engine function: ";
    while (std::getline(lines, line)) {
        if (line.rfind(marker, 0) != 0) continue;
        const std::string name = line.substr(marker.size());
        ++functions;
        const bool listed = reference.find("`" + name + "(") != std::string::npos;
        EXPECT_TRUE(listed) << name << " is not in docs/script-reference.md";
    }
    EXPECT_GT(functions, 100);
}

// A headless run whose game fails to start ends with status 1 and the
// error in the log, so an automated run never waits on a black window.
TEST(ScriptRun, HeadlessStartupScriptErrorsEndTheRun) {
    struct Case {
        const char* name;
        const char* script;  // nullptr: the file is missing
        const char* logged;
    };
    const Case cases[] = {
        {"syntax", "this is not lua", "syntax.lua\"]:1:"},
        {"load_error", "error('boom at load')", "boom at load"},
        {"init_error", "function init() error('boom in init') end", "boom in init"},
        {"missing", nullptr, "can't load the startup script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string script = home.file(std::string(c.name) + ".lua");
        if (c.script) writeTextFile(script, c.script);
        EngineRun engine(home.path());
        EngineResult result = engine.run({"-script", script}, 20000);
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_NE(result.out.find(c.logged), std::string::npos) << result.out;
    }
    // A game that starts cleanly is not ended by a missing init.
    TempDir home;
    writeTextFile(home.file("quiet.lua"), "function update() requestExit() end");
    EngineResult quiet = EngineRun(home.path()).run({"-script", home.file("quiet.lua")}, 20000);
    EXPECT_EQ(quiet.status, 0) << quiet.out;
}

// With someone watching, the engine keeps running on a broken script (the
// console shows the error: console_under_xvfb checks the screen).
TEST(ScriptRun, BrokenStartupScriptKeepsTheLoopWithADisplay) {
    TempDir home;
    writeTextFile(home.file("broken.lua"), "this is not lua");
    EngineRun engine(home.path());
    engine.setEnv("TOLVEX_HEADLESS", "0");
    EngineResult broken = engine.run({"-script", home.file("broken.lua")}, 20000, [&] {
        return readTextFile(home.path() + "/Documents/My Games/TOLVEX Engine 4.1.2/log.txt").find("broken.lua") !=
               std::string::npos;
    });
    EXPECT_EQ(broken.status, 0) << broken.err;
    EXPECT_NE(broken.out.find("broken.lua"), std::string::npos) << broken.out;
}

TEST(ScriptRun, RestartStartsTheSameCommandLineAgain) {
    TempDir home;
    EngineRun engine(home.path());
    // A name with a blank must reach the new process as one argument.
    EngineResult first = engine.run({"-name", "My Game", "-script", kFixtures + "restart.lua"}, 30000);
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string profile = home.path() + "/Documents/My Games/My Game/";
    std::string second;
    for (int waited = 0; waited < 30000 && second.empty(); waited += 100) {
        usleep(100000);
        second = readTextFile(profile + "second-run.txt");
    }
    EXPECT_EQ(second, "second run under " + profile);
}

TEST(ScriptRun, SceneHierarchyInTheRunningEngine) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "scenegraph.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& log = result.out;
    EXPECT_NE(log.find("camera: default camera under RootNode\n"), std::string::npos) << log;
    EXPECT_NE(log.find("child world: truetruetrue\n"), std::string::npos) << log;
    EXPECT_NE(log.find("worldToLocal: truetruetrue\n"), std::string::npos) << log;
    EXPECT_NE(log.find("project: truetrue\n"), std::string::npos) << log;
    EXPECT_NE(log.find("clone: parent children 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("can't link node 'parent' below itself"), std::string::npos) << log;
    EXPECT_NE(log.find("deleted child resolves: true\n"), std::string::npos) << log;
}

TEST(ScriptRun, TextAndOverlayReachTheScreenshot) {
    TempDir home;
    ASSERT_EQ(std::system(("convert -size 64x64 gradient:navy-orange '" + home.file("panel.png") + "'").c_str()), 0);
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "text_run.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.err;
    ImageData shot;
    ASSERT_TRUE(loadShot(home.file("shot.png"), shot)) << result.err;
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    // Text and the overlay put more than one colour on the screen.
    EXPECT_GT(countColours(shot), 20u);
}

// The demo's opening frame against the reference image in tests/golden/.
// Set TOLVEX_UPDATE_GOLDEN=1 to rewrite the reference after an intended
// change of the demo or the renderer.
TEST(ScriptRun, DemoOpeningFrameMatchesTheReference) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "demo_shot.lua"}, 60000);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Scenefile demo/scene.i3d loaded in "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Warning"), std::string::npos) << result.out;
    ImageData shot;
    ASSERT_TRUE(loadShot(home.file("demo.png"), shot));
    // A lit, textured scene: many colours.
    EXPECT_GT(countColours(shot), 1000u);

    const std::string golden = std::string(TOLVEX_SOURCE_DIR) + "/tests/golden/demo_opening.png";
    const char* update = std::getenv("TOLVEX_UPDATE_GOLDEN");
    if (update && *update == '1') {
        ASSERT_EQ(std::system(("cp '" + home.file("demo.png") + "' '" + golden + "'").c_str()), 0);
        GTEST_SKIP() << "reference written to " << golden;
    }
    ImageData reference;
    ASSERT_TRUE(loadShot(golden, reference)) << "no reference image " << golden;
    ASSERT_EQ(reference.width, shot.width);
    ASSERT_EQ(reference.height, shot.height);
    ASSERT_EQ(reference.channels, shot.channels);
    // Drivers may round a little differently: a pixel is off when a channel
    // differs by more than 6, and a few of those are allowed.
    size_t off = 0;
    for (size_t i = 0; i + 2 < shot.data.size(); i += shot.channels)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(shot.data[i + c]) - int(reference.data[i + c])) > 6) {
                ++off;
                break;
            }
    EXPECT_LT(off, shot.data.size() / shot.channels / 200) << off << " pixels differ from " << golden;

    // The sun's shadows show: the ground beside the left pillar and under
    // the tiled ball is darker than in the same frame without shadows.
    EngineRun flat(home.path());
    flat.setEnv("DEMO_SHADOWS", "0");
    flat.setEnv("DEMO_SHOT", "flat.png");
    EngineResult unshadowed = flat.run({"-script", kFixtures + "demo_shot.lua"}, 60000);
    EXPECT_EQ(unshadowed.status, 0) << unshadowed.err;
    ImageData lit;
    ASSERT_TRUE(loadShot(home.file("flat.png"), lit));
    struct Region {
        int x, y, w, h;  // top-left origin, pixels of the 800 x 600 shot
    } regions[] = {{155, 291, 25, 6}, {460, 338, 40, 8}};
    for (const Region& r : regions)
        EXPECT_LT(meanColour(shot, r.x, r.y, r.w, r.h), 0.9 * meanColour(lit, r.x, r.y, r.w, r.h)) << "no shadow at " << r.x << ", " << r.y;
}

// The example game of docs/writing-a-game.md, run as the guide says: from
// its folder with -base, headless, leaving a screenshot of its scene.
TEST(ScriptRun, TheFirstGameExampleRunsAndShowsItsScene) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run(
        {"-base", std::string(TOLVEX_SOURCE_DIR) + "/docs/examples", "-script", "first-game/main.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("first game started"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
    ImageData shot;
    ASSERT_TRUE(loadShot(home.path() + "/Documents/My Games/TOLVEX Engine 4.1.2/first-game.png", shot));
    // The sky colour the game set fills the top corner; the box, the floor
    // and the text make many more colours below it.
    const uint8_t* corner = &shot.data[(static_cast<size_t>(4) * shot.width + shot.width - 5) * shot.channels];
    EXPECT_NEAR(corner[0], 115, 2);
    EXPECT_NEAR(corner[1], 153, 2);
    EXPECT_NEAR(corner[2], 204, 2);
    EXPECT_GT(countColours(shot), 20u);
}

// Character sets from a scene file, driven by a script in the running
// engine: poses at known times, blending, the frame loop, clone, delete.
TEST(ScriptRun, CharacterAnimationDrivenByAScript) {
    TempDir home;
    writeTextFile(home.file("rig.i3d"),
                  "<i3D name='rig' version='1.6'><Scene>"
                  "<TransformGroup name='hips' nodeId='1' translation='0 1 0'>"
                  "<TransformGroup name='spine' nodeId='2' translation='0 0.5 0'/></TransformGroup></Scene>"
                  "<Animation><CharacterSets><CharacterSet name='body'>"
                  "<Clip name='lift' duration='1000'>"
                  "<Keyframes nodeId='1'><Keyframe time='0' translation='0 1 0' iptout='linear'/>"
                  "<Keyframe time='1000' translation='0 3 0' iptin='linear'/></Keyframes>"
                  "<Keyframes nodeId='2'><Keyframe time='0' translation='0 0.5 0'/></Keyframes></Clip>"
                  "<Clip name='turn' duration='1000'>"
                  "<Keyframes nodeId='1'><Keyframe time='0' translation='0 1 0'/></Keyframes>"
                  "<Keyframes nodeId='2'><Keyframe time='0' rotation='0 0 0' iprout='linear'/>"
                  "<Keyframe time='1000' rotation='0 90 0' iprin='linear'/></Keyframes></Clip>"
                  "</CharacterSet></CharacterSets></Animation></i3D>");
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "animation.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.out;
    const std::string& out = result.out;
    expectLines(out, {"set: true same: true\n", "clips: 2 turn at 1 duration 1000\n", "lift at 500: 2.000\n",
                             // weight 0.5 of 90 degrees around the base 0
                             "turn half weight: 45.000\n",
                             // hips at 1 + (2 - 1) * 1 (track 1's hips key adds nothing) + 0.5
                             "spine world y: 2.500\n", "bad: false false 0 -1\n",
                             "played backwards: true pose follows: true\n", "clone: true clips 2\n",
                             "clone moves alone: 3.000 true\n", "after delete: 0 0\n", "stale id survived\n"});
    EXPECT_NE(out.find("Lua: Unknown entity id: "), std::string::npos);
}

// The frame loop's, the application's and the renderer's sections as a
// script reads them, one frame late.
TEST(ScriptRun, ProfilerSectionsOfTheLastFrame) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "profiler.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find("RenderDevice"), std::string::npos) << result.out;  // the graph draws cleanly
    expectLines(result.out, {"showFrameGraph = true\n", "root: 1 true\n", "render inside root: true self <= time: true\n",
                             // events twice (input and window), the rest once
                             "1:2 3:1 5:1 6:1 41:1 42:1 43:1 44:1 45:1 \n", "outside: nil nil\n",
                             // the fixture draws text and the frame graph, no scene
                             "render statistics: table objects 0 draws true memory true\n"});
}

// The statistics pages in F8's order with the texts they drew (the physics
// page from the frame after it asked for its data).
TEST(ScriptRun, StatisticsPagesInTurn) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "stats_pages.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("page 0 of 6: \n"
                              "page 1 of 6: Render stats\n"
                              "page 2 of 6: Physics stats | Dynamic "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("page 3 of 6: Profiler Stats | Count     Time     Self     %\n"
                              "page 4 of 6: Animation stats\n"
                              "page 5 of 6: Effects stats\n"
                              "page 6 of 6: Audio Stats\n"
                              "page 0 of 6: \n"),
              std::string::npos)
        << result.out;
}

// Console lines run from a script return what they wrote.
TEST(ScriptRun, ConsoleLinesFromAScript) {
    TempDir home;
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "console_lines.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.out;
    expectLines(result.out, {"[showFps 1] -> [showFps = true|]\n", "[showFps] -> [showFps = true|]\n",
                             "[framerateLimitFPS nan] -> [Out of range.", "[framerateLimitFPS 45] -> [framerateLimitFPS = 45|]\n",
                             "[nosuchcommand] -> [nosuchcommand: command not found|]\n",
                             "[help showFps] -> [Show frames per second|]\n", "[listCharacterSets] -> [0 character sets|]\n",
                             "[ambient 0.5 0.25 0] -> [ambient = 0.5 0.25 0|]\n",
                             "[ambient nan 1 1] -> [Out of range. Not a finite number|ambient = 0.5 0.25 0|]\n",
                             "[cls] -> []\n", "[] -> [: command not found|]\n", "not a string: []\n"});
}

}  // namespace

namespace {

// An axis-aligned box of half extents (x, y, z) as a scene-file triangle set.
std::string boxTriangleSet(const std::string& name, int shapeId, float x, float y, float z) {
    std::ostringstream s;
    s << "<IndexedTriangleSet name='" << name << "' shapeId='" << shapeId << "'><Vertices count='8'>";
    for (int i = 0; i < 8; ++i)
        s << "<v p='" << (i & 1 ? x : -x) << ' ' << (i & 2 ? y : -y) << ' ' << (i & 4 ? z : -z) << "'/>";
    s << "</Vertices><Triangles count='12'>";
    for (const char* t : {"0 2 3", "0 3 1", "4 5 7", "4 7 6", "0 1 5", "0 5 4", "2 6 7", "2 7 3", "0 4 6", "0 6 2",
                          "1 3 7", "1 7 5"})
        s << "<t vi='" << t << "'/>";
    s << "</Triangles></IndexedTriangleSet>";
    return s.str();
}

}  // namespace

// Bodies of a scene file in the running engine: a crate falls through a
// trigger onto the ground and rests; the script's callbacks come in order,
// queries and forces act, refusals log their messages.
TEST(ScriptRun, BodiesFallAndRestAndReportToTheScript) {
    TempDir home;
    writeTextFile(home.file("physics.i3d"),
                  "<i3D name='physics' version='1.6'><Shapes>" + boxTriangleSet("ground", 1, 10, 0.5f, 10) +
                      boxTriangleSet("box", 2, 0.5f, 0.5f, 0.5f) +
                      "</Shapes><Scene>"
                      "<Shape name='ground' shapeId='1' static='true' translation='0 -0.5 0'/>"
                      "<Shape name='zone' shapeId='2' static='true' trigger='true' translation='0 2 0'/>"
                      "<Shape name='crate' shapeId='2' dynamic='true' translation='0 4 0'/>"
                      "</Scene></i3D>");
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", kFixtures + "physics.lua"}, 60000);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    expectLines(out, {"Physics\n  Driver: ", "  Version: ", "wheel on static: 0\n", "joint without frames: 0\n", "joint id: true\n",
          "failed, neither of its bodies can move\n", "type: Dynamic Static NoRigidBody\n",
          "mass: 1.00\n", "rested at y: 0.50\n", "events: enter leave contact\n", "closest: 1 crate at 0.40\n",
          "all: 2 crate at 0.40, ground at 1.40\n", "zero direction: 0 0\n", "kicked up: true\n",
          "after delete: 1 ground at 1.40\n",
          "Physics: Add trigger callback failed, object crate is not a physics trigger\n",
          "Physics: setMass failed, object crate",
          "Physics: enqueueCreateWheelShape failed, object ground is not dynamic or kinematic\n"});
}
