// tolvex-validate run as a user runs it: on the demo (nothing to report)
// and on a corpus of broken files, each problem reported once with its line.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// status stays -1 when the tool could not be started or did not exit normally; lines holds the
// tool's output.
struct ValidatorRun {
    int status = -1;
    std::vector<std::string> lines;
};

// 2>&1 merges stderr into the pipe, so errors and reports arrive as one interleaved list of lines.
ValidatorRun validate(const std::string& path) {
    ValidatorRun run;
    const std::string command = std::string(TOLVEX_DIST_DIR) + "/tolvex-validate '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // fgets reads at most 4095 characters at a time, so a longer output line would be split across
    // several entries.
    while (fgets(buffer, sizeof(buffer), pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        run.lines.push_back(line);
    }
    const int status = pclose(pipe);
    // A tool killed by a signal counts as -1, not as an exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Rebuilds the output as text for failure messages.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Both folders must exit with status 0 and print nothing at all.
TEST(Validate, TheDemoAndTheExampleGameHaveNoProblems) {
    for (const std::string& folder :
         {std::string(TOLVEX_DIST_DIR) + "/demo", std::string(TOLVEX_SOURCE_DIR) + "/docs/examples/first-game"}) {
        const ValidatorRun run = validate(folder);
        EXPECT_EQ(run.status, 0) << folder;
        EXPECT_TRUE(run.lines.empty()) << joined(run.lines);
    }
}

TEST(Validate, EachProblemOfTheBrokenCorpusOnceWithItsLine) {
    TempDir game;
    mkdir(game.file("textures").c_str(), 0755);
    // Only the file's existence matters. references.i3d names it as TEXTURES/present.PNG, and the
    // final line count allows no report for it.
    writeTextFile(game.file("textures/present.png"), "not checked as an image");
    const std::string goodShader =
        "<CustomShader><LodLevel startDistance=\"0\"><CodeInjections>"
        "<CodeInjection position=\"albedo\">albedo.rgb *= 0.5;</CodeInjection>"
        "</CodeInjections></LodLevel></CustomShader>";
    writeTextFile(game.file("good.xml"), goodShader);
    // Swapping 0.5 for an undefined identifier makes only the shader translation fail, while the
    // XML stays well-formed.
    std::string badShader = goodShader;
    badShader.replace(badShader.find("0.5"), 3, "undefinedTint");
    writeTextFile(game.file("bad.xml"), badShader);

    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> expected;  // lines that must appear exactly once
    };
    const Case cases[] = {
        {"malformed.i3d", "<i3D version=\"1.6\"><Scene>\n<TransformGroup name=\"a\">\n</Scene></i3D>\n",
         {"malformed.i3d:3: XML error: mismatched tag"}},
        {"version.i3d", "<i3D name=\"x\" version=\"2.0\">\n</i3D>\n",
         {"version.i3d:1: version \"2.0\" is refused: the engine reads \"1.5\" and \"1.6\""}},
        {"nodes.i3d",
         "<i3D version=\"1.6\"><Scene>\n"
         "<Box name=\"b\"><TransformGroup name=\"inside\"/></Box>\n"
         "<TransformGroup name=\"g\" colour=\"red\"/>\n"
         "<Camera name=\"c\" fov=\"60\"/>\n"
         "<TransformGroup name=\"t\" translation=\"1 x 3\"/>\n"
         "<Shape name=\"s\" shapeId=\"4\" castsShadows=\"yes\"/>\n"
         "</Scene></i3D>\n",
         {"nodes.i3d:2: element <Box> is not allowed inside <Scene> (it is skipped with its content)",
          "nodes.i3d:3: unknown attribute 'colour' on <TransformGroup>",
          "nodes.i3d:4: <Camera> lacks the required attribute 'nearClip'",
          "nodes.i3d:4: <Camera> lacks the required attribute 'farClip'",
          "nodes.i3d:5: 'translation' holds '1 x 3', not numbers",
          "nodes.i3d:6: 'castsShadows=\"yes\"' reads as false: only \"true\" is true",
          "nodes.i3d:6: no mesh with id 4"}},
        {"references.i3d",
         "<i3D version=\"1.6\"><Files>\n"
         "<File fileId=\"1\" filename=\"textures/Missing.png\"/>\n"
         "<File fileId=\"2\" filename=\"TEXTURES/present.PNG\"/>\n"
         "<File fileId=\"3\" filename=\"good.xml\"/><File fileId=\"4\" filename=\"bad.xml\"/>\n"
         "</Files><Materials>\n"
         "<Material name=\"m\" materialId=\"1\" customShaderId=\"3\"><Texture fileId=\"2\"/><Glossmap fileId=\"7\"/></Material>\n"
         "<Material name=\"broken\" materialId=\"2\" customShaderId=\"4\"/>\n"
         "</Materials><Scene>\n"
         "<Shape name=\"s\" ref=\"nothing\" materialIds=\"1, 9\"/>\n"
         "</Scene><UserAttributes><UserAttribute nodeId=\"5\"/></UserAttributes></i3D>\n",
         {"references.i3d:2: file 'textures/Missing.png' not found",
          "references.i3d:6: no File with id 7",
          "references.i3d:9: no mesh named 'nothing'",
          "references.i3d:9: no Material with id 9",
          "references.i3d:10: no node with id 5"}},
        {"mesh.i3d",
         "<i3D version=\"1.6\"><Shapes><IndexedTriangleSet name=\"m\">\n"
         "<Vertices count=\"4\"><v p=\"0 0 0\"/><v p=\"1 0 0\"/><v p=\"0 1 0\"/></Vertices>\n"
         "<Triangles count=\"2\">\n"
         "<t vi=\"0 1 5\"/>\n"
         "<t vi=\"0 1\"/>\n"
         "</Triangles><Subsets count=\"1\">\n"
         "<Subset firstVertex=\"0\" numVertices=\"3\" firstIndex=\"0\" numIndices=\"9\"/>\n"
         "</Subsets></IndexedTriangleSet></Shapes></i3D>\n",
         {"mesh.i3d:2: <Vertices> declares count=\"4\" but holds 3 vertices",
          "mesh.i3d:4: vertex index 5 is out of range (3 vertices)",
          "mesh.i3d:5: a triangle needs 3 vertex indices in 'vi' (it is skipped)",
          "mesh.i3d:7: subset indices 0+9 reach beyond the 6 indices"}},
        {"settings.xml", "<a>\n<b></a>\n", {"settings.xml:2: XML error: mismatched tag"}},
    };
    // All expected lines are gathered into one list, since the tool reports on the whole folder at
    // once.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        writeTextFile(game.file(c.file), c.text);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    }
    writeTextFile(game.file("main.lua"), "function init()\n  print(\"x\"\nend\n");

    const ValidatorRun run = validate(game.path());
    // Exit status 1 means problems were found.
    EXPECT_EQ(run.status, 1);
    const std::string output = joined(run.lines);
    for (const std::string& line : expected) {
        size_t count = 0;
        // Counting exact matches catches both a missing report and a duplicate one.
        for (const std::string& l : run.lines) count += l == line;
        EXPECT_EQ(count, 1u) << line << "\n--- output:\n" << output;
    }
    // The shader and script problems carry the translator's and Lua's own
    // words after the place.
    size_t shader = 0, script = 0;
    for (const std::string& l : run.lines) {
        shader += l.rfind("references.i3d:7: custom shader 'bad.xml' level 0 ", 0) == 0;
        script += l.rfind("main.lua:3: ", 0) == 0;
    }
    EXPECT_EQ(shader, 1u) << output;
    EXPECT_EQ(script, 1u) << output;
    // Nothing else: a line for every problem, none for what is fine.
    EXPECT_EQ(run.lines.size(), expected.size() + 2) << output;
}

}  // namespace
