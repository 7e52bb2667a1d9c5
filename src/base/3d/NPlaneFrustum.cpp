/*
 * Keeps planes in a fixed array filled from the front and culls by the same rules as Frustum,
 * using only the first m_count planes.
 */
#include "base/3d/NPlaneFrustum.h"

bool NPlaneFrustum::addPlane(const Plane& plane) {
    // A full array refuses the plane and keeps the existing ones.
    if (m_count >= kMaxPlanes) return false;
    m_planes[m_count++] = plane;
    return true;
}

bool NPlaneFrustum::containsPoint(const Vector3& p) const {
    for (int i = 0; i < m_count; ++i)
        if (m_planes[i].distance(p) <= 0.0f) return false;
    return true;
}

bool NPlaneFrustum::intersectsSphere(const Vector3& c, float r) const {
    for (int i = 0; i < m_count; ++i)
        if (m_planes[i].distance(c) <= -r) return false;
    return true;
}
