/*
 * Extracts the six clip planes of a combined projection-view matrix and culls points and spheres
 * against them. Each plane is normalised, so the sphere test can compare a signed distance
 * directly with a radius.
 */
#include "base/3d/Frustum.h"

void Frustum::setFromMatrix(const Matrix4& m) {
    // Row r of a column-major matrix: m[r], m[4 + r], m[8 + r], m[12 + r].
    auto combine = [&m](int row, float sign) {
        // Each plane is the w row plus sign times row r: for RIGHT that is w - x, which is
        // positive where clip x < w.
        Plane p(Vector3(m[3] + sign * m[row], m[7] + sign * m[4 + row], m[11] + sign * m[8 + row]),
                m[15] + sign * m[12 + row]);
        p.normalize();
        return p;
    };
    m_planes[RIGHT] = combine(0, -1.0f);
    m_planes[LEFT] = combine(0, 1.0f);
    m_planes[BOTTOM] = combine(1, 1.0f);
    m_planes[TOP] = combine(1, -1.0f);
    m_planes[FAR_PLANE] = combine(2, -1.0f);
    m_planes[NEAR_PLANE] = combine(2, 1.0f);
}

bool Frustum::containsPoint(const Vector3& p) const {
    for (const Plane& plane : m_planes)
        if (plane.distance(p) <= 0.0f) return false;
    return true;
}

bool Frustum::intersectsSphere(const Vector3& c, float r) const {
    for (const Plane& plane : m_planes)
        if (plane.distance(c) <= -r) return false;
    return true;
}
