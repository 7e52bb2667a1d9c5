// Navigation meshes: the fill rules, the path search (against a brute
// force on random grids), the curves paths lay through the crossings and
// the enciphered form.

#include "NavMeshTestMeshes.h"
#include "base/io/AesCbcCipher.h"
#include "base/io/ArchiveKey.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/nav/NavMeshPathQuery.h"
#include "scenegraph/nav/NavigationMeshCodec.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"
#include "scenegraph/nav/NavigationPath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

using navtest::gridMesh;

namespace {

// Averages the two ends of edge `edge`. The edge runs from vertex index edge to (edge + 1) % k, so
// with k = 4, edge 3 joins the last vertex to the first.
Vector3 midpoint(const NavigationMesh& mesh, int node, int edge) {
    const INavigationMeshNode& n = mesh.getNode(node);
    const int k = n.getNumIndices();
    return (mesh.getVertex(n.getVertexIndices()[edge]) + mesh.getVertex(n.getVertexIndices()[(edge + 1) % k])) * 0.5f;
}

// Length of start -> crossed midpoints -> end.
float pathCost(const NavigationMesh& mesh, const NavPathResult& result) {
    // Sums the same start, midpoints, end polyline that bruteForceCost measures, so the two
    // results are directly comparable.
    Vector3 at = result.getStart();
    float cost = 0.0f;
    for (int i = 0; i < result.getNumCrossings(); ++i) {
        const Vector3 next = midpoint(mesh, result.getCrossingNode(i), result.getCrossingEdge(i));
        cost += (next - at).length();
        at = next;
    }
    return cost + (result.getEnd() - at).length();
}

// Every simple route between the nodes, the cheapest cost; FLT_MAX when
// none.
float bruteForceCost(const NavigationMesh& mesh, int from, int to, const Vector3& start, const Vector3& end) {
    // With start and end in one node there are no crossings, only the straight leg.
    if (from == to) return (end - start).length();
    float best = FLT_MAX;
    // Marks the nodes on the current route so each route stays simple and the recursion ends.
    std::vector<bool> visited(mesh.getNumNodes(), false);
    // Depth-first over every simple route. cost holds the length so far from start through each
    // crossed midpoint, and reaching `to` adds the final leg to end.
    std::function<void(int, Vector3, float)> walk = [&](int node, Vector3 at, float cost) {
        if (node == to) {
            best = std::min(best, cost + (end - at).length());
            return;
        }
        visited[node] = true;
        const INavigationMeshNode& n = mesh.getNode(node);
        for (int j = 0; j < n.getNumIndices(); ++j) {
            const int next = n.getConnections()[j];
            // Border edges (-1) and nodes already on this route are not followed.
            if (next < 0 || visited[next]) continue;
            const Vector3 m = midpoint(mesh, node, j);
            walk(next, m, cost + (m - at).length());
        }
        // Unmarking on the way back lets other branches pass through this node.
        visited[node] = false;
    };
    walk(from, start, 0.0f);
    return best;
}

// A search that answers what the test sets.
struct FakeQuery : INavPathQuery {
    // findPath ignores both points and hands back this result. releaseResult only counts calls, so
    // tests can check how many builds returned their result.
    NavPathResult result;
    int released = 0;
    const NavPathResult* findPath(const Vector3&, const Vector3&) override { return &result; }
    void releaseResult(const NavPathResult*) override { ++released; }
};

}  // namespace

TEST(NavigationMesh, CapacitiesDropWhatDoesNotFit) {
    NavigationMesh::Axes axes;
    // Capacities are 3 vertices, 3 nodes and 7 shared index entries.
    NavigationMesh mesh("m", axes, 3, 3, 7);
    // Only the first three vertices fit; the fourth, at x = 3, is dropped.
    for (int i = 0; i < 4; ++i) mesh.addVertex(static_cast<float>(i), 0.0f, 0.0f);
    EXPECT_EQ(mesh.getNumVertices(), 3);
    EXPECT_EQ(mesh.getVertex(2), Vector3(2, 0, 0));

    const int32_t vi[4] = {0, 1, 2, 0}, ci[4] = {-1, -1, -1, -1};
    mesh.addNode(3, vi, ci, 1.0f);  // 3 of 7 pool entries
    mesh.addNode(4, vi, ci, 2.0f);  // 7: fits exactly
    mesh.addNode(3, vi, ci, 3.0f);  // 10 > 7: dropped
    // The third node is refused by the index pool, not the node count, since 2 is below the node
    // capacity of 3.
    EXPECT_EQ(mesh.getNumNodes(), 2);
    // With a pool of 5, the 4-index node would bring the total to 3 + 4 = 7 and is dropped. The
    // 2-index node brings it to exactly 5 and is kept.
    NavigationMesh small("s", axes, 3, 3, 5);
    small.addNode(3, vi, ci, 1.0f);
    small.addNode(4, vi, ci, 2.0f);  // 7 > 5: dropped
    small.addNode(2, vi, ci, 3.0f);  // a later smaller node still fits
    ASSERT_EQ(small.getNumNodes(), 2);
    // Node 1 is therefore the third call, with height 3 and the first two entries of vi.
    EXPECT_EQ(small.getNode(1).getHeight(), 3.0f);
    EXPECT_EQ(small.getNode(1).getVertexIndices()[1], 1);

    std::string error;
    EXPECT_TRUE(mesh.checkIndices(error));
    // Vertex 3 is one past the three vertices, and node 5 lies beyond the single node these meshes
    // hold.
    const int32_t badVertex[3] = {0, 1, 3}, badConnection[3] = {-1, 5, -1};
    NavigationMesh wrongVertex("v", axes, 3, 1, 3), wrongNode("n", axes, 3, 1, 3);
    // z alternates 0, 1, 0, so the three vertices form a triangle rather than a line.
    for (NavigationMesh* m : {&wrongVertex, &wrongNode})
        for (int i = 0; i < 3; ++i) m->addVertex(static_cast<float>(i), 0.0f, static_cast<float>(i % 2));
    wrongVertex.addNode(3, badVertex, ci, 0.0f);
    wrongNode.addNode(3, vi, badConnection, 0.0f);
    EXPECT_FALSE(wrongVertex.checkIndices(error));
    EXPECT_EQ(error, "node 0 names vertex 3 of 3");
    EXPECT_FALSE(wrongNode.checkIndices(error));
    EXPECT_EQ(error, "node 0 connects to node 5 of 1");
}

TEST(NavMeshPathQuery, FindsRoutesThroughCorridorsAndRefusesWhatCannotBeReached) {
    // 5 x 3 grid; the middle column blocked except its top cell: a detour.
    std::vector<bool> blocked(15, false);
    // Blocks nodes 2 and 7, cells (2,0) and (2,1), leaving node 12 as the only way across column
    // 2.
    blocked[0 * 5 + 2] = blocked[1 * 5 + 2] = true;
    RefPtr<NavigationMesh> mesh = gridMesh(5, 3, blocked);
    NavMeshPathQuery query(*mesh);

    const NavPathResult* r = query.findPath(Vector3(0.5f, 0, 0.5f), Vector3(4.5f, 0, 0.5f));
    ASSERT_EQ(r->getStatus(), 0);
    std::vector<int> nodes;
    for (int i = 0; i < r->getNumCrossings(); ++i) nodes.push_back(r->getCrossingNode(i));
    // Up round the blocked cells (the stairs through midpoints are
    // shorter than the row's corners) and down to the end.
    EXPECT_EQ(nodes, (std::vector<int>{0, 5, 6, 11, 12, 13, 8, 9}));
    // Edge 2 faces +Z, so the route begins by moving up from row 0 to row 1.
    EXPECT_EQ(r->getCrossingEdge(0), 2);
    // The brute force runs over the located nodes 0 and 4, from the same start and end the query
    // reports.
    EXPECT_NEAR(pathCost(*mesh, *r), bruteForceCost(*mesh, 0, 4, r->getStart(), r->getEnd()), 1e-4f);

    struct Case {
        const char* what;
        Vector3 from, to;
        int status, crossings;
    };
    // gridMesh uses a cube size of 0.5, so x = -0.4 still locates into node 0 while -0.6 locates
    // nowhere. The point (2.5, 0.5) lies in blocked node 2, which has no connections.
    const Case cases[] = {
        {"same node", {0.2f, 0, 0.2f}, {0.8f, 0, 0.7f}, 0, 0},
        {"from a shared edge (lower node)", {1.0f, 0, 0.5f}, {1.5f, 0, 0.5f}, 0, 1},
        {"near the border within the cube size", {-0.4f, 0, 0.5f}, {1.5f, 0, 0.5f}, 0, 1},
        {"beyond the cube size", {-0.6f, 0, 0.5f}, {1.5f, 0, 0.5f}, 1, 0},
        {"into a blocked dead end", {0.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, 1, 0},
        {"non-finite", {NAN, 0, 0}, {1.5f, 0, 0.5f}, 1, 0},
        {"infinite", {0.5f, 0, 0.5f}, {INFINITY, 0, 0.5f}, 1, 0},
    };
    for (const Case& c : cases) {
        r = query.findPath(c.from, c.to);
        EXPECT_EQ(r->getStatus(), c.status) << c.what;
        EXPECT_EQ(r->getNumCrossings(), c.crossings) << c.what;
    }
    // A point on the edge shared by nodes 0 and 1 is located in the lower-numbered node.
    EXPECT_EQ(query.locate(Vector3(1.0f, 0, 0.5f)), 0);
}

TEST(NavMeshPathQuery, OverlappingFloorsAndDegenerateNodes) {
    // Two floors over the same squares at heights 0 and 5, and a node with
    // two corners at one place that paths never enter.
    NavigationMesh::Axes axes;
    // The index capacity of 20 holds exactly the five 4-index nodes.
    NavigationMesh mesh("floors", axes, 12, 5, 20);
    // Vertices 0 to 5 lie on the floor at y 0 and 6 to 11 on the floor at y 5, with x = i % 3 and
    // z = i / 3.
    for (float y : {0.0f, 5.0f})
        for (int i = 0; i < 6; ++i) mesh.addVertex(static_cast<float>(i % 3), y, static_cast<float>(i / 3));
    const int32_t lower0[4] = {0, 1, 4, 3}, lower1[4] = {1, 2, 5, 4}, upper0[4] = {6, 7, 10, 9},
                  upper1[4] = {7, 8, 11, 10}, flat[4] = {0, 1, 1, 0};
    const int32_t c0[4] = {-1, 1, -1, -1}, c1[4] = {-1, -1, -1, 0}, c2[4] = {-1, 3, -1, -1}, c3[4] = {-1, -1, -1, 2},
                  none[4] = {-1, -1, -1, -1};
    mesh.addNode(4, lower0, c0, 0.0f);
    mesh.addNode(4, lower1, c1, 0.0f);
    mesh.addNode(4, upper0, c2, 5.0f);
    mesh.addNode(4, upper1, c3, 5.0f);
    // Corners {0, 1, 1, 0} enclose no area, which is why the query counts one unusable node.
    mesh.addNode(4, flat, none, 0.0f);
    NavMeshPathQuery query(mesh);
    EXPECT_EQ(query.getNumUnusableNodes(), 1);
    // The floors overlap in x and z, so the query tells them apart by height: 0.3 picks the lower
    // floor and 4.8 and 6.0 the upper one.
    EXPECT_EQ(query.locate(Vector3(0.5f, 0.3f, 0.5f)), 0);
    EXPECT_EQ(query.locate(Vector3(0.5f, 4.8f, 0.5f)), 2);
    EXPECT_EQ(query.locate(Vector3(1.5f, 6.0f, 0.5f)), 3);
    const NavPathResult* r = query.findPath(Vector3(0.5f, 5, 0.5f), Vector3(1.5f, 5, 0.5f));
    ASSERT_EQ(r->getStatus(), 0);
    ASSERT_EQ(r->getNumCrossings(), 1);
    EXPECT_EQ(r->getCrossingNode(0), 2);
    // The route stays on the upper floor, leaving node 2 through its +X edge into node 3.
    EXPECT_EQ(r->getCrossingEdge(0), 1);
}

TEST(NavMeshPathQuery, MatchesABruteForceShortestPathOnRandomGrids) {
    // A fixed seed makes every round, and any reported round number, reproducible.
    std::mt19937 random(20261214);
    for (int round = 0; round < 200; ++round) {
        // Widths range over 2 to 5 and heights over 2 to 4, and each cell is blocked with a chance
        // of about 3 in 10.
        const int width = 2 + static_cast<int>(random() % 4), height = 2 + static_cast<int>(random() % 3);
        std::vector<bool> blocked(width * height);
        for (size_t i = 0; i < blocked.size(); ++i) blocked[i] = random() % 10 < 3;
        RefPtr<NavigationMesh> mesh = gridMesh(width, height, blocked);
        NavMeshPathQuery query(*mesh);
        auto point = [&] {
            // Coordinates are hundredths plus 0.005, so no point falls on a grid line, where the
            // choice of node would be ambiguous.
            return Vector3(static_cast<float>(random() % (width * 100)) / 100.0f + 0.005f, 0.0f,
                           static_cast<float>(random() % (height * 100)) / 100.0f + 0.005f);
        };
        const Vector3 from = point(), to = point();
        const int a = query.locate(from), b = query.locate(to);
        // Every sample lies inside the grid, so locate must find a node even when that node is
        // blocked.
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        const float expected = bruteForceCost(*mesh, a, b, from, to);
        const NavPathResult* r = query.findPath(from, to);
        // When the brute force found no route, the search has to report failure.
        if (expected == FLT_MAX) {
            EXPECT_EQ(r->getStatus(), 1) << "round " << round;
            continue;
        }
        ASSERT_EQ(r->getStatus(), 0) << "round " << round;
        EXPECT_NEAR(pathCost(*mesh, *r), expected, 1e-4f) << "round " << round;
        // Each crossing leaves the node the previous one entered.
        int at = a;
        // Following each crossing's edge from the start node must retrace the chain and end in the
        // target node b.
        for (int i = 0; i < r->getNumCrossings(); ++i) {
            EXPECT_EQ(r->getCrossingNode(i), at);
            at = mesh->getNode(at).getConnections()[r->getCrossingEdge(i)];
        }
        EXPECT_EQ(at, b);
    }
}

TEST(NavigationPath, LaysItsCurveThroughTheCrossedEdges) {
    RefPtr<NavigationMesh> mesh = gridMesh(3, 1);
    // The node gets the fake search; the raw pointer is kept so results can be set after ownership
    // has moved.
    NavigationMeshScenegraphNode node("nav", mesh);
    auto fake = std::make_unique<FakeQuery>();
    FakeQuery* query = fake.get();
    node.setPathQuery(std::move(fake));
    NavigationPath path("p");
    // A path has no curve until a build succeeds.
    EXPECT_EQ(path.getCurve(), nullptr);

    // No crossings: start, start, end, end, straight from start to end.
    query->result.reset(Vector3(0, 0, 0), Vector3(3, 0, 4));
    query->result.setStatus(0);
    ASSERT_TRUE(path.build(&node, Vector3(), Vector3()));
    // With the fake result, the points passed to build do not matter. The 5 comes from the 3-4-5
    // triangle between (0,0,0) and (3,0,4).
    EXPECT_NEAR(path.getCurve()->getTotalLength(), 5.0f, 1e-4f);
    EXPECT_EQ(path.getCurve()->getNumControlPoints(), 4);
    // A successful build returns its result to the query exactly once.
    EXPECT_EQ(query->released, 1);

    // Edge k - 1 joins the last vertex to the first.
    query->result.reset(Vector3(2.5f, 0, 0.5f), Vector3(-1, 0, 0.5f));
    query->result.setStatus(0);
    query->result.addCrossing(0, 3);
    ASSERT_TRUE(path.build(&node, Vector3(), Vector3()));
    // Points 0 and 1 are the repeated start, so index 2 is the first crossing's midpoint.
    EXPECT_EQ(path.getCurve()->getControlPoint(2), Vector3(0, 0, 0.5f));

    // A failed search keeps the curve; so does a node that is no mesh node.
    const CatmullRomSpline* kept = path.getCurve();
    query->result.setStatus(1);
    EXPECT_FALSE(path.build(&node, Vector3(), Vector3()));
    TransformGroup plain("plain");
    EXPECT_FALSE(path.build(&plain, Vector3(), Vector3()));
    EXPECT_FALSE(path.build(nullptr, Vector3(), Vector3()));
    EXPECT_EQ(path.getCurve(), kept);
    // Only the failed search reached the query and was released. The plain node and the null
    // pointer never reach it, so the count goes from 2 to just 3.
    EXPECT_EQ(query->released, 3);

    // The engine's own search through a real mesh: from the first square to
    // the last, straight along the middle.
    NavigationMeshScenegraphNode real("real", mesh);
    ASSERT_TRUE(path.build(&real, Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 0.5f)));
    EXPECT_NEAR(path.getCurve()->getTotalLength(), 2.0f, 1e-3f);
    // Halfway along the parameter, the straight 2-unit curve is at the middle square's centre, x
    // 1.5.
    const Vector3 middle = path.getCurve()->evaluate(0.5f);
    EXPECT_NEAR(middle.x, 1.5f, 1e-3f);
    EXPECT_NEAR(middle.z, 0.5f, 1e-3f);
}

TEST(NavigationMeshCodec, EncipheredMeshesAnswerLikeThePlainOne) {
    std::vector<bool> blocked(16, false);
    // Blocks nodes 5 and 6, cells (1,1) and (2,1), so the route from corner to far row must bend
    // around them.
    blocked[5] = blocked[6] = true;
    RefPtr<NavigationMesh> plain = gridMesh(4, 4, blocked);
    ArchiveKey::Bytes key{};
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0x30 + i);
    const std::string text = navmeshcodec::encipher(*plain, key);
    // The text is hex of whole 16-byte cipher blocks, which gives 32 characters per block.
    ASSERT_EQ(text.size() % 32, 0u);
    std::string error;
    RefPtr<NavigationMesh> copy = navmeshcodec::decipher("copy", text, key, error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(navmeshcodec::serialize(*copy), navmeshcodec::serialize(*plain));
    NavMeshPathQuery a(*plain), b(*copy);
    // Both searches use identical endpoints, so identical crossings show that the deciphered mesh
    // behaves like the plain one.
    const NavPathResult* ra = a.findPath(Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 3.5f));
    const NavPathResult* rb = b.findPath(Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 3.5f));
    ASSERT_EQ(ra->getStatus(), 0);
    ASSERT_EQ(rb->getNumCrossings(), ra->getNumCrossings());
    for (int i = 0; i < ra->getNumCrossings(); ++i) EXPECT_EQ(rb->getCrossingNode(i), ra->getCrossingNode(i));
}

TEST(NavigationMeshCodec, RefusesDamagedData) {
    ArchiveKey::Bytes key = ArchiveKey::defaultKey();
    RefPtr<NavigationMesh> plain = gridMesh(2, 1);
    const std::vector<uint8_t> good = navmeshcodec::serialize(*plain);
    auto enciphered = [&](std::vector<uint8_t> bytes) {
        // Pads with zeros up to a whole number of 16-byte blocks before encrypting in place under
        // the default key.
        bytes.resize((bytes.size() + 15) / 16 * 16, 0);
        AesCbcCipher(key).encrypt(bytes.data(), bytes.size(), bytes.data());
        return navmeshcodec::toHex(bytes);
    };
    auto withWord = [&](size_t word, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        // Writes value little-endian into 32-bit word `word`; 257 becomes bytes 01 01 00 00.
        for (int i = 0; i < 4; ++i) bytes[4 * word + i] = static_cast<uint8_t>(value >> (8 * i));
        return enciphered(bytes);
    };
    // Cutting the serialized mesh to 148 bytes ends the data partway through the nodes.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 148);
    ArchiveKey::Bytes otherKey = key;
    // Flipping one key bit is enough to make the deciphered bytes unrecognisable.
    otherKey[0] ^= 1;
    struct Case {
        const char* what;
        std::string text;
        const ArchiveKey::Bytes* key;
        const char* error;
    };
    // Dropping one character makes the hex odd, and dropping two leaves a whole byte short of a
    // block. The empty text counts as not whole blocks. Word 34 is overwritten with 257, which the
    // decoder reports as a node's index count.
    const Case cases[] = {
        {"odd length", enciphered(good).substr(1), &key, "not lowercase hexadecimal"},
        {"upper case", "AB" + enciphered(good).substr(2), &key, "not lowercase hexadecimal"},
        {"not whole blocks", enciphered(good).substr(2), &key, "not whole cipher blocks"},
        {"empty", "", &key, "not whole cipher blocks"},
        {"wrong key", enciphered(good), &otherKey, "not a navigation mesh"},
        {"wrong version", withWord(1, 2), &key, "unknown version 2"},
        {"huge vertex count", withWord(12, 0x7fffffff), &key, "counts beyond the data"},
        {"negative node count", withWord(13, 0xffffffff), &key, "counts beyond the data"},
        {"truncated", enciphered(truncated), &key, "ends in node"},
        {"too many indices", withWord(15 + 18 + 1, 257), &key, "has 257 indices"},
    };
    for (const Case& c : cases) {
        std::string error;
        // decipher must return a null mesh and put a message containing the expected text into
        // error.
        EXPECT_FALSE(navmeshcodec::decipher("bad", c.text, *c.key, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(NavigationDebugLines, MeshEdgesInTwoColoursAndPathCurves) {
    RefPtr<NavigationMesh> mesh = gridMesh(2, 1);
    NavigationMeshScenegraphNode node("nav", mesh);
    DebugLineList lines;
    node.addDebugLines(lines);
    // Two squares with four edges each give 8 lines, and the shared edge is drawn by both of them.
    ASSERT_EQ(lines.getLineCount(), 8u);
    // Four floats per point, two points per line: the shared edge is the
    // only one drawn in the connected colour, once from each side.
    int connected = 0;
    // Colours run four floats per point and two points per line, so each line starts 8 floats on.
    // A first component below 0.5 marks the connected colour.
    for (size_t i = 0; i < lines.getLineCount(); ++i) connected += lines.getColors()[8 * i] < 0.5f;
    EXPECT_EQ(connected, 2);
    EXPECT_NEAR(lines.getPoints()[0].y, 0.05f, 1e-6f);  // lifted off the floor along the normal

    NavigationPath path("p");
    ASSERT_TRUE(path.build(&node, Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 0.5f)));
    lines.clear();
    path.addDebugLines(lines);
    // A Catmull-Rom curve with n control points has n - 3 segments, and each segment is drawn as 8
    // lines.
    EXPECT_EQ(lines.getLineCount(), 8u * (path.getCurve()->getNumControlPoints() - 3));
}
