/*
 * Stores a navigation mesh in flat arrays: three floats per vertex and two parallel index pools,
 * where each node owns count entries from first and reads them through its mesh pointer. Adding is
 * capped by the capacities set at creation, and checkIndices validates the pools once filling is
 * done.
 */
#include "scenegraph/nav/NavigationMesh.h"

#include <algorithm>

// The pointer comes from the pool's vector, so adding another node may move the storage and
// invalidate it.
const int32_t* NavigationMeshNode::getVertexIndices() const { return m_mesh->vertexPool() + m_first; }

const int32_t* NavigationMeshNode::getConnections() const { return m_mesh->connectionPool() + m_first; }

NavigationMesh::NavigationMesh(const std::string& name, const Axes& axes, int vertexCapacity, int nodeCapacity,
                               int indexCapacity)
    : m_name(name),
      m_axes(axes),
      m_vertexCapacity(std::max(vertexCapacity, 0)),
      m_nodeCapacity(std::max(nodeCapacity, 0)),
      m_indexCapacity(std::max(indexCapacity, 0)) {}

void NavigationMesh::addVertex(float x, float y, float z) {
    if (getNumVertices() >= m_vertexCapacity) return;
    m_vertices.push_back(x);
    m_vertices.push_back(y);
    m_vertices.push_back(z);
}

void NavigationMesh::addNode(int count, const int32_t* vertexIndices, const int32_t* connections, float height) {
    if (count < 0 || getNumNodes() >= m_nodeCapacity) return;
    const int first = getNumIndicesUsed();
    // Summed in 64 bits so a huge count cannot overflow: first 10, count 5, capacity 12 gives 15
    // and the node is dropped.
    if (static_cast<int64_t>(first) + count > m_indexCapacity) return;
    // Both pools grow by the same count, keeping first aligned in them.
    m_vertexPool.insert(m_vertexPool.end(), vertexIndices, vertexIndices + count);
    m_connectionPool.insert(m_connectionPool.end(), connections, connections + count);
    m_nodes.emplace_back(*this, first, count, height);
}

bool NavigationMesh::checkIndices(std::string& error) const {
    const int vertices = getNumVertices(), nodes = getNumNodes();
    for (int n = 0; n < nodes; ++n) {
        const INavigationMeshNode& node = m_nodes[n];
        for (int j = 0; j < node.getNumIndices(); ++j) {
            const int32_t v = node.getVertexIndices()[j];
            if (v < 0 || v >= vertices) {
                error = "node " + std::to_string(n) + " names vertex " + std::to_string(v) + " of " +
                        std::to_string(vertices);
                return false;
            }
            const int32_t c = node.getConnections()[j];
            // Only too-large connections fail; negative ones mark borders.
            if (c >= nodes) {
                error = "node " + std::to_string(n) + " connects to node " + std::to_string(c) + " of " +
                        std::to_string(nodes);
                return false;
            }
        }
    }
    return true;
}
