#pragma once
#include "scenegraph/nav/INavPathQuery.h"

#include <cstdint>
#include <vector>

class INavigationMesh;

// The engine's path search over a navigation mesh, built once from it.
// Points are projected on the mesh's u and v axes; a point lies in the
// node whose polygon holds it (edges included; among overlapping floors
// the one nearest along the normal), else in the nearest node within the
// cube size, else off the mesh. The search is A* over edge crossings:
// the cost is the length of start -> crossed edges' midpoints -> end, the
// estimate the straight distance to the end, ties to the lower node index.
// Nodes with fewer than three distinct vertices or no area are never
// entered. One result at a time, reused: a query allocates nothing once
// its buffers have grown.
class NavMeshPathQuery : public INavPathQuery {
public:
    explicit NavMeshPathQuery(const INavigationMesh& mesh);

    const NavPathResult* findPath(const Vector3& from, const Vector3& to) override;
    void releaseResult(const NavPathResult*) override {}

    // The node a point lies in, -1 off the mesh.
    int locate(const Vector3& point) const;
    int getNumUnusableNodes() const { return m_unusable; }

private:
    struct Point2 {
        float u, v;
    };
    struct NodeInfo {
        int first = 0;  // into the edge slots and m_polygon
        int count = 0;
        bool usable = false;
        float planeOffset = 0.0f;  // mean height along the normal
        float minU = 0, minV = 0, maxU = 0, maxV = 0;
    };
    struct HeapEntry {
        float f;
        int node;  // the node the crossing enters
        int slot;
    };

    Point2 project(const Vector3& p) const { return {p.dot(m_u), p.dot(m_v)}; }
    bool contains(const NodeInfo& node, Point2 p) const;
    float distanceTo(const NodeInfo& node, Point2 p) const;
    void buildGrid();
    int cellOf(Point2 p) const;
    void push(const HeapEntry& e);
    HeapEntry pop();

    Vector3 m_normal, m_u, m_v;
    float m_cubeSize;
    float m_epsilon = 1e-5f;
    int m_unusable = 0;
    std::vector<NodeInfo> m_nodes;
    std::vector<Point2> m_polygon;  // projected corners per edge slot
    std::vector<Vector3> m_midpoint;  // per edge slot
    std::vector<int> m_target;  // per edge slot: the usable node across it, else -1
    std::vector<int> m_slotNode;  // per edge slot: its node

    // Point location grid over the projected bounds.
    float m_gridMinU = 0, m_gridMinV = 0, m_cellSize = 1;
    int m_gridColumns = 0, m_gridRows = 0;
    std::vector<int> m_cellStart;  // rows * columns + 1
    std::vector<int> m_cellNodes;

    // Search state, reused; entries are valid when their stamp matches.
    std::vector<float> m_cost;
    std::vector<int> m_parent;
    std::vector<uint32_t> m_stamp;
    std::vector<uint32_t> m_closedStamp;
    uint32_t m_search = 0;
    std::vector<HeapEntry> m_heap;
    NavPathResult m_result;
};
