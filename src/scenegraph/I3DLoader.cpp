#include "scenegraph/I3DLoader.h"

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/io/PathUtil.h"
#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "base/util/RefCounted.h"
#include "base/util/StringUtil.h"
#include "platform/Platform.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DAttributes.h"
#include "scenegraph/IndexedFaceSetBuilder.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"
#include "script/IScriptSystem.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

IRenderDevice* g_renderDevice = nullptr;
SceneMaterialFactory g_materialFactory = nullptr;

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// Counts read from a file only ever reserve this much ahead; the data
// itself decides how much is kept.
constexpr size_t kMaxReserve = 1u << 16;

enum Kind : int {
    K_EMPTY, K_DOCUMENT, K_I3D, K_FILES, K_FILE, K_MATERIALS, K_MATERIAL, K_TEXTURE, K_NORMALMAP, K_ENVMAP,
    K_GLOSSMAP, K_EMISSIVEMAP, K_REFLECTIONMAP, K_REFRACTIONMAP, K_DEPTHBLENDMAP, K_CUSTOMMAP, K_CUSTOMPARAMETER,
    K_SHAPES, K_NURBSCURVE, K_CURVE_CV, K_IFS, K_IFS_VERTICES, K_IFS_V, K_FACES, K_F, K_SKINWEIGHTS, K_SKIN_CV,
    K_ITS, K_ITS_VERTICES, K_ITS_V, K_TRIANGLES, K_T, K_SUBSETS, K_SUBSET, K_PRECIPITATION, K_NAVMESH_DEF,
    K_NAV_VERTICES, K_NAV_V, K_NAV_NODES, K_NAV_NODE, K_ENCRYPTED_NAVMESH, K_DYNAMICS, K_PARTICLESYSTEM, K_GRAVITY,
    K_AIR, K_SCENE, K_TRANSFORMGROUP, K_SHAPE, K_CAMERA, K_LIGHT, K_DYNAMIC, K_AUDIOSOURCE, K_TERRAIN, K_NAVMESH_NODE,
    K_LAYERS, K_LAYER, K_FOLIAGELAYER, K_FOLIAGEMULTILAYER, K_FOLIAGESUBLAYER, K_DETAILLAYER, K_INFOLAYER,
    K_ANIMATION, K_CHARACTERSETS, K_ANIMATIONSETS, K_CHARACTERSET, K_ANIMATIONSET, K_CLIP, K_KEYFRAMES, K_KEYFRAME,
    K_USERATTRIBUTES, K_USERATTRIBUTE, K_ATTRIBUTE, K_COUNT
};

struct KindInfo {
    const char* tag;
    std::vector<Kind> children;
};

#define NODE_CHILDREN K_TRANSFORMGROUP, K_SHAPE, K_CAMERA, K_LIGHT, K_DYNAMIC, K_AUDIOSOURCE, K_TERRAIN, K_NAVMESH_NODE

// The element grammar: each kind's tag and the kinds allowed inside it.
const KindInfo& kindInfo(Kind kind) {
    static const std::vector<KindInfo> table = [] {
        std::vector<KindInfo> t(K_COUNT);
        t[K_EMPTY] = {"", {}};
        t[K_DOCUMENT] = {"", {K_I3D}};
        t[K_I3D] = {"i3D", {K_FILES, K_MATERIALS, K_SHAPES, K_DYNAMICS, K_SCENE, K_ANIMATION, K_USERATTRIBUTES}};
        t[K_FILES] = {"Files", {K_FILE}};
        t[K_FILE] = {"File", {}};
        t[K_MATERIALS] = {"Materials", {K_MATERIAL}};
        t[K_MATERIAL] = {"Material", {K_TEXTURE, K_NORMALMAP, K_ENVMAP, K_GLOSSMAP, K_EMISSIVEMAP, K_REFLECTIONMAP,
                                      K_REFRACTIONMAP, K_DEPTHBLENDMAP, K_CUSTOMMAP, K_CUSTOMPARAMETER}};
        t[K_TEXTURE] = {"Texture", {}};
        t[K_NORMALMAP] = {"Normalmap", {}};
        t[K_ENVMAP] = {"Envmap", {}};
        t[K_GLOSSMAP] = {"Glossmap", {}};
        t[K_EMISSIVEMAP] = {"Emissivemap", {}};
        t[K_REFLECTIONMAP] = {"Reflectionmap", {}};
        t[K_REFRACTIONMAP] = {"Refractionmap", {}};
        t[K_DEPTHBLENDMAP] = {"DepthBlendmap", {}};
        t[K_CUSTOMMAP] = {"Custommap", {}};
        t[K_CUSTOMPARAMETER] = {"CustomParameter", {}};
        t[K_SHAPES] = {"Shapes", {K_NURBSCURVE, K_IFS, K_ITS, K_PRECIPITATION, K_NAVMESH_DEF, K_ENCRYPTED_NAVMESH}};
        t[K_NURBSCURVE] = {"NurbsCurve", {K_CURVE_CV}};
        t[K_CURVE_CV] = {"cv", {}};
        t[K_IFS] = {"IndexedFaceSet", {K_IFS_VERTICES, K_FACES, K_SKINWEIGHTS}};
        t[K_IFS_VERTICES] = {"Vertices", {K_IFS_V}};
        t[K_IFS_V] = {"v", {}};
        t[K_FACES] = {"Faces", {K_F}};
        t[K_F] = {"f", {}};
        t[K_SKINWEIGHTS] = {"SkinWeights", {K_SKIN_CV}};
        t[K_SKIN_CV] = {"cv", {}};
        t[K_ITS] = {"IndexedTriangleSet", {K_ITS_VERTICES, K_TRIANGLES, K_SUBSETS}};
        t[K_ITS_VERTICES] = {"Vertices", {K_ITS_V}};
        t[K_ITS_V] = {"v", {}};
        t[K_TRIANGLES] = {"Triangles", {K_T}};
        t[K_T] = {"t", {}};
        t[K_SUBSETS] = {"Subsets", {K_SUBSET}};
        t[K_SUBSET] = {"Subset", {}};
        t[K_PRECIPITATION] = {"Precipitation", {}};
        t[K_NAVMESH_DEF] = {"NavigationMesh", {K_NAV_VERTICES, K_NAV_NODES}};
        t[K_NAV_VERTICES] = {"Vertices", {K_NAV_V}};
        t[K_NAV_V] = {"v", {}};
        t[K_NAV_NODES] = {"Nodes", {K_NAV_NODE}};
        t[K_NAV_NODE] = {"Node", {}};
        t[K_ENCRYPTED_NAVMESH] = {"EncryptedNavigationMesh", {}};
        t[K_DYNAMICS] = {"Dynamics", {K_PARTICLESYSTEM}};
        t[K_PARTICLESYSTEM] = {"ParticleSystem", {K_GRAVITY, K_AIR}};
        t[K_GRAVITY] = {"Gravity", {}};
        t[K_AIR] = {"Air", {}};
        t[K_SCENE] = {"Scene", {NODE_CHILDREN}};
        t[K_TRANSFORMGROUP] = {"TransformGroup", {NODE_CHILDREN}};
        t[K_SHAPE] = {"Shape", {NODE_CHILDREN}};
        t[K_CAMERA] = {"Camera", {NODE_CHILDREN}};
        t[K_LIGHT] = {"Light", {NODE_CHILDREN}};
        t[K_DYNAMIC] = {"Dynamic", {NODE_CHILDREN}};
        t[K_AUDIOSOURCE] = {"AudioSource", {NODE_CHILDREN}};
        t[K_TERRAIN] = {"TerrainTransformGroup", {K_LAYERS}};
        t[K_NAVMESH_NODE] = {"NavigationMesh", {NODE_CHILDREN}};
        t[K_LAYERS] = {"Layers", {K_LAYER, K_FOLIAGELAYER, K_FOLIAGEMULTILAYER, K_DETAILLAYER, K_INFOLAYER}};
        t[K_LAYER] = {"Layer", {}};
        t[K_FOLIAGELAYER] = {"FoliageLayer", {}};
        t[K_FOLIAGEMULTILAYER] = {"FoliageMultiLayer", {K_FOLIAGESUBLAYER}};
        t[K_FOLIAGESUBLAYER] = {"FoliageSubLayer", {}};
        t[K_DETAILLAYER] = {"DetailLayer", {}};
        t[K_INFOLAYER] = {"InfoLayer", {}};
        t[K_ANIMATION] = {"Animation", {K_CHARACTERSETS, K_ANIMATIONSETS}};
        t[K_CHARACTERSETS] = {"CharacterSets", {K_CHARACTERSET}};
        t[K_ANIMATIONSETS] = {"AnimationSets", {K_ANIMATIONSET}};
        t[K_CHARACTERSET] = {"CharacterSet", {K_CLIP}};
        t[K_ANIMATIONSET] = {"AnimationSet", {K_CLIP}};
        t[K_CLIP] = {"Clip", {K_KEYFRAMES}};
        t[K_KEYFRAMES] = {"Keyframes", {K_KEYFRAME}};
        t[K_KEYFRAME] = {"Keyframe", {}};
        t[K_USERATTRIBUTES] = {"UserAttributes", {K_USERATTRIBUTE}};
        t[K_USERATTRIBUTE] = {"UserAttribute", {K_ATTRIBUTE}};
        t[K_ATTRIBUTE] = {"Attribute", {}};
        return t;
    }();
    return table[kind];
}

bool isNodeKind(Kind kind) {
    switch (kind) {
        case K_TRANSFORMGROUP: case K_SHAPE: case K_CAMERA: case K_LIGHT: case K_DYNAMIC: case K_AUDIOSOURCE:
        case K_TERRAIN: case K_NAVMESH_NODE: return true;
        default: return false;
    }
}

// Releases one reference on destruction.
struct ReleaseOne {
    void operator()(RefCounted* r) const {
        if (r) r->release();
    }
};

// One load: the element stack, the id spaces, the pending work.
class LoadContext {
public:
    LoadContext(const std::string& path, bool addPhysics)
        : m_path(path), m_sceneDirectory(pathutil::getDirectory(path)), m_addPhysics(addPhysics) {}
    ~LoadContext();

    bool parse(File& file);
    TransformGroup* finish();
    std::vector<std::pair<int, std::string>> takeCallbacks() { return std::move(m_pendingCallbacks); }

    void startElement(const char* tag, const char** attributes);
    void endElement();
    XML_Parser parser = nullptr;

private:
    void start(Kind kind, const I3DAttributes& a);
    void end(Kind kind);

    // Files, materials and shapes.
    std::string resolveFile(const I3DAttributes& a, const char* idAttribute, const char* nameAttribute) const;
    void startFile(const I3DAttributes& a);
    void startMaterial(const I3DAttributes& a);
    void startMaterialMap(Kind kind, const I3DAttributes& a);
    void endMaterial();
    RefCounted* findMaterialById(int id) const;
    RefCounted* findMaterialByName(const std::string& name) const;
    void startTriangleSet(const I3DAttributes& a);
    void endTriangleSet();
    void discardTriangleSet(const char* message) { discardTriangleSet(*m_triangleSet, message); }
    struct TriangleSetState;
    void discardTriangleSet(TriangleSetState& s, const char* message);
    void registerPrototype(Shape* shape, int shapeId, const std::string& name);

    // Scene nodes.
    Node* currentParent() const { return m_parentStack.empty() ? m_root : m_parentStack.back(); }
    Node* createNode(Kind kind, const I3DAttributes& a);
    void applyCommonAttributes(Kind kind, Node* node, const I3DAttributes& a);
    void applyShapeAttributes(Shape* shape, const I3DAttributes& a);
    void noteSkipped(const char* what, const std::string& name, const char* reason);
    void bindPendingSkins();

    // User attributes.
    void startUserAttribute(const I3DAttributes& a);
    void startAttribute(const I3DAttributes& a);

    std::string m_path;
    std::string m_sceneDirectory;
    bool m_addPhysics;
    bool m_abort = false;
    bool m_error = false;
    int m_abortDepth = 0;
    std::vector<Kind> m_stack{K_DOCUMENT};
    std::string m_sceneName;
    TransformGroup* m_root = nullptr;
    std::vector<Node*> m_parentStack;  // per open node element: its node, or the parent when none was made

    std::unordered_map<int, std::string> m_filesById;
    std::unordered_map<std::string, std::string> m_filesByName;
    std::unordered_map<int, RefCounted*> m_materialsById;
    std::unordered_map<std::string, RefCounted*> m_materialsByName;
    std::unordered_map<int, Shape*> m_shapesById;
    std::unordered_map<std::string, Shape*> m_shapesByName;
    std::unordered_map<int, Node*> m_nodesById;
    std::unordered_map<int, Node*> m_nodesByUserAttrId;
    std::unordered_map<std::string, Node*> m_nodesByName;  // the first node of each name

    struct PendingSkin {
        Shape* shape;
        std::vector<int> ids;
        std::vector<std::string> names;
        bool byIds;
    };
    std::vector<PendingSkin> m_pendingSkins;
    std::vector<std::pair<int, std::string>> m_pendingCallbacks;  // node id, function

    // The element being read.
    std::unique_ptr<SceneMaterialDesc> m_material;
    int m_materialId = 0;
    struct TriangleSetState {
        std::string name;
        int shapeId = 0;
        TriangleSetData data;
        uint32_t declaredVertices = 0;
        uint32_t declaredTriangles = 0;
        uint32_t declaredSubsets = 0;
        bool hasVertices = false;
        bool hasTriangles = false;
        bool discarded = false;
    };
    std::unique_ptr<TriangleSetState> m_triangleSet;
    std::unique_ptr<IndexedFaceSetBuilder> m_faceSet;
    Node* m_userAttributeTarget = nullptr;
    std::set<std::string> m_notedSkips;
};

LoadContext::~LoadContext() {
    // Prototypes and one reference of each registered material go; the
    // shapes that use them keep their own.
    for (auto& entry : m_shapesById) delete entry.second;
    for (auto& entry : m_shapesByName) delete entry.second;
    for (auto& entry : m_materialsById) entry.second->release();
    for (auto& entry : m_materialsByName) entry.second->release();
    // A failed load destroys what it built.
    delete m_root;
}

void LoadContext::noteSkipped(const char* what, const std::string& name, const char* reason) {
    const std::string key = std::string(what) + reason;
    if (!m_notedSkips.insert(key).second) return;
    logger() << "Warning: " << m_path << ": " << what << (name.empty() ? "" : " '" + name + "'") << " skipped, "
             << reason << "\n";
}

// ---- element dispatch ------------------------------------------------------

void LoadContext::startElement(const char* tag, const char** attributes) {
    if (m_abort) {
        ++m_abortDepth;
        return;
    }
    Kind found = K_EMPTY;
    for (Kind child : kindInfo(m_stack.back()).children) {
        if (std::strcmp(kindInfo(child).tag, tag) == 0) {
            found = child;
            break;
        }
    }
    m_stack.push_back(found);
    if (found != K_EMPTY) start(found, I3DAttributes(attributes));
}

void LoadContext::endElement() {
    if (m_abort) {
        if (m_abortDepth > 0) --m_abortDepth;
        return;
    }
    const Kind kind = m_stack.back();
    if (kind != K_EMPTY) end(kind);
    if (m_stack.size() > 1) m_stack.pop_back();
}

void LoadContext::start(Kind kind, const I3DAttributes& a) {
    if (isNodeKind(kind)) {
        Node* node = createNode(kind, a);
        // An element that makes nothing keeps the insertion point where it
        // is, so its children and the rest of the file keep their places.
        m_parentStack.push_back(node ? node : currentParent());
        return;
    }
    switch (kind) {
        case K_I3D: {
            const char* version = a.get("version");
            if (!version || (std::strcmp(version, "1.5") != 0 && std::strcmp(version, "1.6") != 0)) {
                logger() << "Incorrect i3d version. Version 1.5 or 1.6 required.\n";
                m_abort = true;
                XML_StopParser(parser, XML_FALSE);
                return;
            }
            m_sceneName = a.getString("name", "");
            break;
        }
        case K_FILE: startFile(a); break;
        case K_MATERIAL: startMaterial(a); break;
        case K_TEXTURE: case K_NORMALMAP: case K_ENVMAP: case K_GLOSSMAP: case K_EMISSIVEMAP: case K_REFLECTIONMAP:
        case K_REFRACTIONMAP: case K_DEPTHBLENDMAP: case K_CUSTOMMAP: case K_CUSTOMPARAMETER:
            startMaterialMap(kind, a);
            break;
        case K_ITS: startTriangleSet(a); break;
        case K_ITS_VERTICES: {
            if (!m_triangleSet || m_triangleSet->discarded) break;
            if (!a.has("count")) return discardTriangleSet("Error: missing vertices count attribute in triangle set '");
            auto& s = *m_triangleSet;
            s.hasVertices = true;
            const int count = a.getInt("count", 0);
            s.declaredVertices = count > 0 ? static_cast<uint32_t>(count) : 0;
            uint32_t flags = 0;
            if (a.getBoolTrue("normal", false)) flags |= TriangleSetData::NORMAL;
            for (int i = 0; i < 4; ++i)
                if (a.getBoolTrue(("uv" + std::to_string(i)).c_str(), false)) flags |= TriangleSetData::UV0 << i;
            if (a.getBoolTrue("color", false)) flags |= TriangleSetData::COLOR;
            if (a.getBoolTrue("blendweights", false)) flags |= TriangleSetData::BLEND_WEIGHTS;
            if (a.getBoolTrue("tangent", false)) flags |= TriangleSetData::TANGENTS;
            s.data.vertexFlags = flags;
            s.data.positions.reserve(std::min<size_t>(s.declaredVertices, kMaxReserve) * 3);
            break;
        }
        case K_ITS_V: {
            if (!m_triangleSet || m_triangleSet->discarded) break;
            auto& s = *m_triangleSet;
            if (s.data.vertexCount >= s.declaredVertices) break;
            float p[3] = {0, 0, 0};
            if (!a.has("p")) return discardTriangleSet("Error: missing position data in vertex in triangle set '");
            a.getFloats("p", p, 3);
            TriangleSetData& d = s.data;
            d.positions.insert(d.positions.end(), p, p + 3);
            if (d.vertexFlags & TriangleSetData::NORMAL) {
                float n[3] = {0, 0, 0};
                a.getFloats("n", n, 3);
                d.normals.insert(d.normals.end(), n, n + 3);
            }
            for (int i = 0; i < 4; ++i) {
                if (!d.hasUV(i)) continue;
                float t[2] = {0, 0};
                a.getFloats(("t" + std::to_string(i)).c_str(), t, 2);
                d.uvs[i].insert(d.uvs[i].end(), t, t + 2);
            }
            if (d.vertexFlags & TriangleSetData::COLOR) {
                float c[3] = {1, 1, 1};
                a.getFloats("c", c, 3);
                d.colors.insert(d.colors.end(), c, c + 3);
            }
            if (d.vertexFlags & TriangleSetData::BLEND_WEIGHTS) {
                float w[4] = {0, 0, 0, 0};
                a.getFloats("bw", w, 4);
                const float sum = w[0] + w[1] + w[2] + w[3];
                for (float& x : w)
                    if (sum > 0.0f) x /= sum;
                d.blendWeights.insert(d.blendWeights.end(), w, w + 4);
                const std::vector<int> bi = I3DAttributes::parseIntList(a.get("bi"), 4);
                for (int k = 0; k < 4; ++k)
                    d.blendIndices.push_back(static_cast<uint8_t>(k < static_cast<int>(bi.size()) ? bi[k] : 0));
            }
            ++d.vertexCount;
            break;
        }
        case K_TRIANGLES: {
            if (!m_triangleSet || m_triangleSet->discarded) break;
            if (!a.has("count")) return discardTriangleSet("Error: missing indices count attribute in triangle set '");
            const int count = a.getInt("count", 0);
            m_triangleSet->hasTriangles = true;
            m_triangleSet->declaredTriangles = count > 0 ? static_cast<uint32_t>(count) : 0;
            m_triangleSet->data.indices.reserve(std::min<size_t>(m_triangleSet->declaredTriangles, kMaxReserve) * 3);
            break;
        }
        case K_T: {
            if (!m_triangleSet || m_triangleSet->discarded) break;
            auto& s = *m_triangleSet;
            if (s.data.indices.size() / 3 >= s.declaredTriangles) break;
            const char* vi = a.get("vi");
            if (!vi) break;
            const std::vector<int> values = I3DAttributes::parseIntList(vi, 4);
            if (values.size() != 3) break;
            for (int v : values) s.data.indices.push_back(static_cast<uint32_t>(v < 0 ? 0 : v));
            break;
        }
        case K_SUBSETS: {
            if (!m_triangleSet || m_triangleSet->discarded) break;
            if (!a.has("count")) return discardTriangleSet("Error: missing subset count attribute in triangle set '");
            const int count = a.getInt("count", 0);
            m_triangleSet->declaredSubsets = count > 0 ? static_cast<uint32_t>(count) : 0;
            break;
        }
        case K_SUBSET: {
            if (!m_triangleSet || m_triangleSet->discarded) break;
            auto& s = *m_triangleSet;
            if (s.data.subsets.size() >= s.declaredSubsets) break;
            if (!a.has("firstVertex") || !a.has("numVertices") || !a.has("firstIndex") || !a.has("numIndices")) {
                logger() << "Error: missing attribute in subset in triangle set '" << s.name << "' (" << s.shapeId
                         << ").\n";
                break;
            }
            TriangleSetData::Subset subset;
            subset.firstVertex = static_cast<uint32_t>(std::max(0, a.getInt("firstVertex", 0)));
            subset.vertexCount = static_cast<uint32_t>(std::max(0, a.getInt("numVertices", 0)));
            subset.firstIndex = static_cast<uint32_t>(std::max(0, a.getInt("firstIndex", 0)));
            subset.indexCount = static_cast<uint32_t>(std::max(0, a.getInt("numIndices", 0)));
            s.data.subsets.push_back(subset);
            break;
        }
        case K_IFS:
            m_faceSet.reset(new IndexedFaceSetBuilder(a.getString("name", "")));
            break;
        case K_IFS_V:
            if (m_faceSet) m_faceSet->addPosition(a);
            break;
        case K_FACES:
            if (m_faceSet) {
                for (const std::string& name : I3DAttributes::splitList(a.get("shaderlist"), ',')) {
                    RefCounted* material = findMaterialByName(name);
                    if (!material) logger() << "Warning: Shader " << name << " not found.\n";
                    m_faceSet->addMaterial(material);
                }
            }
            break;
        case K_F:
            if (m_faceSet) m_faceSet->addFace(a);
            break;
        case K_SKIN_CV:
            if (m_faceSet) m_faceSet->addSkinWeights(a);
            break;
        case K_NURBSCURVE: noteSkipped("NurbsCurve", a.getString("name", "NurbsCurve"), "curves are not available"); break;
        case K_PRECIPITATION:
            noteSkipped("Precipitation", a.getString("name", ""), "precipitation is not available");
            break;
        case K_NAVMESH_DEF:
        case K_ENCRYPTED_NAVMESH:
            noteSkipped(kindInfo(kind).tag, a.getString("name", ""), "navigation meshes are not available");
            break;
        case K_PARTICLESYSTEM:
            noteSkipped("ParticleSystem", a.getString("name", "unnamed"), "particle systems are not available");
            break;
        case K_CHARACTERSET:
        case K_ANIMATIONSET:
            noteSkipped(kindInfo(kind).tag, a.getString("name", ""), "animation is not available");
            break;
        case K_SCENE:
            if (!m_root) {
                m_root = new TransformGroup(m_sceneName);
                m_root->setObjectMask(0xffffffffu);
            }
            break;
        case K_USERATTRIBUTE: startUserAttribute(a); break;
        case K_ATTRIBUTE: startAttribute(a); break;
        default: break;
    }
}

void LoadContext::end(Kind kind) {
    if (isNodeKind(kind)) {
        if (!m_parentStack.empty()) m_parentStack.pop_back();
        return;
    }
    switch (kind) {
        case K_MATERIAL: endMaterial(); break;
        case K_ITS: endTriangleSet(); break;
        case K_IFS:
            if (m_faceSet) {
                Shape* shape = m_faceSet->build(g_renderDevice);
                if (shape) registerPrototype(shape, 0, shape->getName());
                m_faceSet.reset();
            }
            break;
        case K_SCENE: bindPendingSkins(); break;
        case K_USERATTRIBUTE: m_userAttributeTarget = nullptr; break;
        default: break;
    }
}

// ---- files -------------------------------------------------------------------

void LoadContext::startFile(const I3DAttributes& a) {
    const char* filename = a.get("filename");
    if (!filename) return;
    std::string resolved = filename;
    if (a.getBoolFalse("relativePath", true)) {
        // Leading "../" groups climb from the scene directory.
        int up = 0;
        while (resolved.compare(0, 3, "../") == 0) {
            resolved.erase(0, 3);
            ++up;
        }
        std::string directory = m_sceneDirectory;
        for (int i = 0; i < up && !directory.empty(); ++i) {
            directory.pop_back();  // the trailing "/"
            const size_t slash = directory.rfind('/');
            directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
        }
        resolved = directory + resolved;
    }
    if (a.has("fileId")) m_filesById.emplace(a.getInt("fileId", 0), resolved);
    else if (const char* name = a.get("name")) m_filesByName.emplace(name, resolved);
}

std::string LoadContext::resolveFile(const I3DAttributes& a, const char* idAttribute, const char* nameAttribute) const {
    if (a.has(idAttribute)) {
        auto it = m_filesById.find(a.getInt(idAttribute, 0));
        return it == m_filesById.end() ? std::string() : it->second;
    }
    if (const char* name = a.get(nameAttribute)) {
        auto it = m_filesByName.find(name);
        return it == m_filesByName.end() ? std::string() : it->second;
    }
    return std::string();
}

// ---- materials -----------------------------------------------------------------

void LoadContext::startMaterial(const I3DAttributes& a) {
    m_material.reset(new SceneMaterialDesc());
    SceneMaterialDesc& m = *m_material;
    m.name = a.getString("name", "");
    m_materialId = a.getInt("materialId", 0);
    if (a.has("diffuseColor")) {
        m.hasDiffuseColor = true;
        a.getFloats("diffuseColor", m.diffuseColor.data(), 4);
    }
    if (a.has("ambientColor")) a.getFloats("ambientColor", m.ambientColor.data(), 3);
    if (a.has("emissiveColor")) {
        m.hasEmissiveColor = true;
        m.emissiveColor = {0, 0, 0, 1};
        a.getFloats("emissiveColor", m.emissiveColor.data(), 4);
    }
    m.cosPower = a.getFloat("cosPower", m.cosPower);
    if (a.has("specularColor")) a.getFloats("specularColor", m.specularColor.data(), 3);
    m.alphaBlending = a.getBoolTrue("alphaBlending", false);
    m.emissiveCoeff = a.getFloat("emissiveCoeff", m.emissiveCoeff);
    m.allowFog = a.getBoolFalse("allowFog", true);
    m.allowVolumeFog = a.getBoolTrue("allowVolumeFog", false);
    m.allowSubsequentPasses = a.getBoolFalse("allowSubsequentPasses", true);
    m.customShaderPath = resolveFile(a, "customShaderId", "customShader");
}

void LoadContext::startMaterialMap(Kind kind, const I3DAttributes& a) {
    if (!m_material) return;
    SceneMaterialDesc& m = *m_material;
    auto firstWins = [&](std::string& slot) {
        if (!slot.empty()) return;
        slot = resolveFile(a, "fileId", "name");
    };
    switch (kind) {
        case K_TEXTURE: firstWins(m.diffuseMap); break;
        case K_NORMALMAP:
            if (m.normalMap.empty()) {
                firstWins(m.normalMap);
                m.bumpDepth = a.getFloat("bumpDepth", 1.0f) * 0.035f;
            }
            break;
        case K_GLOSSMAP: firstWins(m.glossMap); break;
        case K_EMISSIVEMAP:
            if (m.emissiveMap.empty()) {
                firstWins(m.emissiveMap);
                m.emissiveMapWrap = a.getBoolFalse("wrap", true);
            }
            break;
        case K_REFLECTIONMAP:
            if (!a.has("type") || m.hasReflectionMap) break;
            m.hasReflectionMap = true;
            m.reflectionCube = std::strcmp(a.get("type"), "cube") == 0;
            m.reflectionResolution = a.getInt("resolution", m.reflectionResolution);
            m.refractiveIndex = a.getFloat("refractiveIndex", m.refractiveIndex);
            m.reflectionBumpScale = a.getFloat("bumpScale", m.reflectionBumpScale);
            m.reflectionObjectMask = a.getInt("objectMask", m.reflectionObjectMask);
            break;
        case K_REFRACTIONMAP:
            if (m.hasRefractionMap) break;
            m.hasRefractionMap = true;
            m.refractionCoeff = a.getFloat("coeff", m.refractionCoeff);
            m.refractionBumpScale = a.getFloat("bumpScale", m.refractionBumpScale);
            break;
        case K_DEPTHBLENDMAP:
            if (m.hasDepthBlendMap) break;
            m.hasDepthBlendMap = true;
            m.depthBlendResolution = a.getInt("resolution", 0);
            a.getFloats("blendDistances", m.depthBlendDistances.data(), 3);
            break;
        case K_CUSTOMMAP: {
            const char* name = a.get("name");
            if (!name) break;
            if (std::strlen(name) > 63) {
                logger() << "Error: too long custom texture name '" << name << "'! Maximal " << 64 << "allowed.\n";
                break;
            }
            if (m.customMaps.size() >= 6) {
                logger() << "Error: too many custom textures! Maximal " << 6 << "allowed.\n";
                break;
            }
            m.customMaps.push_back({name, resolveFile(a, "fileId", "texture"), a.getBoolFalse("wrap", true)});
            break;
        }
        case K_CUSTOMPARAMETER: {
            const char* name = a.get("name");
            if (!name) break;
            if (std::strlen(name) > 63) {
                logger() << "Error: too long custom parameter name '" << name << "'! Maximal " << 64 << "allowed.\n";
                break;
            }
            if (m.customParameters.size() >= 10) {
                logger() << "Error: too many custom parameters! Maximal " << 10 << "allowed.\n";
                break;
            }
            SceneMaterialDesc::CustomParameter parameter;
            parameter.name = name;
            a.getFloats("value", parameter.value.data(), 4);
            m.customParameters.push_back(parameter);
            break;
        }
        default: break;  // Envmap: accepted and ignored
    }
}

void LoadContext::endMaterial() {
    if (!m_material) return;
    std::unique_ptr<SceneMaterialDesc> desc(std::move(m_material));
    RefCounted* material = g_materialFactory ? g_materialFactory(*desc) : nullptr;
    if (!material) {
        noteSkipped("Material", desc->name, "no material can be made");
        return;
    }
    // The first material under an id or name stays; a later one is not
    // registered (and so freed unless something uses it).
    bool registered = false;
    if (m_materialId != 0) registered = m_materialsById.emplace(m_materialId, material).second;
    else registered = m_materialsByName.emplace(desc->name, material).second;
    if (!registered) material->release();
}

RefCounted* LoadContext::findMaterialById(int id) const {
    auto it = m_materialsById.find(id);
    return it == m_materialsById.end() ? nullptr : it->second;
}

RefCounted* LoadContext::findMaterialByName(const std::string& name) const {
    auto it = m_materialsByName.find(name);
    return it == m_materialsByName.end() ? nullptr : it->second;
}

// ---- meshes --------------------------------------------------------------------------

void LoadContext::startTriangleSet(const I3DAttributes& a) {
    m_triangleSet.reset();
    const char* name = a.get("name");
    if (!name) return;  // the whole set is ignored
    m_triangleSet.reset(new TriangleSetState());
    m_triangleSet->name = name;
    m_triangleSet->shapeId = a.getInt("shapeId", 0);
}

void LoadContext::discardTriangleSet(TriangleSetState& s, const char* message) {
    logger() << message << s.name << "' (" << s.shapeId << ").\n";
    s.discarded = true;
    s.data = TriangleSetData();
}

void LoadContext::endTriangleSet() {
    std::unique_ptr<TriangleSetState> s(std::move(m_triangleSet));
    if (!s || s->discarded) return;
    if (!s->hasVertices) return discardTriangleSet(*s, "Error: missing vertices count attribute in triangle set '");
    if (!s->hasTriangles) return discardTriangleSet(*s, "Error: missing indices count attribute in triangle set '");
    TriangleSetData& d = s->data;
    if (d.subsets.empty() && !d.indices.empty()) {
        TriangleSetData::Subset all;
        all.vertexCount = d.vertexCount;
        all.indexCount = static_cast<uint32_t>(d.indices.size());
        d.subsets.push_back(all);
    }
    auto* shape = new Shape(s->name, false);
    shape->setGeometry(new IndexedTriangleSetGeometry(s->name, std::move(d), g_renderDevice));
    registerPrototype(shape, s->shapeId, s->name);
}

void LoadContext::registerPrototype(Shape* shape, int shapeId, const std::string& name) {
    const bool registered = shapeId != 0 ? m_shapesById.emplace(shapeId, shape).second
                                         : m_shapesByName.emplace(name, shape).second;
    if (!registered) delete shape;
}

// ---- scene nodes ----------------------------------------------------------------------

Node* LoadContext::createNode(Kind kind, const I3DAttributes& a) {
    const char* nameText = a.get("name");
    const std::string name = nameText ? nameText : "";
    Node* node = nullptr;
    switch (kind) {
        case K_TRANSFORMGROUP: {
            if (!nameText) return nullptr;
            if (const char* lod = a.get("lodDistance")) node = new LODTransformGroup(name, I3DAttributes::parseFloatList(lod, 64));
            else node = new TransformGroup(name);
            if (a.getBoolFalse("joint", false)) noteSkipped("Joint", name, "physics is not available");
            break;
        }
        case K_SHAPE: {
            if (!nameText) return nullptr;
            Shape* prototype = nullptr;
            if (a.has("shapeId")) {
                auto it = m_shapesById.find(a.getInt("shapeId", 0));
                if (it != m_shapesById.end()) prototype = it->second;
            } else if (const char* ref = a.get("ref")) {
                auto it = m_shapesByName.find(ref);
                if (it != m_shapesByName.end()) prototype = it->second;
            }
            if (!prototype) {
                logger() << "Warning: Shape " << name << " not found. Replaced with transform group.\n";
                node = new TransformGroup(name);
                break;
            }
            auto* shape = static_cast<Shape*>(prototype->createCopy());
            shape->setName(name);
            applyShapeAttributes(shape, a);
            node = shape;
            break;
        }
        case K_CAMERA: {
            if (!nameText || !a.has("fov") || !a.has("nearClip") || !a.has("farClip")) return nullptr;
            node = new Camera(name, a.getFloat("fov", 60.0f), a.getFloat("nearClip", 0.1f), a.getFloat("farClip", 1000.0f));
            break;
        }
        case K_LIGHT: {
            if (!nameText) return nullptr;
            LightParameters p;
            const std::string type = stringutil::toLower(a.getString("type", "ambient"));
            p.type = type == "point" ? LightParameters::POINT
                     : type == "directional" ? LightParameters::DIRECTIONAL
                     : type == "spot" ? LightParameters::SPOT
                     : LightParameters::AMBIENT;
            a.getFloats("diffuseColor", &p.diffuseColor.x, 3);
            a.getFloats("specularColor", &p.specularColor.x, 3);
            p.flags = LightParameters::FLAG_ON;
            if (a.getBoolTrue("emitDiffuse", true)) p.flags |= LightParameters::FLAG_DIFFUSE;
            if (a.getBoolTrue("emitSpecular", true)) p.flags |= LightParameters::FLAG_SPECULAR;
            if (a.getBoolTrue("castShadowMap", false)) {
                p.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
                p.depthMapBias = a.getFloat("depthMapBias", p.depthMapBias);
                p.depthMapSlopeScaleBias = a.getFloat("depthMapSlopeScaleBias", p.depthMapSlopeScaleBias);
                p.depthMapSlopeClamp = a.getFloat("depthMapSlopeClamp", p.depthMapSlopeClamp);
                p.depthMapResolution = a.getInt("depthMapResolution", p.depthMapResolution);
                if (a.getBoolTrue("shadowPerspective", false)) p.flags |= LightParameters::FLAG_PERSPECTIVE_SHADOW_MAP;
                p.shadowPerspectiveParameter = a.getFloat("shadowPerspectiveParameter", p.shadowPerspectiveParameter);
                p.shadowFarDistance = a.getFloat("shadowFarDistance", p.shadowFarDistance);
                p.shadowTextureOffset = a.getFloat("shadowTextureOffset", p.shadowTextureOffset);
                p.shadowExtrusionDistance = a.getFloat("shadowExtrusionDistance", p.shadowExtrusionDistance);
            }
            p.range = a.getFloat("range", p.range);
            p.decayRate = a.getInt("decayRate", p.decayRate);
            if (p.type == LightParameters::SPOT) {
                p.coneAngle = a.getFloat("coneAngle", p.coneAngle);
                p.dropOff = a.getFloat("dropOff", p.dropOff);
            }
            node = new LightSource(name, p);
            break;
        }
        case K_DYNAMIC: noteSkipped("Dynamic", name, "particle systems are not available"); return nullptr;
        case K_AUDIOSOURCE: noteSkipped("AudioSource", name, "scene sounds are not available"); return nullptr;
        case K_TERRAIN: noteSkipped("TerrainTransformGroup", name, "terrain is not available"); return nullptr;
        case K_NAVMESH_NODE:
            noteSkipped("NavigationMesh", name, "navigation meshes are not available");
            return nullptr;
        default: return nullptr;
    }
    applyCommonAttributes(kind, node, a);
    m_nodesByName.emplace(name, node);
    currentParent()->addChild(node);
    return node;
}

void LoadContext::applyCommonAttributes(Kind kind, Node* node, const I3DAttributes& a) {
    auto* group = asRawTransformGroup(node);
    if (!group) return;
    if (auto* tg = dynamic_cast<TransformGroup*>(group)) {
        Vector3 t(0, 0, 0), r(0, 0, 0), s(1, 1, 1);
        a.getFloats("translation", &t.x, 3);
        if (a.getFloats("rotation", &r.x, 3) > 0) r = r * kDegreesToRadians;
        a.getFloats("scale", &s.x, 3);
        tg->setComponents(t, r, s);
    }
    group->setVisible(a.getBoolFalse("visibility", true));
    if (a.has("oc") && a.getBoolFalse("oc", false))
        group->setTransformFlags(group->getTransformFlags() | RawTransformGroup::OCCLUDER);
    if (a.has("userAttrId")) m_nodesByUserAttrId.emplace(a.getInt("userAttrId", 0), node);
    if (a.has("clipDistance")) {
        const float clip = a.getFloat("clipDistance", RawTransformGroup::kDefaultClipDistance);
        group->setClipDistance(clip > 0.0f ? clip : 0.0f);
    }
    group->setObjectMask(a.getUint("objectMask", RawTransformGroup::kDefaultObjectMask));
    if (a.has("nodeId")) m_nodesById.emplace(a.getInt("nodeId", 0), node);
    else if (a.has("refId")) m_nodesById.emplace(a.getInt("refId", 0), node);

    if (kind == K_TRANSFORMGROUP || kind == K_SHAPE) {
        const bool body = a.getBoolTrue("static", false) || a.getBoolFalse("dynamic", false) ||
                          a.getBoolFalse("kinematic", false) || a.getBoolTrue("compoundChild", false);
        if (body && m_addPhysics) noteSkipped("Rigid body", group->getName(), "physics is not available");
    }
}

void LoadContext::applyShapeAttributes(Shape* shape, const I3DAttributes& a) {
    auto flag = [&](const char* attribute, uint32_t bit) {
        if (!a.has(attribute)) return;
        if (a.getBoolTrue(attribute, false)) shape->setShapeFlags(bit);
        else shape->clearShapeFlags(bit);
    };
    flag("castsShadows", Shape::CASTS_SHADOWS);
    flag("receiveShadows", Shape::RECEIVES_SHADOWS);
    flag("nonRenderable", Shape::NOT_RENDERED);
    flag("buildNavMesh", Shape::NAVIGATION_MESH_SOURCE);

    if (const char* ids = a.get("skinBindNodeIds")) {
        m_pendingSkins.push_back({shape, I3DAttributes::parseIntList(ids, Shape::kMaxBones * 8), {}, true});
    } else if (const char* names = a.get("skinBindNodes")) {
        m_pendingSkins.push_back({shape, {}, I3DAttributes::splitList(names, ' '), false});
    }

    const Geometry* geometry = shape->getGeometry();
    const bool takesMaterials =
        !geometry || (geometry->getKindFlags() & (Geometry::KIND_SPLINE | Geometry::KIND_PRECIPITATION)) == 0;
    if (!takesMaterials) return;
    if (const char* ids = a.get("materialIds")) {
        for (const std::string& text : I3DAttributes::splitList(ids, ',')) {
            const int id = stringutil::parseInt(text);
            if (RefCounted* material = findMaterialById(id)) shape->addMaterial(material);
            else logger() << "Warning: Material id " << id << " not found.\n";
        }
    } else if (const char* names = a.get("materials")) {
        for (const std::string& name : I3DAttributes::splitList(names, ',')) {
            if (RefCounted* material = findMaterialByName(name)) shape->addMaterial(material);
            else logger() << "Warning: Material " << name << " not found.\n";
        }
    }
}

void LoadContext::bindPendingSkins() {
    for (const PendingSkin& pending : m_pendingSkins) {
        std::vector<RawTransformGroup*> bones;
        bool complete = true;
        if (pending.byIds) {
            for (int id : pending.ids) {
                auto it = m_nodesById.find(id);
                RawTransformGroup* bone = it == m_nodesById.end() ? nullptr : asRawTransformGroup(it->second);
                if (!bone) complete = false;
                bones.push_back(bone);
            }
        } else {
            for (const std::string& name : pending.names) {
                auto it = m_nodesByName.find(name);
                RawTransformGroup* bone = it == m_nodesByName.end() ? nullptr : asRawTransformGroup(it->second);
                if (!bone) complete = false;
                bones.push_back(bone);
            }
        }
        if (!complete) bones.clear();
        pending.shape->bindSkin(bones);
    }
    m_pendingSkins.clear();
}

// ---- user attributes -------------------------------------------------------------------

void LoadContext::startUserAttribute(const I3DAttributes& a) {
    m_userAttributeTarget = nullptr;
    if (a.has("nodeId")) {
        auto it = m_nodesById.find(a.getInt("nodeId", 0));
        if (it != m_nodesById.end()) m_userAttributeTarget = it->second;
    } else if (a.has("id")) {
        const int id = a.getInt("id", 0);
        auto it = m_nodesById.find(id);
        if (it != m_nodesById.end()) {
            m_userAttributeTarget = it->second;
        } else {
            auto byAttr = m_nodesByUserAttrId.find(id);
            if (byAttr != m_nodesByUserAttrId.end()) m_userAttributeTarget = byAttr->second;
        }
    } else if (const char* name = a.get("name")) {
        auto it = m_nodesByName.find(name);
        if (it != m_nodesByName.end()) m_userAttributeTarget = it->second;
    }
}

void LoadContext::startAttribute(const I3DAttributes& a) {
    auto* node = dynamic_cast<ScenegraphNode*>(m_userAttributeTarget);
    const char* name = a.get("name");
    const char* type = a.get("type");
    const char* value = a.get("value");
    if (!node || !name || !type || !value) return;
    UserAttribute attribute;
    if (std::strcmp(type, "boolean") == 0) attribute = UserAttribute::makeBool(std::strcmp(value, "true") == 0);
    else if (std::strcmp(type, "integer") == 0) attribute = UserAttribute::makeInt(stringutil::parseInt(value));
    else if (std::strcmp(type, "float") == 0) attribute = UserAttribute::makeFloat(I3DAttributes::parseFloat(value));
    else if (std::strcmp(type, "scriptCallback") == 0) {
        attribute = UserAttribute::makeCallback(value);
        if (std::strcmp(name, "onCreate") == 0) m_pendingCallbacks.emplace_back(node->getId(), value);
    } else {
        attribute = UserAttribute::makeString(value);
    }
    node->setUserAttribute(name, attribute);
}

// ---- parsing and the end of a load ----------------------------------------------------------

void XMLCALL onStart(void* data, const XML_Char* tag, const XML_Char** attributes) {
    static_cast<LoadContext*>(data)->startElement(tag, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char*) { static_cast<LoadContext*>(data)->endElement(); }

bool LoadContext::parse(File& file) {
    parser = XML_ParserCreate(nullptr);
    if (!parser) {
        logger() << "Couldn't allocate memory for expat parser\n";
        return false;
    }
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    std::vector<char> chunk(8192);
    for (;;) {
        if (file.hasError()) {
            logger() << "Read error\n";
            m_error = true;
            break;
        }
        const int64_t got = file.read(chunk.data(), static_cast<int64_t>(chunk.size()));
        if (got < 0) {
            logger() << "Read error\n";
            m_error = true;
            break;
        }
        const bool final = file.isEof() || got == 0;
        if (XML_Parse(parser, chunk.data(), static_cast<int>(got), final) == XML_STATUS_ERROR) {
            if (!m_abort) {
                logger() << "Parse error at line " << static_cast<unsigned long long>(XML_GetCurrentLineNumber(parser))
                         << ":\n" << XML_ErrorString(XML_GetErrorCode(parser)) << "\n";
                m_error = true;
            }
            break;
        }
        if (final || m_abort || m_error) break;
    }
    XML_ParserFree(parser);
    parser = nullptr;
    return !m_abort && !m_error;
}

TransformGroup* LoadContext::finish() {
    // A well-formed file without a Scene still yields an (empty) root.
    if (!m_root) {
        m_root = new TransformGroup(m_sceneName);
        m_root->setObjectMask(0xffffffffu);
    }
    TransformGroup* root = m_root;
    m_root = nullptr;
    return root;
}

}  // namespace

void setSceneMaterialFactory(SceneMaterialFactory factory) { g_materialFactory = factory; }
SceneMaterialFactory getSceneMaterialFactory() { return g_materialFactory; }
void setSceneRenderDevice(IRenderDevice* device) { g_renderDevice = device; }
IRenderDevice* getSceneRenderDevice() { return g_renderDevice; }

TransformGroup* I3DLoader::load(const std::string& rawPath, bool addPhysics) {
    const std::string path = pathutil::normalizePath(rawPath);
    const uint64_t startCounter = platform::getPerformanceCounter();
    std::unique_ptr<File> file(FileSystem::instance().openFile(path, File::Read));
    if (!file) return nullptr;

    std::vector<std::pair<int, std::string>> callbacks;
    TransformGroup* root = nullptr;
    {
        LoadContext context(path, addPhysics);
        if (!context.parse(*file)) return nullptr;
        root = context.finish();
        callbacks = context.takeCallbacks();
    }
    file.reset();
    const double milliseconds = static_cast<double>(platform::getPerformanceCounter() - startCounter) /
                                (static_cast<double>(platform::getPerformanceFrequency()) / 1000.0);
    logger() << "Scenefile " << path << " loaded in " << milliseconds << " ms\n";

    // Physics bodies are added here once a physics world exists.
    (void)addPhysics;
    const int rootId = root->getId();
    if (IScriptSystem* scripts = getScriptSystem()) {
        for (const auto& callback : callbacks) {
            if (callback.second.empty()) continue;
            ScriptCallFrame frame;
            frame.addInt(callback.first);
            scripts->callFunction(callback.second, frame, frame.argumentCount, 0, IScriptSystem::kNoReference);
        }
    }
    // A callback may have deleted the root.
    return EntityRegistry::instance().lookup(rootId) ? root : nullptr;
}
