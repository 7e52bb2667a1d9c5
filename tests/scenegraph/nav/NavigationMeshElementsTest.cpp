// Navigation meshes in scene files: plain and enciphered definitions, the
// nodes that place them, and the meshes that are refused.

#include "NavMeshTestMeshes.h"
#include "base/io/ArchiveKey.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/nav/NavigationMeshCodec.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"
#include "scenegraph/nav/NavigationPath.h"
#include "support/FolderFileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class NavigationMeshElementsTest : public ::testing::Test {
protected:
    // Tests change the process-wide archive key with ArchiveKey::setCurrent. Restoring the default
    // here keeps one test's key from reaching later tests.
    ~NavigationMeshElementsTest() override { ArchiveKey::setCurrent(ArchiveKey::defaultKey()); }

    // Writes the XML as nav.i3d in the temporary folder and loads it by that name. The returned
    // pointer owns the scene root, so resetting it deletes the loaded scene.
    std::unique_ptr<TransformGroup> load(const std::string& xml) {
        writeTextFile(dir.file("nav.i3d"), xml);
        return std::unique_ptr<TransformGroup>(loader.load("nav.i3d", false));
    }
    // Only the root's direct children are searched, and the first child with the name is the one
    // converted.
    static NavigationMeshScenegraphNode* navNode(Node* root, const std::string& name) {
        for (Node* c : root->getChildren())
            if (c->getName() == name) return asNavigationMeshNode(c);
        return nullptr;
    }

    // Members initialise in declaration order: files needs dir's path, and loader needs services,
    // so these lines must stay in this order.
    TempDir dir;
    FolderFileSystem files{dir.path()};
    LogCapture log;
    SceneLoadServices services{nullptr, nullptr, nullptr};
    I3DLoader loader{services};
};

// Each test appends its shape definitions to this header, then closes Shapes and adds a Scene.
const char* const kHeader = "<i3D name='nav' version='1.6'><Shapes>";
// Two squares side by side; capacity 3 nodes and 12 indices.
const char* const kTwoSquares =
    "<NavigationMesh name='walk' shapeId='1' normal='0 1 0' uaxis='1 0 0' vaxis='0 0 1' cubeSize='0.5' "
    "vertices='6' nodes='3' edges='12'><Vertices><v p='0 0 0'/><v p='1 0 0'/><v p='2 0 0'/><v p='0 0 1'/>"
    "<v p='1 0 1'/><v p='2 0 1'/><v p='9 9 9'/></Vertices><Nodes>"
    "<Node h='0' vi='0 1 4 3' ci='-1 1 -1 -1'/><Node h='0' vi='1 2 5 4' ci='-1 -1 -1 0'/>"
    "<Node h='0' vi='0 1 2 3 4' ci='-1 -1 -1 -1 -1'/><Node h='0' vi='0 1' ci='-1'/></Nodes></NavigationMesh>";

}  // namespace

TEST_F(NavigationMeshElementsTest, PlacesPlainMeshesSharedByTheirNodes) {
    auto root = load(std::string(kHeader) + kTwoSquares +
                     "</Shapes><Scene><NavigationMesh name='a' shapeId='1'/><NavigationMesh name='b' shapeId='1'/>"
                     "<NavigationMesh name='unknown' shapeId='7'/></Scene></i3D>");
    ASSERT_NE(root, nullptr) << log.text();
    NavigationMeshScenegraphNode* a = navNode(root.get(), "a");
    NavigationMeshScenegraphNode* b = navNode(root.get(), "b");
    ASSERT_TRUE(a && b) << log.text();
    // Both placing nodes refer to the single mesh defined once under Shapes with shapeId 1.
    EXPECT_EQ(&a->getMesh(), &b->getMesh());
    EXPECT_EQ(a->getMesh().getRefCount(), 2);
    EXPECT_STREQ(a->getClassName(), "NavigationMesh");
    // Capacity 6 keeps six vertices; the 5-index node overflows the pool of
    // 12 (8 used) and the mismatched one is skipped.
    EXPECT_EQ(a->getMesh().getNumVertices(), 6);
    // The first two nodes use 4 + 4 = 8 of the 12 indices, so the 5-index node would need 13 and
    // is dropped. The seventh vertex, '9 9 9', exceeds the capacity of 6.
    EXPECT_EQ(a->getMesh().getNumNodes(), 2);
    // shapeId 7 matches no definition, so no scene node is made and the loader logs the name and
    // id instead.
    EXPECT_EQ(navNode(root.get(), "unknown"), nullptr);
    EXPECT_TRUE(log.contains("node 2 skipped (2 vertex indices, 1 connections)")) << log.text();
    EXPECT_TRUE(log.contains("navigation mesh node 'unknown' names no navigation mesh (shapeId 7)"));

    NavigationPath path("p");
    // The path runs from the centre of the left square to the centre of the right one, which
    // crosses their shared edge.
    EXPECT_TRUE(path.build(a, Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 0.5f)));
    // Removing the nodes leaves the path intact.
    root.reset();
    // The curve is still there after the scene is freed. Its length of 1 is the straight distance
    // between the two centres, from x 0.5 to 1.5.
    EXPECT_NEAR(path.getCurve()->getTotalLength(), 1.0f, 1e-4f);
}

TEST_F(NavigationMeshElementsTest, ReadsEncipheredMeshesUnderTheConfiguredKey) {
    // Any 16 fixed bytes will do. The loader deciphers under whatever key is current, which is why
    // it is set before loading.
    ArchiveKey::Bytes key{};
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    ArchiveKey::setCurrent(key);
    RefPtr<NavigationMesh> grid = navtest::gridMesh(3, 2);
    const std::string embedded = navmeshcodec::encipher(*grid, key);
    // The same mesh enciphered under the default key, which the loader is not using, so it must be
    // refused.
    std::string wrongKey = navmeshcodec::encipher(*grid, ArchiveKey::defaultKey());
    auto root = load(std::string(kHeader) + "<EncryptedNavigationMesh name='secret' shapeId='2' embedded='" + embedded +
                     "'/><EncryptedNavigationMesh name='other' shapeId='3' embedded='" + wrongKey +
                     "'/><EncryptedNavigationMesh name='short' shapeId='4'/>"
                     "</Shapes><Scene><NavigationMesh name='s' shapeId='2'/><NavigationMesh name='o' shapeId='3'/>"
                     "</Scene></i3D>");
    ASSERT_NE(root, nullptr) << log.text();
    NavigationMeshScenegraphNode* s = navNode(root.get(), "s");
    ASSERT_NE(s, nullptr) << log.text();
    // Comparing serialized bytes shows that the deciphered mesh matches the grid it came from.
    EXPECT_EQ(navmeshcodec::serialize(s->getMesh()), navmeshcodec::serialize(*grid));
    // 'o' names the mesh that failed to decipher, so it gets no scene node.
    EXPECT_EQ(navNode(root.get(), "o"), nullptr);
    EXPECT_TRUE(log.contains("Error: navigation mesh 'other': not a navigation mesh")) << log.text();
    EXPECT_TRUE(log.contains("Error: navigation mesh 'short': attribute 'embedded' missing"));
}

TEST_F(NavigationMeshElementsTest, RefusesMeshesWithIndicesBeyondTheirData) {
    // 'bad' declares huge capacities, but it is refused for its node naming vertex 3 when only
    // vertices 0 to 2 exist. 'partial' stops after its normal, and 'flat' lies on one line.
    auto root = load(std::string(kHeader) +
                     "<NavigationMesh name='bad' shapeId='1' normal='0 1 0' uaxis='1 0 0' vaxis='0 0 1' cubeSize='1' "
                     "vertices='1000000000' nodes='1000000000' edges='2000000000'><Vertices><v p='0 0 0'/>"
                     "<v p='1 0 0'/><v p='0 0 1'/></Vertices><Nodes><Node h='0' vi='0 1 3' ci='-1 -1 -1'/></Nodes>"
                     "</NavigationMesh><NavigationMesh name='partial' shapeId='2' normal='0 1 0'/>"
                     "<NavigationMesh name='flat' shapeId='3' normal='0 1 0' uaxis='1 0 0' vaxis='0 0 1' cubeSize='1' "
                     "vertices='3' nodes='1' edges='3'><Vertices><v p='0 0 0'/><v p='1 0 0'/><v p='2 0 0'/></Vertices>"
                     "<Nodes><Node h='0' vi='0 1 2' ci='-1 -1 -1'/></Nodes></NavigationMesh>"
                     "</Shapes><Scene><NavigationMesh name='b' shapeId='1'/><NavigationMesh name='p' shapeId='2'/>"
                     "<NavigationMesh name='f' shapeId='3'/></Scene></i3D>");
    ASSERT_NE(root, nullptr) << log.text();
    EXPECT_EQ(navNode(root.get(), "b"), nullptr);
    EXPECT_EQ(navNode(root.get(), "p"), nullptr);
    EXPECT_TRUE(log.contains("Error: navigation mesh 'bad': node 0 names vertex 3 of 3")) << log.text();
    // Of the missing attributes, uaxis is the one the error names.
    EXPECT_TRUE(log.contains("Error: navigation mesh 'partial': attribute 'uaxis' missing"));
    // A mesh whose only node has no area is kept, with one warning.
    ASSERT_NE(navNode(root.get(), "f"), nullptr);
    // The warning must appear exactly once for the mesh, not once per node.
    EXPECT_EQ(log.count("Warning: navigation mesh 'flat': 1 nodes have fewer than three corners or no area"), 1u);
}
