#pragma once
#include "base/util/RefPtr.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/nav/INavPathQuery.h"
#include "scenegraph/nav/NavigationMesh.h"

#include <memory>

class DebugLineList;

// A node placing a navigation mesh in the scene, with the path search
// built from the mesh when the node is made. Nodes that show one mesh
// share it; the mesh is taken to be in world coordinates.
class NavigationMeshScenegraphNode : public TransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x10000;

    NavigationMeshScenegraphNode(const std::string& name, RefPtr<NavigationMesh> mesh);

    const char* getClassName() const override { return "NavigationMesh"; }

    const NavigationMesh& getMesh() const { return *m_mesh; }
    INavPathQuery* getPathQuery() const { return m_query.get(); }
    void setPathQuery(std::unique_ptr<INavPathQuery> query) { m_query = std::move(query); }

    // Every polygon edge: borders in one colour, edges to other nodes in
    // another.
    void addDebugLines(DebugLineList& lines) const;

    RawTransformGroup* createCopy() const override;

private:
    RefPtr<NavigationMesh> m_mesh;
    std::unique_ptr<INavPathQuery> m_query;
};

inline NavigationMeshScenegraphNode* asNavigationMeshNode(Node* node) {
    return node && node->hasClassBits(NavigationMeshScenegraphNode::kClassBit)
               ? static_cast<NavigationMeshScenegraphNode*>(node)
               : nullptr;
}
