/*
 * Implements the clipped convex body. The faces live in m_polygons. Each clip writes the surviving
 * parts into m_next through slot and then swaps the two lists, so storage is reused from call to
 * call. Faces are clipped one at a time against one plane. The points where the body is cut are
 * gathered in m_cut and closed into one new face.
 */
#include "base/3d/ConvexBody.h"

#include <algorithm>
#include <cmath>

ConvexBody::Polygon& ConvexBody::slot(std::vector<Polygon>& list, int index) {
    // The list only grows; slots past m_count stay allocated for later use.
    if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1);
    Polygon& polygon = list[static_cast<size_t>(index)];
    polygon.clear();
    return polygon;
}

void ConvexBody::setFrustum(const Vector3 c[8]) {
    // Corner index: x + 2 y + 4 z, each 0 for -1 and 1 for 1.
    static const int kFaces[6][4] = {
        {0, 2, 3, 1},  // near (z = -1)
        {4, 5, 7, 6},  // far
        {0, 4, 6, 2},  // left (x = -1)
        {1, 3, 7, 5},  // right
        {0, 1, 5, 4},  // bottom (y = -1)
        {2, 6, 7, 3},  // top
    };
    for (int f = 0; f < 6; ++f) {
        Polygon& polygon = slot(m_polygons, f);
        for (int corner : kFaces[f]) polygon.push_back(c[corner]);
    }
    // Polygons past the sixth stay allocated as storage but are no longer part of the body.
    m_count = 6;
}

void ConvexBody::setBox(const Vector3& lo, const Vector3& hi) {
    Vector3 c[8];
    // Same corner order as setFrustum: bit 0 picks x, bit 1 y and bit 2 z from hi instead of lo.
    for (int i = 0; i < 8; ++i) c[i] = Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    setFrustum(c);
}

void ConvexBody::clip(const Vector3& normal, float offset) {
    int kept = 0;
    m_cut.clear();
    bool removed = false;
    for (int p = 0; p < m_count; ++p) {
        const Polygon& polygon = m_polygons[static_cast<size_t>(p)];
        // Taken at index kept, so a face that ends up with fewer than three points has its slot
        // reused by the next face.
        Polygon& out = slot(m_next, kept);
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            const Vector3& a = polygon[i];
            const Vector3& b = polygon[(i + 1) % n];
            const float da = normal.dot(a) + offset, db = normal.dot(b) + offset;
            if (da >= 0.0f) out.push_back(a);
            else removed = true;
            if (da == 0.0f) m_cut.push_back(a);  // a corner on the plane bounds the cut too
            // The edge crosses the plane at t = da/(da - db), so da 2 and db -2 give the midpoint.
            // An edge shared by two faces is crossed from both of them, so its point enters m_cut
            // once per face.
            if ((da >= 0.0f) != (db >= 0.0f)) {
                const float t = da / (da - db);
                const Vector3 q = a + (b - a) * t;
                out.push_back(q);
                m_cut.push_back(q);
            }
        }
        if (out.size() >= 3) ++kept;
    }
    // A closing face is added only when something was cut away; a plane that merely touches or
    // misses the body adds none.
    if (removed && m_cut.size() >= 3) {
        // The cut is convex: order its points by angle around their centre
        // in the plane.
        Vector3 centre;
        for (const Vector3& q : m_cut) centre = centre + q;
        centre = centre * (1.0f / static_cast<float>(m_cut.size()));
        const Vector3 n = normal.normalized();
        // The helper axis is far from parallel to n, so the cross product does not vanish; u and v
        // then span the cutting plane.
        const Vector3 u = (std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0)).cross(n).normalized();
        const Vector3 v = n.cross(u);
        std::sort(m_cut.begin(), m_cut.end(), [&](const Vector3& a, const Vector3& b) {
            const Vector3 da = a - centre, db = b - centre;
            return std::atan2(da.dot(v), da.dot(u)) < std::atan2(db.dot(v), db.dot(u));
        });
        Polygon& closing = slot(m_next, kept++);
        closing.insert(closing.end(), m_cut.begin(), m_cut.end());
    }
    // The old list becomes the scratch list for the next clip.
    std::swap(m_polygons, m_next);
    m_count = kept;
}

void ConvexBody::clipByBox(const Vector3& lo, const Vector3& hi) {
    // Normal (1,0,0) with offset -lo.x keeps x - lo.x ≥ 0, that is x ≥ lo.x; the other five planes
    // follow the same pattern.
    clip(Vector3(1, 0, 0), -lo.x);
    clip(Vector3(-1, 0, 0), hi.x);
    clip(Vector3(0, 1, 0), -lo.y);
    clip(Vector3(0, -1, 0), hi.y);
    clip(Vector3(0, 0, 1), -lo.z);
    clip(Vector3(0, 0, -1), hi.z);
}

void ConvexBody::collectPoints(float tolerance, std::vector<Vector3>& points) const {
    points.clear();
    for (int p = 0; p < m_count; ++p)
        for (const Vector3& q : m_polygons[static_cast<size_t>(p)]) {
            bool known = false;
            // A linear search against every point kept so far; the first point of a close group is
            // the one kept.
            for (const Vector3& r : points)
                if (std::fabs(q.x - r.x) <= tolerance && std::fabs(q.y - r.y) <= tolerance &&
                    std::fabs(q.z - r.z) <= tolerance) {
                    known = true;
                    break;
                }
            if (!known) points.push_back(q);
        }
}
