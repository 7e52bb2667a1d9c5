/*
 * Places a shared navigation mesh in the scene with a path search built from it at construction,
 * and draws the mesh's polygon edges for debugging. A copy shares the mesh but builds its own
 * search.
 */
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"

#include "scenegraph/DebugLineList.h"
#include "scenegraph/nav/NavMeshPathQuery.h"

NavigationMeshScenegraphNode::NavigationMeshScenegraphNode(const std::string& name, RefPtr<NavigationMesh> mesh)
    : TransformGroup(name), m_mesh(std::move(mesh)), m_query(std::make_unique<NavMeshPathQuery>(*m_mesh)) {
    addClassBits(kClassBit);
}

void NavigationMeshScenegraphNode::addDebugLines(DebugLineList& lines) const {
    static const float kBorder[4] = {1.0f, 0.35f, 0.1f, 1.0f};
    static const float kConnected[4] = {0.2f, 0.8f, 1.0f, 1.0f};
    // A little above the floor, so the lines are not hidden in it.
    const Vector3 lift = m_mesh->getNormal() * 0.05f;
    const int vertices = m_mesh->getNumVertices();
    for (int n = 0; n < m_mesh->getNumNodes(); ++n) {
        const INavigationMeshNode& node = m_mesh->getNode(n);
        const int k = node.getNumIndices();
        for (int j = 0; j < k; ++j) {
            // Edge j runs from corner j to corner j + 1, with the last corner wrapping to the
            // first: with k = 3 the edges are 0-1, 1-2 and 2-0. An edge with a corner out of range
            // is skipped.
            const int a = node.getVertexIndices()[j], b = node.getVertexIndices()[(j + 1) % k];
            if (a < 0 || b < 0 || a >= vertices || b >= vertices) continue;
            lines.addLine(m_mesh->getVertex(a) + lift, m_mesh->getVertex(b) + lift,
                          node.getConnections()[j] >= 0 ? kConnected : kBorder);
        }
    }
}

RawTransformGroup* NavigationMeshScenegraphNode::createCopy() const {
    // The constructor builds a new search, so a search set through setPathQuery on this node does
    // not carry over to the copy.
    auto* copy = new NavigationMeshScenegraphNode(getName(), m_mesh);
    copyComponentsTo(*copy);
    return copy;
}
