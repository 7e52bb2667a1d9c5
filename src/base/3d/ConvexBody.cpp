#include "base/3d/ConvexBody.h"

#include <algorithm>
#include <cmath>

void ConvexBody::setFrustum(const Vector3 c[8]) {
    // Corner index: x + 2 y + 4 z, each 0 for -1 and 1 for 1.
    m_polygons = {
        {c[0], c[2], c[3], c[1]},  // near (z = -1)
        {c[4], c[5], c[7], c[6]},  // far
        {c[0], c[4], c[6], c[2]},  // left (x = -1)
        {c[1], c[3], c[7], c[5]},  // right
        {c[0], c[1], c[5], c[4]},  // bottom (y = -1)
        {c[2], c[6], c[7], c[3]},  // top
    };
}

void ConvexBody::setBox(const Vector3& lo, const Vector3& hi) {
    Vector3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    setFrustum(c);
}

void ConvexBody::clip(const Vector3& normal, float offset) {
    std::vector<Polygon> kept;
    std::vector<Vector3> cut;
    bool removed = false;
    for (const Polygon& polygon : m_polygons) {
        Polygon out;
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            const Vector3& a = polygon[i];
            const Vector3& b = polygon[(i + 1) % n];
            const float da = normal.dot(a) + offset, db = normal.dot(b) + offset;
            if (da >= 0.0f) out.push_back(a);
            else removed = true;
            if (da == 0.0f) cut.push_back(a);  // a corner on the plane bounds the cut too
            if ((da >= 0.0f) != (db >= 0.0f)) {
                const float t = da / (da - db);
                const Vector3 p = a + (b - a) * t;
                out.push_back(p);
                cut.push_back(p);
            }
        }
        if (out.size() >= 3) kept.push_back(std::move(out));
    }
    if (removed && cut.size() >= 3) {
        // The cut is convex: order its points by angle around their centre
        // in the plane.
        Vector3 centre;
        for (const Vector3& p : cut) centre = centre + p;
        centre = centre * (1.0f / static_cast<float>(cut.size()));
        const Vector3 n = normal.normalized();
        Vector3 u = (std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0)).cross(n).normalized();
        const Vector3 v = n.cross(u);
        std::sort(cut.begin(), cut.end(), [&](const Vector3& a, const Vector3& b) {
            const Vector3 da = a - centre, db = b - centre;
            return std::atan2(da.dot(v), da.dot(u)) < std::atan2(db.dot(v), db.dot(u));
        });
        kept.push_back(std::move(cut));
    }
    m_polygons = std::move(kept);
}

void ConvexBody::clipByBox(const Vector3& lo, const Vector3& hi) {
    clip(Vector3(1, 0, 0), -lo.x);
    clip(Vector3(-1, 0, 0), hi.x);
    clip(Vector3(0, 1, 0), -lo.y);
    clip(Vector3(0, -1, 0), hi.y);
    clip(Vector3(0, 0, 1), -lo.z);
    clip(Vector3(0, 0, -1), hi.z);
}

std::vector<Vector3> ConvexBody::collectPoints(float tolerance) const {
    std::vector<Vector3> points;
    for (const Polygon& polygon : m_polygons)
        for (const Vector3& p : polygon) {
            bool known = false;
            for (const Vector3& q : points)
                if (std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance &&
                    std::fabs(p.z - q.z) <= tolerance) {
                    known = true;
                    break;
                }
            if (!known) points.push_back(p);
        }
    return points;
}
