// Navigation meshes in scene files: definitions under Shapes, registered
// by shapeId for the rest of the load, and the scene nodes that take them.

#include "scenegraph/nav/NavigationMeshElements.h"

#include "base/io/ArchiveKey.h"
#include "base/util/Log.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/nav/NavMeshPathQuery.h"
#include "scenegraph/nav/NavigationMeshCodec.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"

#include <set>
#include <string>
#include <unordered_map>

namespace {

using namespace i3d;

// Returns the first name, in list order, that the element lacks, or null when all are present.
// With both name and nodes missing, the caller reports name.
const char* missingAttribute(const I3DAttributes& a, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!a.has(name)) return name;
    return nullptr;
}

}  // namespace

// Clears m_mesh first, so after a refused element the reader is empty and addVertex and addNode
// ignore the elements that follow.
void NavigationMeshDefinitionReader::start(const I3DAttributes& a) {
    m_mesh = nullptr;
    // Name and shapeId are read before the check, so the error can name the mesh and getShapeId
    // still answers (an empty name and 0 when absent).
    m_name = a.getString("name", "");
    m_shapeId = a.getInt("shapeId", 0);
    if (const char* missing = missingAttribute(
            a, {"name", "shapeId", "normal", "uaxis", "vaxis", "cubeSize", "vertices", "nodes", "edges"})) {
        logger() << "Error: navigation mesh '" << m_name << "': attribute '" << missing << "' missing\n";
        return;
    }
    NavigationMesh::Axes axes;
    a.getFloats("normal", &axes.normal.x, 3);
    a.getFloats("uaxis", &axes.uAxis.x, 3);
    a.getFloats("vaxis", &axes.vAxis.x, 3);
    axes.cubeSize = a.getFloat("cubeSize", 1.0f);
    // The three counts go to the constructor; the vertex and node elements that follow fill the
    // mesh.
    m_mesh = RefPtr<NavigationMesh>(
        new NavigationMesh(m_name, axes, a.getInt("vertices", 0), a.getInt("nodes", 0), a.getInt("edges", 0)));
}

void NavigationMeshDefinitionReader::addVertex(const I3DAttributes& a) {
    if (!m_mesh) return;
    // Zeros stand for any coordinate that getFloats does not write.
    float p[3] = {0.0f, 0.0f, 0.0f};
    a.getFloats("p", p, 3);
    m_mesh->addVertex(p[0], p[1], p[2]);
}

void NavigationMeshDefinitionReader::addNode(const I3DAttributes& a) {
    if (!m_mesh) return;
    // One more than allowed, to tell a list that is too long.
    int32_t vi[navmeshcodec::kMaxIndicesPerNode + 1], ci[navmeshcodec::kMaxIndicesPerNode + 1];
    const int k = a.getInts("vi", vi, navmeshcodec::kMaxIndicesPerNode + 1);
    const int connections = a.getInts("ci", ci, navmeshcodec::kMaxIndicesPerNode + 1);
    // Because the buffers hold one extra slot, a list longer than 256 reads as more than 256. Only
    // this node is skipped and the rest of the mesh is kept. The number logged is the count of
    // nodes added so far.
    if (k > navmeshcodec::kMaxIndicesPerNode || connections != k) {
        logger() << "Warning: navigation mesh '" << m_name << "': node " << m_mesh->getNumNodes() << " skipped (" << k
                 << " vertex indices, " << connections << " connections)\n";
        return;
    }
    // A node with no indices and no connections passes the check; h defaults to 0.
    m_mesh->addNode(k, vi, ci, a.getFloat("h", 0.0f));
}

bool checkNavigationMesh(const NavigationMesh& mesh) {
    std::string error;
    if (mesh.checkIndices(error)) return true;
    logger() << "Error: navigation mesh '" << mesh.getName() << "': " << error << "\n";
    return false;
}

namespace {

// Definitions register their meshes in m_meshes by shapeId when they end, and createNode looks
// them up. So a definition must be closed before a node naming its shapeId is made.
class NavigationMeshElementHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext&, const I3DAttributes& a) override {
        switch (kind) {
        case K_NAVMESH_DEF: return m_reader.start(a);
        case K_NAV_V: return m_reader.addVertex(a);
        case K_NAV_NODE: return m_reader.addNode(a);
        case K_ENCRYPTED_NAVMESH: return readEnciphered(a);
        default: return;
        }
    }

    void end(Kind kind, I3DLoadContext&) override {
        if (kind != K_NAVMESH_DEF) return;
        // finish empties the reader; a refused definition yields null and registers nothing.
        if (RefPtr<NavigationMesh> mesh = m_reader.finish()) registerMesh(std::move(mesh), m_reader.getShapeId());
    }

    Node* createNode(Kind kind, I3DLoadContext&, const I3DAttributes& a) override {
        if (kind != K_NAVMESH_NODE) return nullptr;
        const std::string name = a.getString("name", "NavigationMesh");
        const int shapeId = a.getInt("shapeId", 0);
        // Without a shapeId attribute no lookup is made, so the default 0 never matches a mesh
        // registered under id 0.
        auto found = a.has("shapeId") ? m_meshes.find(shapeId) : m_meshes.end();
        if (found == m_meshes.end()) {
            logger() << "Warning: navigation mesh node '" << name << "' names no navigation mesh (shapeId "
                     << shapeId << ")\n";
            return nullptr;
        }
        auto* node = new NavigationMeshScenegraphNode(name, found->second);
        // The cast holds because the constructor has just made a NavMeshPathQuery and nothing has
        // replaced it yet.
        const auto* query = static_cast<const NavMeshPathQuery*>(node->getPathQuery());
        // insert(...).second is true only the first time a mesh is seen, so a mesh shared by many
        // nodes warns once.
        if (query->getNumUnusableNodes() > 0 && m_warned.insert(found->second.get()).second)
            logger() << "Warning: navigation mesh '" << found->second->getName() << "': "
                     << query->getNumUnusableNodes()
                     << " nodes have fewer than three corners or no area; paths never enter them\n";
        return node;
    }

    // Meshes no node took are released with the handler.

private:
    void readEnciphered(const I3DAttributes& a) {
        const std::string name = a.getString("name", "");
        if (const char* missing = missingAttribute(a, {"name", "shapeId", "embedded"})) {
            logger() << "Error: navigation mesh '" << name << "': attribute '" << missing << "' missing\n";
            return;
        }
        std::string error;
        // The hex text is deciphered with the archive key current at load time. Any failure is
        // logged and nothing is registered.
        RefPtr<NavigationMesh> mesh = navmeshcodec::decipher(name, a.get("embedded"), ArchiveKey::current(), error);
        if (!mesh) {
            logger() << "Error: navigation mesh '" << name << "': " << error << "\n";
            return;
        }
        registerMesh(std::move(mesh), a.getInt("shapeId", 0));
    }

    void registerMesh(RefPtr<NavigationMesh> mesh, int shapeId) {
        // A mesh whose indices fail the check is logged by checkNavigationMesh and never
        // registered, so no node can take it.
        if (!checkNavigationMesh(*mesh)) return;
        // The first mesh under an id stays, like mesh prototypes.
        m_meshes.emplace(shapeId, std::move(mesh));
    }

    NavigationMeshDefinitionReader m_reader;
    std::unordered_map<int, RefPtr<NavigationMesh>> m_meshes;
    // Raw pointers to meshes already warned about. They stay valid while the handler lives,
    // because m_meshes holds every mesh a node can take.
    std::set<const NavigationMesh*> m_warned;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeNavigationMeshElementHandler() {
    return std::make_unique<NavigationMeshElementHandler>();
}
