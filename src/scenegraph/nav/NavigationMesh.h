#pragma once
#include "base/util/RefCounted.h"
#include "scenegraph/nav/INavigationMesh.h"

#include <string>
#include <vector>

class NavigationMesh;

// A node record: runs of `count` entries at `first` in both index pools.
class NavigationMeshNode : public INavigationMeshNode {
public:
    NavigationMeshNode(const NavigationMesh& mesh, int first, int count, float height)
        : m_mesh(&mesh), m_first(first), m_count(count), m_height(height) {}

    int getNumIndices() const override { return m_count; }
    const int32_t* getVertexIndices() const override;
    const int32_t* getConnections() const override;
    float getHeight() const override { return m_height; }

private:
    const NavigationMesh* m_mesh;
    int m_first;
    int m_count;
    float m_height;
};

// A navigation mesh filled element by element up to capacities fixed at
// creation: vertices and nodes beyond them are dropped silently, as is a
// node whose indices do not fit the pools any more. Storage grows with
// what is added, so a file's capacities never reserve memory by
// themselves. Shared by the scene nodes that show it (reference count).
class NavigationMesh : public RefCounted, public INavigationMesh {
public:
    struct Axes {
        Vector3 normal{0.0f, 1.0f, 0.0f};
        Vector3 uAxis{1.0f, 0.0f, 0.0f};
        Vector3 vAxis{0.0f, 0.0f, 1.0f};
        float cubeSize = 1.0f;
    };

    NavigationMesh(const std::string& name, const Axes& axes, int vertexCapacity, int nodeCapacity,
                   int indexCapacity);

    const std::string& getName() const { return m_name; }

    void addVertex(float x, float y, float z);
    void addNode(int count, const int32_t* vertexIndices, const int32_t* connections, float height);

    // After filling: every vertex index names an added vertex and every
    // connection an added node (or is negative). False with `error` naming
    // the first node and index that does not.
    bool checkIndices(std::string& error) const;

    int getNumVertices() const override { return static_cast<int>(m_vertices.size() / 3); }
    const float* getVertices() const override { return m_vertices.data(); }
    Vector3 getVertex(int index) const {
        return Vector3(m_vertices[3 * index], m_vertices[3 * index + 1], m_vertices[3 * index + 2]);
    }
    int getNumNodes() const override { return static_cast<int>(m_nodes.size()); }
    const INavigationMeshNode& getNode(int index) const override { return m_nodes[index]; }
    Vector3 getNormal() const override { return m_axes.normal; }
    Vector3 getUAxis() const override { return m_axes.uAxis; }
    Vector3 getVAxis() const override { return m_axes.vAxis; }
    float getCubeSize() const override { return m_axes.cubeSize; }

    int getVertexCapacity() const { return m_vertexCapacity; }
    int getNodeCapacity() const { return m_nodeCapacity; }
    int getIndexCapacity() const { return m_indexCapacity; }
    int getNumIndicesUsed() const { return static_cast<int>(m_vertexPool.size()); }

    const int32_t* vertexPool() const { return m_vertexPool.data(); }
    const int32_t* connectionPool() const { return m_connectionPool.data(); }

private:
    std::string m_name;
    Axes m_axes;
    int m_vertexCapacity, m_nodeCapacity, m_indexCapacity;
    std::vector<float> m_vertices;
    std::vector<NavigationMeshNode> m_nodes;
    std::vector<int32_t> m_vertexPool;
    std::vector<int32_t> m_connectionPool;
};
