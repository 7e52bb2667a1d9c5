/*
 * Turns a path search on a navigation mesh node into a Catmull-Rom curve and draws that curve as
 * debug lines. build gets a result from the node's query, reads the crossed edges from the node's
 * mesh, and hands the result back to the query whatever it held.
 */
#include "scenegraph/nav/NavigationPath.h"

#include "scenegraph/DebugLineList.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"

#include <vector>

bool NavigationPath::build(Node* meshNode, const Vector3& from, const Vector3& to) {
    NavigationMeshScenegraphNode* node = asNavigationMeshNode(meshNode);
    INavPathQuery* query = node ? node->getPathQuery() : nullptr;
    if (!query) return false;
    const NavPathResult* result = query->findPath(from, to);
    if (!result) return false;
    bool built = false;
    // Only status 0 builds a curve; any other status keeps the previous curve but still releases
    // the result.
    if (result->getStatus() == 0) {
        const NavigationMesh& mesh = node->getMesh();
        std::vector<Vector3> points;
        points.reserve(static_cast<size_t>(result->getNumCrossings()) + 4);
        // Start and end are each pushed twice as the outer controls, so the curve runs from start
        // to end: one crossing gives S, S, M, E, E, which is two segments.
        points.push_back(result->getStart());
        points.push_back(result->getStart());
        for (int i = 0; i < result->getNumCrossings(); ++i) {
            const int n = result->getCrossingNode(i), e = result->getCrossingEdge(i);
            // A crossing that names a node, edge or vertex out of range is skipped, and the path
            // is still built from the rest.
            if (n < 0 || n >= mesh.getNumNodes()) continue;
            const INavigationMeshNode& polygon = mesh.getNode(n);
            const int k = polygon.getNumIndices();
            if (e < 0 || e >= k) continue;
            const int a = polygon.getVertexIndices()[e], b = polygon.getVertexIndices()[e + 1 == k ? 0 : e + 1];
            if (a < 0 || b < 0 || a >= mesh.getNumVertices() || b >= mesh.getNumVertices()) continue;
            points.push_back((mesh.getVertex(a) + mesh.getVertex(b)) * 0.5f);
        }
        points.push_back(result->getEnd());
        points.push_back(result->getEnd());
        if (std::unique_ptr<CatmullRomSpline> curve = CatmullRomSpline::create(std::move(points))) {
            m_curve = std::move(curve);
            built = true;
        }
    }
    query->releaseResult(result);
    return built;
}

void NavigationPath::addDebugLines(DebugLineList& lines) const {
    static const float kColor[4] = {1.0f, 1.0f, 0.2f, 1.0f};
    if (!m_curve) return;
    // Doubled ends make the segment count the control points minus 3: five points give 2 segments
    // and 16 chords. The chords are equal in arc length, since t is the fraction of the length.
    const int steps = 8 * (m_curve->getNumControlPoints() - 3);
    Vector3 previous = m_curve->evaluate(0.0f);
    for (int i = 1; i <= steps; ++i) {
        const Vector3 next = m_curve->evaluate(static_cast<float>(i) / static_cast<float>(steps));
        lines.addLine(previous, next, kColor);
        previous = next;
    }
}
