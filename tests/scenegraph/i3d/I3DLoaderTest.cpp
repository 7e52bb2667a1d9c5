/*
 * Tests of I3DLoader on i3D XML text written into a temporary folder. The fixture's load writes
 * the text under a relative path, creating its folders, then takes ownership of the root that
 * loader.load returns. The loader gets materials from TestMaterialFactory. Its TestMaterial keeps
 * a live count, so tests can check that materials go away with the tree or when a file is refused.
 * LogCapture collects the log, so tests search it for exact warning and error lines. child looks
 * up a direct child by name.
 */
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/EntityRegistry.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "base/util/RefCounted.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/Shape.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/Precipitation.h"
#include "scenegraph/i3d/I3DAttributeTable.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/nav/SplineGeometry.h"
#include "script/LuaScriptSystem.h"
#include "support/FolderFileSystem.h"
#include "support/LogCapture.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainElements.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <set>

namespace {

// Materials the loader asks for; counts how many are alive.
struct TestMaterial : ShapeMaterial {
    // The static count rises with each material made and falls with each one destroyed. It is
    // shared by every test, so a leak in one test shows up in the counts seen by later ones.
    explicit TestMaterial(const SceneMaterialDesc& d) : desc(d) { ++alive; }
    ~TestMaterial() override { --alive; }
    SceneMaterialDesc desc;
    static int alive;
};
int TestMaterial::alive = 0;

struct TestMaterialFactory : ISceneMaterialFactory {
    // Each request makes a new TestMaterial holding a copy of the description, owned by the
    // returned RefPtr.
    RefPtr<ShapeMaterial> createSceneMaterial(const SceneMaterialDesc& desc) override {
        return RefPtr<ShapeMaterial>(new TestMaterial(desc));
    }
};

// Unchecked cast: it is valid only for materials made by TestMaterialFactory, which holds for
// shapes loaded through this fixture.
const TestMaterial* testMaterial(const RefPtr<ShapeMaterial>& m) { return static_cast<const TestMaterial*>(m.get()); }

class I3DLoaderTest : public ::testing::Test {
protected:

    // The folder part of name, everything before the last slash, is created with mkdir -p before
    // the file is written. The name is handed to the loader unchanged, so relative file paths
    // inside the scene resolve from that folder (as ../../tex/a.png does below).
    std::unique_ptr<TransformGroup> load(const std::string& name, const std::string& xml) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) std::system(("mkdir -p '" + dir.file(name.substr(0, slash)) + "'").c_str());
        writeTextFile(dir.file(name), xml);
        return std::unique_ptr<TransformGroup>(loader.load(name, true));
    }
    // Searches direct children only and returns the first match, or null when none matches.
    static Node* child(Node* n, const std::string& name) {
        for (Node* c : n->getChildren())
            if (c->getName() == name) return c;
        return nullptr;
    }

    // Members are initialised in declaration order. The temporary folder exists before files uses
    // its path, capture is listening before any load, and services points at materials before
    // loader is built from it.
    TempDir dir;
    FolderFileSystem files{dir.path()};
    LogCapture capture;
    // Bound once to the captured text, so every read sees the messages logged so far, including
    // after capture.clear().
    const std::string& log = capture.text();
    TestMaterialFactory materials;
    // One test changes services after construction and then builds a second loader from it.
    SceneLoadServices services{nullptr, &materials, nullptr};
    I3DLoader loader{services};
};

// Shape id 7 with four vertices carrying normals and uvs. It also holds a fifth vertex beyond the
// declared count of four, and a third, two-index triangle beyond the declared count of two.
const char* const kQuadMesh =
    "<IndexedTriangleSet name='quad' shapeId='7'>"
    "<Vertices count='4' normal='true' uv0='true'>"
    "<v p='0 0 0' n='0 0 1' t0='0 0'/><v p='1 0 0' n='0 0 1' t0='1 0'/>"
    "<v p='1 1 0' n='0 0 1' t0='1 1'/><v p='0 1 0' n='0 0 1' t0='0 1'/><v p='9 9 9'/></Vertices>"
    "<Triangles count='2'><t vi='0 1 2'/><t vi='0 2 3'/><t vi='1 2'/></Triangles>"
    "<Subsets count='1'><Subset firstVertex='0' numVertices='4' firstIndex='0' numIndices='6'/></Subsets>"
    "</IndexedTriangleSet>";

TEST_F(I3DLoaderTest, BuildsTheSceneTree) {
    const std::string xml = std::string(
        "<i3D name='level' version='1.6'>"
        "<Files><File fileId='1' filename='../../tex/a.png'/><File name='b' filename='b.png' relativePath='false'/></Files>"
        "<Materials><Material name='red' materialId='3' diffuseColor='1 0 0 1'><Texture fileId='1'/><Texture name='b'/></Material>"
        "<Material name='unused' materialId='4'/></Materials>"
        "<Shapes>") + kQuadMesh + "</Shapes>"
        "<Scene>"
        "<TransformGroup name='group' translation='1 2 3' rotation='0 90 0' nodeId='10' clipDistance='0'>"
        "<Shape name='floor' shapeId='7' materialIds='3, 99' castsShadows='true' nodeId='11'/>"
        "<Extra><TransformGroup name='hidden'/></Extra>"
        "<Shape name='ghost' shapeId='42'><TransformGroup name='ghostChild'/></Shape>"
        "</TransformGroup>"
        "<TransformGroup><TransformGroup name='keptUnderRoot'/></TransformGroup>"
        "<Camera name='cam' fov='60' nearClip='0.5' farClip='500'/>"
        "<Camera name='incomplete' fov='60'/>"
        "<Light name='spot' type='SPOT' coneAngle='30' range='12'/>"
        "<Light name='odd' type='laser'/>"
        "<TransformGroup name='lod' lodDistance='0 10 20'/>"
        "</Scene>"
        "<UserAttributes><UserAttribute nodeId='10'>"
        "<Attribute name='speed' type='float' value='2.5'/><Attribute name='count' type='Integer' value='3'/>"
        "</UserAttribute></UserAttributes>"
        "</i3D>";
    // Placed three folders deep so that ../../tex/a.png climbs to data/tex/a.png.
    auto root = load("data/maps/x/scene.i3d", xml);
    ASSERT_NE(root, nullptr) << log;
    EXPECT_EQ(root->getName(), "level");
    // The root comes back with every object-mask bit set.
    EXPECT_EQ(root->getObjectMask(), 0xffffffffu);
    EXPECT_NE(log.find("Scenefile data/maps/x/scene.i3d loaded in "), std::string::npos) << log;

    auto* group = static_cast<TransformGroup*>(child(root.get(), "group"));
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->getTranslation().y, 2.0f);
    // The rotation is given as 90 in the file and read back as about pi/2.
    EXPECT_NEAR(group->getRotation().y, 1.5707963f, 1e-5);
    EXPECT_EQ(group->getClipDistance(), 0.0f);
    ASSERT_NE(group->getUserAttribute("speed"), nullptr);
    EXPECT_FLOAT_EQ(group->getUserAttribute("speed")->floatValue, 2.5f);
    EXPECT_EQ(group->getUserAttribute("count")->type, UserAttribute::STRING);  // capitalised type: a string

    Shape* floor = asShape(child(group, "floor"));
    ASSERT_NE(floor, nullptr);
    // materialIds lists 3 and 99. Id 99 is unknown and only warned about, which leaves a single
    // material.
    ASSERT_EQ(floor->getMaterials().size(), 1u);
    const auto* red = testMaterial(floor->getMaterials()[0]);
    EXPECT_EQ(red->desc.diffuseMap, "data/tex/a.png");  // ../../ climbs from data/maps/x/
    EXPECT_TRUE(red->desc.hasDiffuseColor);
    EXPECT_NE(log.find("Warning: Material id 99 not found.\n"), std::string::npos);
    EXPECT_TRUE(floor->getShapeFlags() & Shape::CASTS_SHADOWS);
    ASSERT_NE(floor->getGeometry(), nullptr);
    EXPECT_EQ(TestMaterial::alive, 1);  // the unused material was released

    // Neither the unknown Extra element nor the group inside it becomes a node.
    EXPECT_EQ(child(group, "Extra"), nullptr);
    EXPECT_EQ(child(group, "hidden"), nullptr);  // skipped with the element around it
    // The unknown shapeId 42 still yields a node, a plain transform group that keeps its child.
    Node* ghost = child(group, "ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(asShape(ghost), nullptr);
    EXPECT_NE(child(ghost, "ghostChild"), nullptr);
    EXPECT_NE(log.find("Warning: Shape ghost not found. Replaced with transform group.\n"), std::string::npos);

    // A node element that makes nothing keeps the insertion point.
    EXPECT_NE(child(root.get(), "keptUnderRoot"), nullptr);
    EXPECT_NE(asCamera(child(root.get(), "cam")), nullptr);
    // A camera with only fov makes no node.
    EXPECT_EQ(child(root.get(), "incomplete"), nullptr);
    LightSource* spot = asLightSource(child(root.get(), "spot"));
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getParameters().type, LightParameters::SPOT);
    EXPECT_FLOAT_EQ(spot->getParameters().coneAngle, 30.0f);
    // The unknown type 'laser' falls back to AMBIENT.
    EXPECT_EQ(asLightSource(child(root.get(), "odd"))->getParameters().type, LightParameters::AMBIENT);
    // A lodDistance attribute turns a transform group into an LOD group.
    EXPECT_NE(asLODTransformGroup(child(root.get(), "lod")), nullptr);

    // Dropping the tree releases the last material reference.
    root.reset();
    EXPECT_EQ(TestMaterial::alive, 0);
}

// Each refused file must return null, log its message, and leave no material alive and no entity
// registered beyond the count taken before the loop.
TEST_F(I3DLoaderTest, RefusedFilesReturnNothingAndFreeWhatWasBuilt) {
    struct Case {
        const char* name;
        std::string xml;
        const char* message;
    } cases[] = {
        {"version", "<i3D version='1.4'><Scene><TransformGroup name='a'/></Scene></i3D>",
         "Incorrect i3d version. Version 1.5 or 1.6 required.\n"},
        {"truncated", std::string("<i3D version='1.6'><Materials><Material name='m'/></Materials><Shapes>") + kQuadMesh +
                          "</Shapes><Scene><Shape name='s' shapeId='7' materials='m'>",
         "Parse error at line 1:\n"},
        {"garbage", "not xml at all", "Parse error at line 1:\n"},
    };
    // The registry size before loading, compared after each case to show that nodes built before
    // the refusal were unregistered.
    const int entities = static_cast<int>(EntityRegistry::instance().size());
    for (const Case& c : cases) {
        // Clearing first ties each searched message to the current case alone.
        capture.clear();
        EXPECT_EQ(load(std::string(c.name) + ".i3d", c.xml), nullptr) << c.name;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(TestMaterial::alive, 0) << c.name;
        EXPECT_EQ(static_cast<int>(EntityRegistry::instance().size()), entities) << c.name;
    }
    // A file that was never written is reported as unopenable and returns null.
    EXPECT_EQ(loader.load("missing.i3d", true), nullptr);
    EXPECT_NE(log.find("Error: Can't open scene file missing.i3d\n"), std::string::npos) << log;
}

// The declared vertex and triangle counts of 2000000000 far exceed the three vertices present. One
// index is 99999, one subset lacks attributes, and five subsets are declared with two given.
TEST_F(I3DLoaderTest, MalformedMeshesLoadWhatTheyCan) {
    const std::string xml =
        "<i3D version='1.5'><Shapes>"
        // A vertex count far beyond the data, indices out of range, a bad subset.
        "<IndexedTriangleSet name='huge' shapeId='1'><Vertices count='2000000000'><v p='0 0 0'/><v p='1 0 0'/>"
        "<v p='0 1 0'/></Vertices><Triangles count='2000000000'><t vi='0 1 2'/><t vi='0 1 99999'/></Triangles>"
        "<Subsets count='5'><Subset firstVertex='0'/><Subset firstVertex='0' numVertices='3' firstIndex='0' "
        "numIndices='600'/></Subsets></IndexedTriangleSet>"
        "<IndexedTriangleSet name='noCount' shapeId='2'><Vertices><v p='0 0 0'/></Vertices></IndexedTriangleSet>"
        "<IndexedTriangleSet name='noPosition' shapeId='3'><Vertices count='1'><v/></Vertices></IndexedTriangleSet>"
        "<IndexedTriangleSet shapeId='4'/>"
        "</Shapes><Scene><Shape name='a' shapeId='1'/><Shape name='b' shapeId='2'/></Scene></i3D>";
    auto root = load("bad.i3d", xml);
    ASSERT_NE(root, nullptr) << log;
    // The first Subset has only firstVertex, which produces this error.
    EXPECT_NE(log.find("Error: missing attribute in subset in triangle set 'huge' (1).\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: missing vertices count attribute in triangle set 'noCount' (2).\n"), std::string::npos);
    EXPECT_NE(log.find("Error: missing position data in vertex in triangle set 'noPosition' (3).\n"), std::string::npos);
    // Shape 'a' still gets its mesh despite the oversize counts and bad index.
    EXPECT_NE(asShape(child(root.get(), "a")), nullptr);
    EXPECT_EQ(asShape(child(root.get(), "b")), nullptr);  // its mesh was discarded
}

// 'ring' has no shapeId and is reached by ref='ring'. Each remaining curve breaks one rule: too
// few points, a point with no position, a coordinate beyond float range, and NaN.
TEST_F(I3DLoaderTest, CurvesBecomeCurveShapesAndMalformedOnesAreSkipped) {
    const std::string xml =
        "<i3D name='curves' version='1.6'><Materials><Material name='m' materialId='1'/></Materials><Shapes>"
        "<NurbsCurve name='path' shapeId='20' form='open'><cv c='0 0 0'/><cv c='10 0 0'/><cv c='10 0 10'/></NurbsCurve>"
        "<NurbsCurve name='ring'><cv c='1 0 0'/><cv c='0 0 1'/><cv c='-1 0 0'/><cv c='0 0 -1'/></NurbsCurve>"
        "<NurbsCurve name='single' shapeId='21'><cv c='1 2 3'/></NurbsCurve>"
        "<NurbsCurve name='unplaced' shapeId='22'><cv c='0 0 0'/><cv/><cv c='1 0 0'/></NurbsCurve>"
        "<NurbsCurve name='endless' shapeId='23'><cv c='0 0 0'/><cv c='1e39 0 0'/></NurbsCurve>"
        "<NurbsCurve name='notANumber' shapeId='24'><cv c='nan 0 0'/><cv c='1 0 0'/></NurbsCurve>"
        "</Shapes><Scene>"
        "<Shape name='p' shapeId='20' translation='1 2 3' materialIds='1'/><Shape name='r' ref='ring'/>"
        "<Shape name='s' shapeId='21'/><Shape name='u' shapeId='22'/><Shape name='e' shapeId='23'/>"
        "<Shape name='n' shapeId='24'/>"
        "</Scene></i3D>";
    auto root = load("curves.i3d", xml);
    ASSERT_NE(root, nullptr) << log;

    Shape* path = asShape(child(root.get(), "p"));
    ASSERT_NE(path, nullptr) << log;
    const SplineGeometry* open = splineGeometryOf(path);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->getSpline().isClosed());
    // The three cv elements of 'path' become its three control points.
    EXPECT_EQ(open->getSpline().getNumControlPoints(), 3);
    EXPECT_EQ(open->getSpline().getControlPoint(2), Vector3(10, 0, 10));
    EXPECT_EQ(open->getName(), "path");
    // Both subsets draw with the default material; the shape's own list is
    // not read for a curve.
    ASSERT_EQ(path->getMaterials().size(), 2u);
    // The default material has an empty name.
    EXPECT_EQ(testMaterial(path->getMaterials()[0])->desc.name, "");

    const SplineGeometry* ring = splineGeometryOf(child(root.get(), "r"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->getSpline().isClosed());  // closed unless the form says "open"
    EXPECT_EQ(ring->getSpline().getNumControlPoints(), 4);

    // Malformed curves make no shape: the elements naming them become
    // transform groups.
    for (const char* name : {"s", "u", "e", "n"}) {
        Node* n = child(root.get(), name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(asShape(n), nullptr) << name;
        EXPECT_NE(log.find(std::string("Warning: Shape ") + name + " not found."), std::string::npos) << name;
    }
    // One control point is below the minimum of two.
    EXPECT_NE(log.find("Warning: curve 'single' (21) has fewer than two control points"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: control point without position in curve 'unplaced' (22)"), std::string::npos) << log;
    // 1e39 exceeds the float range and is refused like the NaN below.
    EXPECT_NE(log.find("Error: curve 'endless' (23) has a control point out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: curve 'notANumber' (24) has a control point out of range"), std::string::npos) << log;
}

// The first face is a four-corner face in subset ci 1, the second a triangle in subset ci 0. The
// third face indexes vertex 7 of four. The shaderlist names m1, m2 and an unknown 'missing'.
TEST_F(I3DLoaderTest, FaceSetsBecomeWeldedTriangleMeshes) {
    const std::string xml =
        "<i3D version='1.6'><Materials><Material name='m1'/><Material name='m2'/></Materials><Shapes>"
        "<IndexedFaceSet name='quad'><Vertices><v c='0 0 0'/><v c='1 0 0'/><v c='1 1 0'/><v c='0 1 0'/></Vertices>"
        "<Faces shaderlist='m1, m2, missing'>"
        "<f vi='0 1 2 3' n='0 0 1 0 0 1 0 0 1 0 0 1' ci='1'/>"
        "<f vi='0 2 1' n='0 0 1 0 0 1 0 0 1' ci='0'/>"
        "<f vi='0 1 7' ci='0'/>"
        "</Faces></IndexedFaceSet></Shapes>"
        "<Scene><Shape name='q' ref='quad'/></Scene></i3D>";
    auto root = load("faces.i3d", xml);
    ASSERT_NE(root, nullptr) << log;
    // The unknown shader name is only warned about.
    EXPECT_NE(log.find("Warning: Shader missing not found.\n"), std::string::npos);
    Shape* q = asShape(child(root.get(), "q"));
    ASSERT_NE(q, nullptr);
    auto* geometry = dynamic_cast<IndexedTriangleSetGeometry*>(q->getGeometry());
    ASSERT_NE(geometry, nullptr);
    // One subset is made per distinct ci value used.
    EXPECT_EQ(geometry->getNumSubsets(), 2);  // ci 0 and ci 1
    // 'missing' adds no material, leaving m1 for ci 0 and m2 for ci 1.
    ASSERT_EQ(q->getMaterials().size(), 2u);
    EXPECT_EQ(testMaterial(q->getMaterials()[0])->desc.name, "m1");
    // Seven corners with equal normals weld into the four positions.
    EXPECT_EQ(geometry->getSourceData()->vertexCount, 4u);
}

TEST_F(I3DLoaderTest, OnCreateCallbacksRunWithTheNodeId) {
    // The script system is put into services before withScripts is built from them. The fixture's
    // loader, built earlier, is not used here.
    LuaScriptSystem scripts(false);
    services.scriptSystem = &scripts;
    I3DLoader withScripts(services);
    // created starts at 0 and is set to whatever id the callback receives.
    scripts.executeString("created = 0\nfunction onCreateDoor(id) created = id end");
    const std::string xml =
        "<i3D version='1.6'><Scene><TransformGroup name='door' nodeId='5'/></Scene>"
        "<UserAttributes><UserAttribute id='5'><Attribute name='onCreate' type='scriptCallback' "
        "value='onCreateDoor'/></UserAttribute></UserAttributes></i3D>";
    // Written directly rather than through load, because load uses the fixture's loader and not
    // withScripts.
    writeTextFile(dir.file("callback.i3d"), xml);
    std::unique_ptr<TransformGroup> root(withScripts.load("callback.i3d", true));
    ASSERT_NE(root, nullptr);
    lua_State* L = scripts.getLuaState();
    lua_getglobal(L, "created");
    // The callback must have been called with the door node's getId(), read back from the Lua
    // global.
    EXPECT_EQ(static_cast<int>(lua_tonumber(L, -1)), child(root.get(), "door")->getId());
    lua_pop(L, 1);
}

}  // namespace

namespace {

// A vertex count that does not match the vertices present (0, too small,
// not a number) must never let a triangle index a vertex that was not kept.
TEST_F(I3DLoaderTest, VertexCountsThatDisagreeWithTheDataNeverCrash) {
    // Declared counts of zero, too few, non-numeric, negative and empty, each against four
    // vertices actually present.
    for (const char* count : {"0", "2", "abc", "-5", ""}) {
        SCOPED_TRACE(count);
        const std::string xml =
            std::string("<i3D version='1.6'><Shapes><IndexedTriangleSet name='m' shapeId='1'><Vertices count='") +
            count +
            "' normal='true' uv0='true'><v p='0 0 0' n='0 1 0' t0='0 0'/><v p='1 0 0' n='0 1 0' t0='1 0'/>"
            "<v p='0 0 1' n='0 1 0' t0='0 1'/><v p='1 0 1' n='0 1 0' t0='1 1'/></Vertices>"
            "<Triangles count='2'><t vi='0 1 2'/><t vi='1 3 2'/></Triangles></IndexedTriangleSet></Shapes>"
            "<Scene><Shape name='s' shapeId='1'/></Scene></i3D>";
        // Each count gets its own file, including count_.i3d for the empty one.
        auto root = load(std::string("count_") + count + ".i3d", xml);
        ASSERT_NE(root, nullptr) << log;
        Shape* shape = asShape(child(root.get(), "s"));
        // The loader may refuse the mesh, leaving no shape or no geometry. Only meshes that did
        // load are checked.
        if (!shape || !shape->getGeometry()) continue;
        const TriangleSetData* data = shape->getGeometry()->getSourceData();
        ASSERT_NE(data, nullptr);
        // Every kept index must point below vertexCount, and the positions array must hold exactly
        // three floats per vertex.
        for (uint32_t index : data->indices) EXPECT_LT(index, data->vertexCount);
        EXPECT_EQ(data->positions.size(), data->vertexCount * 3u);
    }
}

}  // namespace

// The minimal scene of the format reference loads into what it says.
TEST_F(I3DLoaderTest, TheReferenceMinimalSceneLoads) {
    // TOLVEX_SOURCE_DIR gives the source tree holding the example scene. Its text is copied into
    // the temporary folder as minimal.i3d.
    auto root = load("minimal.i3d", readTextFile(std::string(TOLVEX_SOURCE_DIR) + "/docs/examples/first-game/scene.i3d"));
    ASSERT_NE(root, nullptr) << log;
    // The whole log must contain neither the word Error nor the word Warning.
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
    for (const char* name : {"floor", "box"}) {
        Shape* shape = asShape(child(root.get(), name));
        ASSERT_NE(shape, nullptr) << name;
        EXPECT_NE(shape->getGeometry(), nullptr) << name;
        EXPECT_EQ(shape->getMaterials().size(), 1u) << name;
    }
    LightSource* sun = asLightSource(child(root.get(), "sun"));
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->getParameters().type, LightParameters::DIRECTIONAL);
    EXPECT_TRUE(sun->getParameters().flags & LightParameters::FLAG_CAST_SHADOW_MAP);
    EXPECT_NE(asCamera(child(root.get(), "camera")), nullptr);
}

// Every attribute a handler reads has its line in the attribute table the
// format reference and the validator are made from.
TEST_F(I3DLoaderTest, ParticleSystemsAndPrecipitation) {
    const std::string xml = std::string(
        "<i3D name='fx' version='1.6'>"
        "<Materials><Material name='spark' materialId='1'/></Materials>"
        "<Shapes>") + kQuadMesh +
        "<Precipitation name='rain' shapeId='2' dropMaterialId='1' maxNumDrops='3000000' windVelocity='0.1 0 0'/>"
        "<Precipitation name='flat' shapeId='3' dropMaterialId='1' boundsHeight='0'/>"
        "<Precipitation name='slow' shapeId='4' dropMaterialId='1' dropMinVelocity='2' dropMaxVelocity='1'/>"
        "<Precipitation name='light' shapeId='5' dropMaterialId='1' dropMinMass='2' dropMaxMass='1'/>"
        "</Shapes>"
        "<Dynamics><ParticleSystem name='fountain' dynamicId='1' emitterShapeId='7' materialId='1' maxCount='50'>"
        "<Gravity force='0 -1 0'/><Gravity force='0 -2 1'/><Air velocity='1 0 0'/><Air velocity='1 0 0'/>"
        "</ParticleSystem>"
        "<ParticleSystem name='later' rate='-2'/></Dynamics>"
        "<Scene>"
        "<Dynamic name='a' dynamicId='1' translation='5 0 0'/><Dynamic name='b' dynamicId='1'/>"
        "<Dynamic name='c' ref='later' emitterShapeNodeId='20' materialIds='1'/>"
        "<Dynamic name='none' ref='later'/><Dynamic name='lost' dynamicId='9'/>"
        "<Shape name='emitter' shapeId='7' nodeId='20'/>"
        "<Shape name='rain' shapeId='2'/><Shape name='rain2' shapeId='2'/><Shape name='flat' shapeId='3'/>"
        "</Scene></i3D>";
    auto root = load("fx.i3d", xml);
    ASSERT_NE(root, nullptr) << log;

    // Each instance is a system of its own, emitting from its own hidden
    // copy of the emitter mesh, with the summed forces.
    Shape* a = asShape(child(root.get(), "a"));
    Shape* b = asShape(child(root.get(), "b"));
    ASSERT_TRUE(a && b);
    // Each Dynamic element becomes a Shape whose geometry is a ParticleSystem, and a and b each
    // get their own.
    ParticleSystem* sa = asParticleSystem(a->getGeometry());
    ParticleSystem* sb = asParticleSystem(b->getGeometry());
    ASSERT_TRUE(sa && sb);
    EXPECT_NE(sa, sb);
    // The emitter copy is the instance's only child and is flagged NOT_RENDERED.
    ASSERT_EQ(a->getNumChildren(), 1);
    EXPECT_EQ(sa->getEmitterShape(), a->getChildren()[0]);
    EXPECT_TRUE(sa->getEmitterShape()->getShapeFlags() & Shape::NOT_RENDERED);
    EXPECT_NE(sa->getEmitterShape(), sb->getEmitterShape());
    const ParticleSystemDesc d = sa->getDesc();
    EXPECT_EQ(d.gravity, Vector3(0, -3, 1));
    EXPECT_NEAR(d.air.x, 2.0f, 1e-5f);
    EXPECT_EQ(d.maxCount, 50u);
    EXPECT_EQ(d.emitterKind, ParticleSystemDesc::kEmitterMesh);
    EXPECT_EQ(a->getMaterials().size(), 1u);
    // One traversal listener is attached per particle-system shape.
    EXPECT_EQ(a->getTraversalListeners().size(), 1u);

    // The emitter named by node id is found after the whole file.
    Shape* c = asShape(child(root.get(), "c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(asParticleSystem(c->getGeometry())->getEmitterShape(), child(root.get(), "emitter"));
    EXPECT_EQ(c->getMaterials().size(), 1u);
    EXPECT_NE(log.find("Warning: ParticleSystem 'later': rate -2 is not a non-negative number; 0 is used\n"),
              std::string::npos) << log;
    // A dynamic with no emitter, or with an unknown id, makes no node.
    EXPECT_EQ(child(root.get(), "none"), nullptr);
    EXPECT_EQ(child(root.get(), "lost"), nullptr);
    EXPECT_NE(log.find("Warning: 'lost' dynamic with id 9 not found.\n"), std::string::npos) << log;

    // Precipitation: shapes sharing it, never culled; bad elements refused.
    Shape* r1 = asShape(child(root.get(), "rain"));
    Shape* r2 = asShape(child(root.get(), "rain2"));
    ASSERT_TRUE(r1 && r2);
    Precipitation* rain = asPrecipitation(r1->getGeometry());
    ASSERT_NE(rain, nullptr);
    // Both shapes naming shapeId 2 share one Precipitation object.
    EXPECT_EQ(r2->getGeometry(), rain);
    // The cull override is set, and one traversal listener is attached per precipitation shape.
    EXPECT_TRUE(r1->getCullOverride());
    EXPECT_EQ(r1->getTraversalListeners().size(), 1u);
    // The requested 3000000 drops is cut to the cap of 1000000, with a warning.
    EXPECT_EQ(rain->getDesc().maxNumDrops, 1000000u);
    EXPECT_NE(log.find("Warning: Precipitation 'rain': maxNumDrops 3000000 is above 1000000; 1000000 is used\n"),
              std::string::npos) << log;
    EXPECT_FLOAT_EQ(rain->getWindVelocity().x, 0.1f);
    EXPECT_NE(log.find("Error: Precipitation 'flat': boundsHeight must be a positive finite number; the element is "
                       "ignored\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: dropMinVelocity is bigger than dropMaxVelocity\n"), std::string::npos);
    EXPECT_NE(log.find("Error: dropMinMass is bigger than dropMaxMass\n"), std::string::npos);
    // Refused precipitation leaves no shape for the element that names it.
    EXPECT_FALSE(asShape(child(root.get(), "flat")));
}

TEST_F(I3DLoaderTest, EveryAttributeTheLoaderReadsIsDocumented) {
    // The observer is told the element kind and name of every attribute read. Names missing from
    // the i3d attribute table are stored as tag.name, and every read is counted.
    struct Recorder : I3DAttributes::IReadObserver {
        void attributeRead(int kind, const char* name) override {
            if (!i3d::findAttribute(static_cast<i3d::Kind>(kind), name))
                undocumented.insert(std::string(i3d::kindInfo(static_cast<i3d::Kind>(kind)).tag) + "." + name);
            ++reads;
        }
        std::set<std::string> undocumented;
        int reads = 0;
    } recorder;
    // The observer stays installed through both loads below and is removed before any assertion
    // can return early.
    I3DAttributes::setReadObserver(&recorder);
    // The terrain's elements are read by their own handler.
    struct NoTerrainServices : ITerrainServices {
        IRenderDevice* getRenderDevice() const override { return nullptr; }
        TerrainShaders* getTerrainShaders() override { return nullptr; }
        float getTerrainLodDistanceCoeff() const override { return 1.0f; }
        float getFoliageViewDistanceCoeff() const override { return 1.0f; }
        float getTerrainClockMs() const override { return 0.0f; }
        unsigned getRenderFrame() const override { return 0; }
        DebugLineList* getTerrainDebugLines() override { return nullptr; }
    } terrainServices;
    // Registers the terrain handler factory for all seven terrain-related element kinds, so that
    // their attributes are read and observed too.
    loader.setHandler({i3d::K_TERRAIN, i3d::K_LAYER, i3d::K_INFOLAYER, i3d::K_DETAILLAYER, i3d::K_FOLIAGELAYER,
                       i3d::K_FOLIAGEMULTILAYER, i3d::K_FOLIAGESUBLAYER},
                      [&terrainServices] { return makeTerrainElementHandler(terrainServices); });
    // One file that uses as many elements and attributes as possible, so that their reads reach
    // the observer.
    const std::string xml = std::string(
        "<i3D name='all' version='1.5'>"
        "<Files><File fileId='1' filename='a.png'/><File name='b' filename='b.png' relativePath='false'/></Files>"
        "<Materials><Material name='m' materialId='1' diffuseColor='1 1 1 1' ambientColor='1 1 1' "
        "emissiveColor='1 1 1' cosPower='3' specularColor='1 1 1' alphaBlending='true' emissiveCoeff='2' "
        "allowFog='false' allowVolumeFog='true' allowSubsequentPasses='false' customShader='b'>"
        "<Texture fileId='1'/><Normalmap name='b' bumpDepth='2'/><Envmap/><Glossmap fileId='1'/>"
        "<Emissivemap fileId='1' wrap='false'/><Reflectionmap type='cube' resolution='64' refractiveIndex='1' "
        "bumpScale='1' objectMask='3'/><Refractionmap coeff='1' bumpScale='1'/>"
        "<DepthBlendmap resolution='8' blendDistances='1 2 3'/><Custommap name='c' texture='b' wrap='false'/>"
        "<CustomParameter name='p' value='1 2 3 4'/></Material>"
        "<Material name='byName'/></Materials>"
        "<Shapes>") + kQuadMesh +
        "<IndexedTriangleSet name='skinned' shapeId='8'><Vertices count='3' normal='true' uv0='true' uv1='true' "
        "uv2='true' uv3='true' color='true' blendweights='true' tangent='true'>"
        "<v p='0 0 0' n='0 0 1' t0='0 0' t1='0 0' t2='0 0' t3='0 0' c='1 1 1' bw='1 0 0 0' bi='0 0 0 0'/>"
        "<v p='1 0 0'/><v p='0 1 0'/></Vertices><Triangles count='1'><t vi='0 1 2'/></Triangles></IndexedTriangleSet>"
        "<IndexedFaceSet name='faces'><Vertices><v c='0 0 0'/><v c='1 0 0'/><v c='0 1 0'/></Vertices>"
        "<Faces shaderlist='byName'><f vi='0 1 2' t0='0 0 1 0 0 1' t1='0 0 1 0 0 1' c='1 1 1 1 1 1 1 1 1' "
        "n='0 0 1 0 0 1 0 0 1' ci='0'/></Faces><SkinWeights><cv w='1 0 0 0' bi='0 0 0 0'/></SkinWeights>"
        "</IndexedFaceSet>"
        "<NurbsCurve name='curve' shapeId='30' form='open'><cv c='0 0 0'/><cv c='1 0 0'/></NurbsCurve>"
        "<NavigationMesh name='nav' shapeId='50' normal='0 1 0' uaxis='1 0 0' vaxis='0 0 1' cubeSize='1' "
        "vertices='3' nodes='1' edges='3'><Vertices><v p='0 0 0'/><v p='1 0 0'/><v p='0 0 1'/></Vertices>"
        "<Nodes><Node h='0' vi='0 1 2' ci='-1 -1 -1'/></Nodes></NavigationMesh>"
        "<EncryptedNavigationMesh name='secret' shapeId='51' embedded='00'/>"
        "<Precipitation name='rain' shapeId='40' dropMaterialId='1' maxNumDrops='10' boundsWidth='8' "
        "boundsHeight='4' dropWidth='0.1' dropHeight='0.5' dropAtlasSize='2' dropMinVelocity='0.01' "
        "dropMaxVelocity='0.02' dropMinMass='0.1' dropMaxMass='0.2' splashMaterial='byName' generateSplashes='true' "
        "splashWidth='1' splashHeight='1' splashAtlasSize='2' windVelocity='0 0 0.01' rotateWithCameraVelocity='true' "
        "useVelocityAlignedBillboards='false'/>"
        "<Precipitation name='snow' dropMaterial='byName' splashMaterialId='1'/></Shapes>"
        "<Dynamics><ParticleSystem name='smoke' dynamicId='3' rate='0.2' lifespanInfinite='false' speed='0.01' "
        "speedRandom='0.1' tangentSpeed='0.2' normalSpeed='1' lifespan='500' maxCount='20' spriteScaleX='1' "
        "spriteScaleY='1' depthSort='true' buildTangents='true' blendFactor='0.5' blendInFactor='0.1' "
        "blendOutFactor='0.9' spriteScaleXGain='0.01' spriteScaleYGain='0.01' emitterShapeVelocityScale='0.5' "
        "emitterShapeId='7' materialId='1'><Gravity force='0 -1 0'/><Air velocity='1 0 0'/></ParticleSystem>"
        "<ParticleSystem name='byNames' emitterShape='quad' material='byName'/></Dynamics>"
        "<Scene>"
        "<TransformGroup name='g' translation='1 2 3' rotation='0 90 0' scale='1 1 1' visibility='false' oc='true' "
        "userAttrId='5' clipDistance='10' objectMask='0x1' nodeId='10' joint='true' static='true' dynamic='true' "
        "kinematic='true' compoundChild='true'>"
        "<Shape name='s' shapeId='7' castsShadows='true' receiveShadows='true' nonRenderable='false' "
        "buildNavMesh='true' skinBindNodeIds='10' materialIds='1' refId='11'/>"
        "<Shape name='s2' ref='skinned' skinBindNodes='g' materials='byName'/>"
        "<TransformGroup name='lod' lodDistance='0 10'/>"
        "</TransformGroup>"
        "<Camera name='c' fov='60' nearClip='1' farClip='100'/>"
        "<Light name='l' type='spot' diffuseColor='1 1 1' specularColor='1 1 1' emitDiffuse='true' "
        "emitSpecular='true' castShadowMap='true' depthMapBias='1' depthMapSlopeScaleBias='1' "
        "depthMapSlopeClamp='1' depthMapResolution='256' shadowPerspective='true' shadowPerspectiveParameter='1' "
        "shadowFarDistance='1' shadowTextureOffset='1' shadowExtrusionDistance='1' range='5' decayRate='1' "
        "coneAngle='30' dropOff='2'/>"
        "<Dynamic name='d' dynamicId='3' castsShadows='true' receiveShadows='false'/>"
        "<Dynamic name='d2' ref='byNames' emitterShapeNodeId='10' materialIds='1'/><Shape name='r' shapeId='40'/>"
        "<AudioSource name='a'/>"
        "<TerrainTransformGroup name='t' heightMap='b' globalLayerMapId='1' globalLayerWeight='0.2' patchSize='17' "
        "maxLODDistance='100' heightScale='100' unitsPerPixel='1' lodBlendStart='1' lodBlendEnd='2' "
        "lodTextureSize='64' dynamicLodTexture='true'><Layers>"
        "<Layer name='l' detailMap='b' weightMapId='1' unitSize='2' plane='xy' distanceColor='1 0 0'/>"
        "<InfoLayer name='i' fileId='1'/>"
        "<DetailLayer name='dl' densityMap='b' material='byName' numDensityMapChannels='2' "
        "densityMapChannelOffset='0' densityMapTypeIndex='-1' densityMapShaderName='m' cellSize='8' viewDistance='9' "
        "terrainOffset='0.1' objectMask='3' distanceColors='1 0 0'/>"
        "<DetailLayer name='dl2' densityMapId='1' materialId='1'/>"
        "<FoliageLayer name='f' densityMap='b' materialId='1' separateAvailabilityChannel='false' atlasSize='2' "
        "plantThreshold='0.4' numBlocksPerUnit='1' width='1' height='1' heightVariance='0.1' "
        "horizontalPositionVariance='0.2' growthNumStates='3' growthStateTime='1000' cellSize='8'/>"
        "<FoliageMultiLayer densityMapId='1' numChannels='4' numTypeIndexChannels='1' useVertexBufferPool='true'>"
        "<FoliageSubLayer name='fs' materialId='1' densityMapChannelOffset='1' numDensityMapChannels='3' "
        "densityMapTypeIndex='1'/></FoliageMultiLayer></Layers>"
        "</TerrainTransformGroup><NavigationMesh name='n' shapeId='50'/>"
        "</Scene>"
        "<Animation><CharacterSets><CharacterSet name='cs'><Clip name='c' duration='10'>"
        "<Keyframes nodeId='10'><Keyframe time='0' translation='0 0 0' rotation='0 0 0' scale='1 1 1' "
        "visibility='true' iptin='linear' iptout='linear' iprin='linear' iprout='linear' ipsin='linear' "
        "ipsout='linear'/></Keyframes><Keyframes node='lod'><Keyframe time='0' translation='0 0 0'/></Keyframes>"
        "</Clip></CharacterSet></CharacterSets><AnimationSets><AnimationSet name='as'/></AnimationSets></Animation>"
        "<UserAttributes><UserAttribute nodeId='10'><Attribute name='x' type='float' value='1'/></UserAttribute>"
        "<UserAttribute id='5'/><UserAttribute name='g'/></UserAttributes>"
        "</i3D>";
    // The example scene is loaded as well, so its attribute reads are also checked against the
    // table.
    auto root = load("all.i3d", xml);
    auto minimal = load("minimal.i3d", readTextFile(std::string(TOLVEX_SOURCE_DIR) + "/docs/examples/first-game/scene.i3d"));
    I3DAttributes::setReadObserver(nullptr);
    ASSERT_NE(root, nullptr) << log;
    // Over 150 attribute reads were seen across the two files.
    EXPECT_GT(recorder.reads, 150);
    // The streamed message is built only when the check fails, so begin() is dereferenced only on
    // a non-empty set.
    EXPECT_TRUE(recorder.undocumented.empty()) << *recorder.undocumented.begin();
    // Every kind from K_I3D up to K_COUNT must have a non-empty summary in its element
    // documentation.
    for (int kind = i3d::K_I3D; kind < i3d::K_COUNT; ++kind)
        EXPECT_NE(*i3d::elementDoc(static_cast<i3d::Kind>(kind)).summary, '\0')
            << i3d::kindInfo(static_cast<i3d::Kind>(kind)).tag << " has no description";
}
