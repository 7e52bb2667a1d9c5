// Paths on navigation meshes queried by a script in the real engine, one
// mesh enciphered under a key the game sets.
#include "e2e/EngineRun.h"

#include <gtest/gtest.h>

namespace {

const std::string kFixtures = std::string(TOLVEX_SOURCE_DIR) + "/tests/e2e/fixtures/";
const std::string kProfile = "/Documents/My Games/TOLVEX Engine 4.1.2/";

// The 4 x 3 grid as scene-file elements; the column x = 2 is blocked in
// rows 0 and 1.
std::string gridElement(const std::string& name, int shapeId) {
    // The header declares 20 vertices (the 5 x 4 corner lattice), 12 nodes (the 4 x 3 cells) and
    // 48 edges, which is 12 nodes with four neighbour slots each.
    std::string xml = "<NavigationMesh name='" + name + "' shapeId='" + std::to_string(shapeId) +
                      "' normal='0 1 0' uaxis='1 0 0' vaxis='0 0 1' cubeSize='0.25' vertices='20' nodes='12' "
                      "edges='48'><Vertices>";
    // Vertices go row by row, so the vertex at column c and row r has index r * 5 + c and sits at
    // x = c, z = r.
    for (int r = 0; r <= 3; ++r)
        for (int c = 0; c <= 4; ++c) xml += "<v p='" + std::to_string(c) + " 0 " + std::to_string(r) + "'/>";
    xml += "</Vertices><Nodes>";
    // Only cells (2, 0) and (2, 1) are blocked, so a path between the left and right halves must
    // pass through row 2.
    auto blocked = [](int c, int r) { return c == 2 && r < 2; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // v is the cell's corner with the smallest x and z in the 5-wide lattice, and v, v +
            // 1, v + 6, v + 5 go round the cell; for cell (1, 2), v = 11 gives corners 11 12 17
            // 16.
            const int v = r * 5 + c;
            // The neighbour slots are ordered -z, +x, +z, -x.
            const int around[4][2] = {{c, r - 1}, {c + 1, r}, {c, r + 1}, {c - 1, r}};
            std::string ci;
            for (auto& n : around) {
                // A link exists only when the neighbour lies inside the 4 x 3 grid and neither
                // cell is blocked. Each blocked cell therefore gets -1 in all four slots, and cell
                // (1, 0) gets -1 toward (2, 0).
                const bool ok = n[0] >= 0 && n[1] >= 0 && n[0] < 4 && n[1] < 3 && !blocked(c, r) &&
                                !blocked(n[0], n[1]);
                // A linked neighbour is named by its node index row * 4 + column, and the slots
                // are joined by single spaces.
                ci += (ci.empty() ? "" : " ") + std::to_string(ok ? n[1] * 4 + n[0] : -1);
            }
            xml += "<Node h='0' vi='" + std::to_string(v) + " " + std::to_string(v + 1) + " " +
                   std::to_string(v + 6) + " " + std::to_string(v + 5) + "' ci='" + ci + "'/>";
        }
    return xml + "</Nodes></NavigationMesh>";
}

TEST(NavigationRun, ScriptsFollowPathsOnPlainAndEncipheredMeshes) {
    TempDir home;
    // The same key is given to the packing tool and written into the profile's archiveKey, so the
    // engine can read the enciphered mesh.
    const std::string keyHex = "00112233445566778899aabbccddeeff";
    const std::string probe = "<i3D name='probe' version='1.6'><Shapes>" + gridElement("walk", 1) + "</Shapes></i3D>";
    const std::string plain = gridElement("walk", 1);
    // __SECRET__ is a placeholder for the enciphered element. The 'broken' mesh's node names
    // vertex 5 of only 3, which produces the first expected error line.
    writeTextFile(home.file("nav.i3d"),
                  "<i3D name='nav' version='1.6'><Shapes>" + plain + "__SECRET__" +
                      "<NavigationMesh name='broken' shapeId='3' normal='0 1 0' uaxis='1 0 0' vaxis='0 0 1' "
                      "cubeSize='1' vertices='3' nodes='1' edges='3'><Vertices><v p='0 0 0'/><v p='1 0 0'/>"
                      "<v p='0 0 1'/></Vertices><Nodes><Node h='0' vi='0 1 5' ci='-1 -1 -1'/></Nodes>"
                      "</NavigationMesh></Shapes><Scene><NavigationMesh name='walk' shapeId='1'/>"
                      "<NavigationMesh name='secret' shapeId='2'/><NavigationMesh name='broken' shapeId='3'/>"
                      "</Scene></i3D>");
    // The grid enciphered under the game's key by the packing tool.
    const std::string tool = std::string(TOLVEX_BINARY_DIR) + "/tools/tvanav/tvanav";
    writeTextFile(home.file("probe.i3d"), probe);
    ASSERT_EQ(std::system(("'" + tool + "' -key " + keyHex + " '" + home.file("probe.i3d") + "' '" +
                           home.file("probe-enciphered.i3d") + "' > /dev/null")
                              .c_str()),
              0);
    std::string enciphered = readTextFile(home.file("probe-enciphered.i3d"));
    const size_t at = enciphered.find("<EncryptedNavigationMesh");
    ASSERT_NE(at, std::string::npos) << enciphered;
    // The cut runs from the tag to the first "/>" after it, so it assumes the tool writes the
    // element self-closing.
    std::string element = enciphered.substr(at, enciphered.find("/>", at) + 2 - at);
    // The length 11 is that of shapeId="1" in the tool's double quotes. The new id 2 matches the
    // scene's 'secret' node.
    element.replace(element.find("shapeId=\"1\""), 11, "shapeId=\"2\"");
    std::string scene = readTextFile(home.file("nav.i3d"));
    // The length 10 is that of __SECRET__.
    scene.replace(scene.find("__SECRET__"), 10, element);
    writeTextFile(home.file("nav.i3d"), scene);

    // The game's own key, in its profile settings.
    std::string settings = readTextFile(std::string(TOLVEX_DIST_DIR) + "/game.xml");
    // The length 6 covers "<game>", so the fileSystem block lands just inside the opening tag.
    settings.replace(settings.find("<game>"), 6,
                     "<game>\n    <fileSystem><archiveKey>" + keyHex + "</archiveKey></fileSystem>");
    // The profile folder is created first, because the settings file is written into it.
    std::system(("mkdir -p '" + home.path() + kProfile + "'").c_str());
    writeTextFile(home.path() + kProfile + "game.xml", settings);

    EngineRun engine(home.path());
    engine.setEnv("TOLVEX_ANSWER", "no");
    EngineResult result = engine.run({"-script", kFixtures + "navigation.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.err;
    expectLines(result.out, {
                                "Error: navigation mesh 'broken': node 0 names vertex 5 of 3\n",
                                "refused node: 0\n",
                                "fresh: length 0 position nil orientation nil\n",
                                "built: true\n",
                                "detour longer than straight: true\n",
                                "start 0.500 0.000 0.500 end 3.500 0.000 0.500 clamped 3.500 0.000 0.500\n",
                                "halfway in the top row: true\n",
                                "leaves along +Z: 3.1 0.0 3.1\n",
                                "enciphered alike: true\n",
                                "off the mesh: false kept true\n",
                                "plain node: false\n",
                                "not a number: false\n",
                                "after deleting the mesh node: true\n",
                            });
}

}  // namespace
