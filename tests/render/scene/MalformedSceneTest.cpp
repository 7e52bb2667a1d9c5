// Malformed scene files load what they can through the engine's material
// factory, log the loader's messages and never crash; what loaded is then
// drawn a frame (run under AddressSanitizer).

#include "RendererTestSupport.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialCache.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/TransformGroup.h"
#include "render/shader/ShaderTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One triangle (shape id 1, indices 0 2 1) with normals and uv0. Several cases splice it in so
// that a Shape with shapeId 1 finds real geometry; the case's own defect then lies elsewhere.
const char* kMesh =
    "<Shapes><IndexedTriangleSet name=\"tri\" shapeId=\"1\">"
    "<Vertices count=\"3\" normal=\"true\" uv0=\"true\">"
    "<v p=\"0 0 0\" n=\"0 1 0\" t0=\"0 0\"/><v p=\"1 0 0\" n=\"0 1 0\" t0=\"1 0\"/>"
    "<v p=\"0 0 1\" n=\"0 1 0\" t0=\"0 1\"/></Vertices>"
    "<Triangles count=\"1\"><t vi=\"0 2 1\"/></Triangles>"
    "<Subsets count=\"1\"><Subset firstVertex=\"0\" numVertices=\"3\" firstIndex=\"0\" numIndices=\"3\"/></Subsets>"
    "</IndexedTriangleSet></Shapes>";

// Wraps a body in an XML declaration and an i3D root of version 1.6. That version is one the
// loader's version message accepts, so these cases get past the version check and reach their own
// defect.
std::string scene(const std::string& body) { return "<?xml version=\"1.0\"?>\n<i3D name=\"m\" version=\"1.6\">" + body + "</i3D>"; }

// One corpus entry. The name labels the SCOPED_TRACE so a failure shows which case failed.
struct Case {
    const char* name;
    std::string xml;
    const char* expectedLog;  // a text the log must contain ("" none)
    // Whether load must return a non-null root. Only the parse-error and wrong-version cases
    // expect false.
    bool loads;
};

// Builds 11 CustomParameter elements, p0 to p10, each with a four-component value. That is one
// more than the maximum of 10 that the expected log message names.
std::string manyParameters() {
    std::string p;
    for (int i = 0; i < 11; ++i) p += "<CustomParameter name=\"p" + std::to_string(i) + "\" value=\"1 2 3 4\"/>";
    return p;
}

std::vector<Case> corpus() {
    // File id 1 names a texture that is never written into the temp directory. The normal map
    // points at fileId 99, which no File declares. The case expects no particular message, only a
    // non-null root.
    const std::string materials =
        "<Files><File fileId=\"1\" filename=\"missing/texture.png\"/></Files>"
        "<Materials><Material name=\"m\" materialId=\"1\" diffuseColor=\"1 0 0 1\"><Texture fileId=\"1\"/>"
        "<Normalmap fileId=\"99\"/></Material></Materials>";
    // The first four cases must fail to load: three through the XML parser and one through the
    // version check. Every other case must still yield a root, whether or not a message is
    // checked.
    return {
        {"truncated", "<?xml version=\"1.0\"?>\n<i3D name=\"t\" version=\"1.6\"><Scene><TransformGroup name=\"a\"",
         "Parse error at line", false},
        {"empty", "", "Parse error at line", false},
        {"garbage", std::string("\x01\x02\xff\xfe<<>>&&", 10), "Parse error at line", false},
        {"wrong version", "<i3D name=\"v\" version=\"1.4\"><Scene><TransformGroup name=\"a\"/></Scene></i3D>",
         "Incorrect i3d version. Version 1.5 or 1.6 required.\n", false},
        {"missing shape", scene("<Scene><Shape name=\"s\" shapeId=\"42\"/></Scene>"),
         "Warning: Shape s not found. Replaced with transform group.\n", true},
        {"missing material", scene(std::string(kMesh) + "<Scene><Shape name=\"s\" shapeId=\"1\" materialIds=\"7\"/></Scene>"),
         "Warning: Material id 7 not found.\n", true},
        {"missing textures", scene(materials + kMesh + "<Scene><Shape name=\"s\" shapeId=\"1\" materialIds=\"1\"/></Scene>"),
         "", true},
        {"bad indices",
         scene("<Materials><Material name=\"m\" materialId=\"1\" diffuseColor=\"1 1 1 1\"/></Materials>"
               "<Shapes><IndexedTriangleSet name=\"bad\" shapeId=\"1\"><Vertices count=\"3\">"
               "<v p=\"0 0 0\"/><v p=\"1 0 0\"/><v p=\"0 0 1\"/></Vertices>"
               "<Triangles count=\"2\"><t vi=\"0 2 99\"/><t vi=\"-1 0 1\"/></Triangles>"
               "<Subsets count=\"2\"><Subset firstVertex=\"0\" numVertices=\"300\" firstIndex=\"3\" numIndices=\"9000\"/>"
               "<Subset firstVertex=\"5\" numVertices=\"3\" firstIndex=\"0\" numIndices=\"3\"/></Subsets>"
               "</IndexedTriangleSet></Shapes><Scene><Shape name=\"s\" shapeId=\"1\" materialIds=\"1,1,1\"/></Scene>"),
         "", true},
        {"huge counts",
         scene("<Shapes><IndexedTriangleSet name=\"huge\" shapeId=\"1\"><Vertices count=\"2000000000\" normal=\"true\">"
               "<v p=\"0 0 0\" n=\"0 1 0\"/></Vertices><Triangles count=\"2000000000\"><t vi=\"0 0 0\"/></Triangles>"
               "<Subsets count=\"2000000000\"/></IndexedTriangleSet></Shapes>"
               "<Scene><Shape name=\"s\" shapeId=\"1\"/></Scene>"),
         "", true},
        {"negative counts",
         scene("<Shapes><IndexedTriangleSet name=\"neg\" shapeId=\"1\"><Vertices count=\"-5\"><v p=\"0 0 0\"/></Vertices>"
               "<Triangles count=\"-1\"><t vi=\"0 0 0\"/></Triangles></IndexedTriangleSet></Shapes>"
               "<Scene><Shape name=\"s\" shapeId=\"1\"/></Scene>"),
         "", true},
        {"missing counts",
         scene("<Shapes><IndexedTriangleSet name=\"nc\" shapeId=\"3\"><Vertices><v p=\"0 0 0\"/></Vertices>"
               "</IndexedTriangleSet></Shapes><Scene/>"),
         "Error: missing vertices count attribute in triangle set 'nc' (3).\n", true},
        {"too many custom parameters",
         scene("<Materials><Material name=\"c\">" + manyParameters() + "</Material></Materials><Scene/>"),
         "Error: too many custom parameters! Maximal 10allowed.\n", true},
        {"lights and cameras with junk values",
         scene("<Scene><Light name=\"l\" type=\"spot\" range=\"-3\" coneAngle=\"1e30\" dropOff=\"nan\"/>"
               "<Light name=\"d\" type=\"directional\" castShadowMap=\"true\" depthMapResolution=\"-100000\"/>"
               "<Camera name=\"c\" fov=\"0\" nearClip=\"0\" farClip=\"0\"/></Scene>"),
         "", true},
        // Drawn with shadows on: no map size, bias or volume here may drive
        // an allocation, a division by zero or a NaN matrix.
        {"extreme shadow attributes",
         scene("<Materials><Material name=\"m\" materialId=\"1\" diffuseColor=\"1 1 1 1\"/></Materials>" +
               std::string(kMesh) +
               "<Scene><Shape name=\"s\" shapeId=\"1\" materialIds=\"1\" castsShadows=\"true\" receiveShadows=\"true\"/>"
               "<Light name=\"a\" type=\"directional\" castShadowMap=\"true\" depthMapResolution=\"0\" "
               "shadowFarDistance=\"0\"/>"
               "<Light name=\"b\" type=\"directional\" castShadowMap=\"true\" depthMapResolution=\"-1\" "
               "depthMapBias=\"nan\" depthMapSlopeScaleBias=\"inf\"/>"
               "<Light name=\"c\" type=\"spot\" castShadowMap=\"true\" depthMapResolution=\"1000000000\" "
               "coneAngle=\"0\" range=\"0\"/>"
               "<Light name=\"d\" type=\"spot\" castShadowMap=\"true\" coneAngle=\"360\" range=\"-5\" "
               "shadowExtrusionDistance=\"-1\"/>"
               "<Light name=\"e\" type=\"point\" castShadowMap=\"true\" range=\"nan\" shadowPerspective=\"true\" "
               "shadowPerspectiveParameter=\"nan\"/>"
               "<Light name=\"f\" type=\"directional\" castShadowMap=\"true\" rotation=\"90 0 0\" "
               "shadowFarDistance=\"1e30\" shadowTextureOffset=\"1e30\" depthMapSlopeClamp=\"-1\"/>"
               "<Light name=\"g\" type=\"point\" castShadowMap=\"true\" range=\"0\"/>"
               "<Light name=\"h\" type=\"point\" castShadowMap=\"true\" range=\"1e38\" "
               "depthMapResolution=\"1000000000\" depthMapBias=\"nan\"/></Scene>"),
         "", true},
    };
}

// Members are built in declaration order. The material cache and the renderer need the device, and
// the loader needs the device and the cache. They are destroyed in reverse, so the SceneRoot goes
// first and the TempDir last.
class MalformedSceneTest : public ::testing::Test {
protected:
    // Only the temp-directory loader is left registered, so relative names such as "scene0.i3d"
    // resolve to files this test wrote. Shadow quality is set here so that the shadow-casting
    // lights in the corpus are drawn with shadows on.
    void SetUp() override {
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10));
        device.init(false);
        scene.camera->setTranslation(Vector3(0, 1, 5));
        renderer.setShadowQuality(2);
    }
    // The FileSystem is a singleton, so the loader added in SetUp would outlive this fixture's
    // temp directory unless it is cleared here.
    void TearDown() override { FileSystem::instance().clearFileLoaders(); }
    TempDir dir;
    RecordingRenderDevice device;
    FakeShaderSource shaders;
    MaterialCache materials{&device, nullptr};
    SceneRenderer renderer{&device, &shaders};
    I3DLoader loader{SceneLoadServices{&device, &materials, nullptr}};
    // Its constructor installs a root and camera in the render context, which the renderer draws
    // from.
    SceneRoot scene;
};

// Each case runs in one loop with its own trace label and log capture, so a case's expected
// message is searched for only among that case's output.
TEST_F(MalformedSceneTest, CorpusLoadsWithoutCrashingAndLogsTheMessages) {
    int index = 0;
    for (const Case& c : corpus()) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        // A new index per case gives each case its own file (scene0.i3d, scene1.i3d, …), so no
        // case can read an earlier case's XML.
        const std::string file = "scene" + std::to_string(index++) + ".i3d";
        writeTextFile(dir.file(file), c.xml);
        TransformGroup* root = loader.load(file, false);
        // The captured log is printed on a mismatch, showing why a case did or did not load.
        EXPECT_EQ(root != nullptr, c.loads) << log.text();
        // An empty expectedLog ("") has a zero first character and skips the check. Any other text
        // must appear somewhere in the log.
        if (*c.expectedLog) {
            EXPECT_NE(log.text().find(c.expectedLog), std::string::npos) << log.text();
        }
        // Only a loaded tree is drawn: one 64×64 frame with aspect 1. The tree is then deleted
        // before the next case runs.
        if (root) {
            scene.root->addChild(root);
            renderer.render(64, 64, 1.0f);
            delete root;
        }
    }
}

}  // namespace
