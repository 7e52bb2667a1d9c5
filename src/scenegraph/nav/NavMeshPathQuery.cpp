/*
 * Turns a navigation mesh once into flat per-edge-slot arrays and a point grid, then answers point
 * location and A* path queries from them. The constructor projects each node's corners, marks
 * nodes usable, links slots to the node across, builds the grid and sizes the search arrays, all
 * before locate or findPath read them. findPath locates both ends, searches over edge slots using
 * per-search stamps instead of clearing, and rebuilds the crossings from parent links into the one
 * shared result.
 */
#include "scenegraph/nav/NavMeshPathQuery.h"

#include "scenegraph/nav/INavigationMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

bool finite(const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Unit length of v, or the fallback when its length is zero, NaN or infinite.
Vector3 unitOr(const Vector3& v, const Vector3& fallback) {
    const float l = v.length();
    return l > 0.0f && std::isfinite(l) ? v / l : fallback;
}

// Orders the open list: lowest estimate first, then the lower node index,
// then the lower edge slot, so equal paths are chosen the same way always.
bool later(float fa, int na, int sa, float fb, int nb, int sb) {
    // True when a comes after b, so the standard max-heap keeps the smallest estimate in front:
    // with equal f of 3, node 2 pops before node 4.
    if (fa != fb) return fa > fb;
    if (na != nb) return na > nb;
    return sa > sb;
}

// Squared uv distance from p to segment ab with t clamped to the segment; a zero-length segment
// uses t = 0. Example: p (1,1), a (0,0), b (2,0) gives t 0.5, closest point (1,0), result 1.
float segmentDistanceSquared(float pu, float pv, float au, float av, float bu, float bv) {
    const float du = bu - au, dv = bv - av;
    const float len2 = du * du + dv * dv;
    float t = len2 > 0.0f ? ((pu - au) * du + (pv - av) * dv) / len2 : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    const float eu = au + t * du - pu, ev = av + t * dv - pv;
    return eu * eu + ev * ev;
}

}  // namespace

NavMeshPathQuery::NavMeshPathQuery(const INavigationMesh& mesh) {
    m_u = unitOr(mesh.getUAxis(), Vector3(1.0f, 0.0f, 0.0f));
    m_v = unitOr(mesh.getVAxis(), Vector3(0.0f, 0.0f, 1.0f));
    m_normal = unitOr(mesh.getNormal(), unitOr(m_u.cross(m_v), Vector3(0.0f, 1.0f, 0.0f)));
    // A negative or non-finite cube size becomes 0, so the off-polygon fallback in locate accepts
    // only nodes at distance 0.
    m_cubeSize = std::isfinite(mesh.getCubeSize()) ? std::max(mesh.getCubeSize(), 0.0f) : 0.0f;

    const int nodeCount = mesh.getNumNodes();
    const int vertexCount = mesh.getNumVertices();
    const float* vertices = mesh.getVertices();
    auto vertex = [&](int i) { return Vector3(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]); };
    m_nodes.resize(nodeCount);
    float extent = 0.0f;
    for (int n = 0; n < nodeCount; ++n) {
        const INavigationMeshNode& source = mesh.getNode(n);
        NodeInfo& node = m_nodes[n];
        // Every node, usable or not, takes count consecutive slots in m_polygon, m_midpoint and
        // m_slotNode, so node.first + j is edge j.
        node.first = static_cast<int>(m_polygon.size());
        node.count = source.getNumIndices();
        const int32_t* indices = source.getVertexIndices();
        bool valid = true;
        for (int j = 0; j < node.count; ++j) valid = valid && indices[j] >= 0 && indices[j] < vertexCount;
        float area = 0.0f, offset = 0.0f;
        node.minU = node.minV = FLT_MAX;
        node.maxU = node.maxV = -FLT_MAX;
        int distinct = 0;
        for (int j = 0; j < node.count; ++j) {
            // After an out-of-range index the node uses zero vectors, so vertex() never reads past
            // the list while its slots are still filled.
            const Vector3 a = valid ? vertex(indices[j]) : Vector3();
            const Vector3 b = valid ? vertex(indices[(j + 1) % node.count]) : Vector3();
            const Point2 p = project(a), q = project(b);
            valid = valid && std::isfinite(p.u) && std::isfinite(p.v) && std::isfinite(a.dot(m_normal));
            m_polygon.push_back(p);
            m_midpoint.push_back((a + b) * 0.5f);
            m_slotNode.push_back(n);
            // Shoelace sum, twice the signed area, so either winding passes the area test.
            area += p.u * q.v - q.u * p.v;
            offset += a.dot(m_normal);
            node.minU = std::min(node.minU, p.u);
            node.maxU = std::max(node.maxU, p.u);
            node.minV = std::min(node.minV, p.v);
            node.maxV = std::max(node.maxV, p.v);
            bool repeated = false;
            // A corner counts only if no earlier corner shares its index or position: corners 0,
            // 1, 1 give 2 and an unusable node.
            for (int i = 0; i < j; ++i) repeated = repeated || indices[i] == indices[j];
            if (!repeated && valid) {
                // Distinct positions, not only distinct indices.
                for (int i = 0; i < j && !repeated; ++i) repeated = (vertex(indices[i]) - a).lengthSquared() == 0.0f;
                if (!repeated) ++distinct;
            }
        }
        // Mean corner height along the normal, which locate compares to choose among stacked
        // floors.
        node.planeOffset = node.count > 0 ? offset / static_cast<float>(node.count) : 0.0f;
        node.usable = valid && distinct >= 3 && std::isfinite(area) && std::fabs(area) > 0.0f;
        if (node.usable)
            extent = std::max(extent, std::max(std::fabs(node.minU), std::max(std::fabs(node.maxU),
                                                   std::max(std::fabs(node.minV), std::fabs(node.maxV)))));
        else
            ++m_unusable;
    }
    // Tolerance scales with the largest absolute usable coordinate: 1000 gives 1e-3, anything up
    // to 1 keeps 1e-6.
    m_epsilon = std::max(1e-6f, extent * 1e-6f);

    // Connections out of range, to the node itself or to an unusable node stay -1, and unusable
    // nodes get no targets, so the search never enters them.
    m_target.assign(m_polygon.size(), -1);
    for (int n = 0; n < nodeCount; ++n) {
        const NodeInfo& node = m_nodes[n];
        if (!node.usable) continue;
        const int32_t* connections = mesh.getNode(n).getConnections();
        for (int j = 0; j < node.count; ++j) {
            const int c = connections[j];
            if (c >= 0 && c < nodeCount && c != n && m_nodes[c].usable) m_target[node.first + j] = c;
        }
    }
    buildGrid();
    m_cost.resize(m_polygon.size());
    m_parent.resize(m_polygon.size());
    m_stamp.assign(m_polygon.size(), 0);
    m_closedStamp.assign(m_polygon.size(), 0);
}

void NavMeshPathQuery::buildGrid() {
    float minU = FLT_MAX, minV = FLT_MAX, maxU = -FLT_MAX, maxV = -FLT_MAX;
    int usable = 0;
    for (const NodeInfo& node : m_nodes) {
        if (!node.usable) continue;
        ++usable;
        minU = std::min(minU, node.minU);
        minV = std::min(minV, node.minV);
        maxU = std::max(maxU, node.maxU);
        maxV = std::max(maxV, node.maxV);
    }
    // With no usable node the grid keeps zero columns and cellOf returns -1 for every point.
    if (usable == 0) return;
    // About one node per cell.
    int side = std::min(1024, std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(usable))))));
    // Extents of far-apart corners can pass the float range: then one cell
    // holds every node (the lookup stays right, only slower).
    const float extent = std::max(maxU - minU, maxV - minV);
    if (!std::isfinite(extent)) side = 1;
    m_gridMinU = minU;
    m_gridMinV = minV;
    // Square cells: extent 100 with side 4 gives cells of 25.
    m_cellSize = std::isfinite(extent) ? std::max(extent / static_cast<float>(side), m_epsilon) : FLT_MAX;
    // A cell index as the grid reads it, clamped before any conversion.
    auto cellIndex = [&](float position, float origin, int cells) {
        // Computed in double and checked before the cast, so a far or NaN position maps to the
        // first or last cell rather than an out-of-range int.
        const double index = (static_cast<double>(position) - origin) / m_cellSize;
        if (!(index > 0.0)) return 0;
        return index >= cells - 1 ? cells - 1 : static_cast<int>(index);
    };
    // The shorter axis gets fewer cells: spans of 100 in u and 20 in v with cells of 25 give 4
    // columns and 1 row.
    m_gridColumns = std::min(side, cellIndex(maxU, minU, side) + 1);
    m_gridRows = std::min(side, cellIndex(maxV, minV, side) + 1);
    auto range = [&](float lo, float hi, float origin, int cells, int& a, int& b) {
        // Widened by epsilon so a node touching a cell border is listed in both cells.
        a = cellIndex(lo - m_epsilon, origin, cells);
        b = cellIndex(hi + m_epsilon, origin, cells);
    };
    // Two-pass counting sort: pass 0 counts per cell, prefix sums become m_cellStart while counts
    // turn into write cursors, pass 1 scatters. Nodes go in ascending order, so each cell's list
    // is ascending.
    std::vector<int> counts(static_cast<size_t>(m_gridColumns) * m_gridRows + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < static_cast<int>(m_nodes.size()); ++n) {
            const NodeInfo& node = m_nodes[n];
            if (!node.usable) continue;
            int c0, c1, r0, r1;
            range(node.minU, node.maxU, m_gridMinU, m_gridColumns, c0, c1);
            range(node.minV, node.maxV, m_gridMinV, m_gridRows, r0, r1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const size_t cell = static_cast<size_t>(r) * m_gridColumns + c;
                    if (pass == 0)
                        ++counts[cell];
                    else
                        m_cellNodes[counts[cell]++] = n;
                }
        }
        if (pass == 0) {
            m_cellStart.assign(counts.size(), 0);
            int total = 0;
            for (size_t i = 0; i + 1 < counts.size(); ++i) {
                m_cellStart[i] = total;
                total += counts[i];
                counts[i] = m_cellStart[i];
            }
            // The extra last entry lets cell i span m_cellStart[i] to m_cellStart[i + 1].
            m_cellStart.back() = total;
            m_cellNodes.resize(total);
        }
    }
}

int NavMeshPathQuery::cellOf(Point2 p) const {
    if (m_gridColumns == 0) return -1;
    const float cu = (p.u - m_gridMinU) / m_cellSize, cv = (p.v - m_gridMinV) / m_cellSize;
    // Points within a thousandth of a cell outside the grid clamp into border cells; farther ones
    // return -1 and locate scans.
    if (!(cu >= -1e-3f && cv >= -1e-3f && cu < m_gridColumns + 1e-3f && cv < m_gridRows + 1e-3f)) return -1;
    const int c = std::min(m_gridColumns - 1, std::max(0, static_cast<int>(cu)));
    const int r = std::min(m_gridRows - 1, std::max(0, static_cast<int>(cv)));
    return r * m_gridColumns + c;
}

bool NavMeshPathQuery::contains(const NodeInfo& node, Point2 p) const {
    if (p.u < node.minU - m_epsilon || p.u > node.maxU + m_epsilon || p.v < node.minV - m_epsilon ||
        p.v > node.maxV + m_epsilon)
        return false;
    bool inside = false;
    for (int j = 0; j < node.count; ++j) {
        const Point2 a = m_polygon[node.first + j];
        const Point2 b = m_polygon[node.first + (j + 1) % node.count];
        // A point within epsilon of an edge is inside, so a shared edge belongs to both
        // neighbours.
        if (segmentDistanceSquared(p.u, p.v, a.u, a.v, b.u, b.v) <= m_epsilon * m_epsilon) return true;
        // Even-odd ray test; the straddle check means a.v differs from b.v, so the division is by
        // a nonzero value.
        if ((a.v > p.v) != (b.v > p.v) && p.u < a.u + (p.v - a.v) * (b.u - a.u) / (b.v - a.v)) inside = !inside;
    }
    return inside;
}

float NavMeshPathQuery::distanceTo(const NodeInfo& node, Point2 p) const {
    if (contains(node, p)) return 0.0f;
    float best = FLT_MAX;
    for (int j = 0; j < node.count; ++j) {
        const Point2 a = m_polygon[node.first + j];
        const Point2 b = m_polygon[node.first + (j + 1) % node.count];
        best = std::min(best, segmentDistanceSquared(p.u, p.v, a.u, a.v, b.u, b.v));
    }
    return std::sqrt(best);
}

int NavMeshPathQuery::locate(const Vector3& point) const {
    if (!finite(point)) return -1;
    const Point2 p = project(point);
    const float height = point.dot(m_normal);
    int best = -1;
    float bestHeight = FLT_MAX;
    const int cell = cellOf(p);
    if (cell >= 0) {
        for (int i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i) {
            const int n = m_cellNodes[i];
            const float h = std::fabs(height - m_nodes[n].planeOffset);
            // Among polygons holding p, the mean height closest along the normal wins, ties to the
            // lower index.
            if ((h < bestHeight || (h == bestHeight && n < best)) && contains(m_nodes[n], p)) {
                best = n;
                bestHeight = h;
            }
        }
    }
    if (best >= 0) return best;
    // Off every polygon: the nearest within the cube size. Rare, so a scan.
    float bestDistance = FLT_MAX;
    for (int n = 0; n < static_cast<int>(m_nodes.size()); ++n) {
        if (!m_nodes[n].usable) continue;
        const float d = distanceTo(m_nodes[n], p);
        const float h = std::fabs(height - m_nodes[n].planeOffset);
        // Reached only when no grid candidate holds p, so bestHeight is still FLT_MAX; nearest
        // within the cube size wins, then the smaller height gap, then the lower index since
        // comparisons are strict.
        if (d <= m_cubeSize && (d < bestDistance || (d == bestDistance && h < bestHeight))) {
            best = n;
            bestDistance = d;
            bestHeight = h;
        }
    }
    return best;
}

void NavMeshPathQuery::push(const HeapEntry& e) {
    m_heap.push_back(e);
    std::push_heap(m_heap.begin(), m_heap.end(), [](const HeapEntry& a, const HeapEntry& b) {
        return later(a.f, a.node, a.slot, b.f, b.node, b.slot);
    });
}

NavMeshPathQuery::HeapEntry NavMeshPathQuery::pop() {
    std::pop_heap(m_heap.begin(), m_heap.end(), [](const HeapEntry& a, const HeapEntry& b) {
        return later(a.f, a.node, a.slot, b.f, b.node, b.slot);
    });
    const HeapEntry e = m_heap.back();
    m_heap.pop_back();
    return e;
}

const NavPathResult* NavMeshPathQuery::findPath(const Vector3& from, const Vector3& to) {
    // Status starts at 1, so each early return without a path reports failure with no crossings.
    m_result.reset(from, to);
    const int startNode = locate(from), endNode = locate(to);
    if (startNode < 0 || endNode < 0) return &m_result;
    if (startNode == endNode) {
        m_result.setStatus(0);
        return &m_result;
    }
    if (++m_search == 0) {  // stamps wrapped: forget them all once
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        std::fill(m_closedStamp.begin(), m_closedStamp.end(), 0);
        m_search = 1;
    }
    // Slot -1 in an entry is the goal (the end point reached from `node`'s
    // crossing stored in its parent).
    m_heap.clear();
    int goalParent = -1;
    // Keeps the cheapest cost per slot; a cheaper one pushes a new entry and leaves the stale one
    // for the closed check to drop.
    auto relax = [&](int slot, float cost, int parent) {
        if (m_stamp[slot] == m_search && !(cost < m_cost[slot])) return;
        m_stamp[slot] = m_search;
        m_cost[slot] = cost;
        m_parent[slot] = parent;
        push({cost + (m_midpoint[slot] - to).length(), m_target[slot], slot});
    };
    const NodeInfo& start = m_nodes[startNode];
    for (int j = 0; j < start.count; ++j) {
        const int slot = start.first + j;
        // Start costs run from the start point to each crossable edge midpoint; parent -1 ends the
        // chain.
        if (m_target[slot] >= 0) relax(slot, (m_midpoint[slot] - from).length(), -1);
    }
    float goalCost = FLT_MAX;
    while (!m_heap.empty()) {
        const HeapEntry e = pop();
        if (e.slot < 0) break;  // the goal came first: nothing open is shorter
        if (m_closedStamp[e.slot] == m_search) continue;
        m_closedStamp[e.slot] = m_search;
        const float cost = m_cost[e.slot];
        const Vector3& here = m_midpoint[e.slot];
        const int node = m_target[e.slot];
        // Crossings into the end node are not expanded; each offers its total, and only an
        // improvement pushes a goal entry with f equal to that total.
        if (node == endNode) {
            const float total = cost + (here - to).length();
            if (total < goalCost) {
                goalCost = total;
                goalParent = e.slot;
                push({total, node, -1});
            }
            continue;
        }
        const NodeInfo& info = m_nodes[node];
        for (int j = 0; j < info.count; ++j) {
            const int slot = info.first + j;
            if (m_target[slot] < 0 || m_closedStamp[slot] == m_search) continue;
            relax(slot, cost + (m_midpoint[slot] - here).length(), e.slot);
        }
    }
    // Heap emptied without a goal entry: no path, status stays 1.
    if (goalParent < 0) return &m_result;
    std::vector<NavPathResult::Crossing>& crossings = m_result.crossings();
    // Walks parents back to a start slot; edge index is slot minus its node's first slot, so slot
    // 5 of a node with first 3 is edge 2.
    for (int slot = goalParent; slot >= 0; slot = m_parent[slot])
        crossings.push_back({m_slotNode[slot], slot - m_nodes[m_slotNode[slot]].first});
    std::reverse(crossings.begin(), crossings.end());
    m_result.setStatus(0);
    return &m_result;
}
