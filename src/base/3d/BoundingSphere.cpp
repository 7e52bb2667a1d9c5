/*
 * Implements the sphere volume, where radius 0 means empty. mergeSphere grows a sphere to the
 * smallest sphere holding both. merge, copy and intersects act only on other spheres and ignore
 * boxes. The ray tests treat the direction as unit length. aroundPoints builds a sphere from a
 * strided array of points.
 */
#include "base/3d/BoundingSphere.h"

#include "base/3d/BoundingAxisAlignedBox.h"
#include "base/3d/CullingBody.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void BoundingSphere::copy(const BoundingVolume& other) {
    if (other.getKind() != SPHERE) return;
    *this = static_cast<const BoundingSphere&>(other);
}

void BoundingSphere::clear() {
    m_center = Vector3();
    m_radius = 0.0f;
}

void BoundingSphere::merge(const BoundingVolume& other, const Matrix4* matrix) {
    if (other.getKind() != SPHERE) return;
    const auto& s = static_cast<const BoundingSphere&>(other);
    // Under non-uniform scale, the largest axis scale keeps the moved sphere enclosing the
    // original.
    if (matrix) mergeSphere(matrix->transformPoint(s.m_center), s.m_radius * matrix->getMaxAxisScale());
    else mergeSphere(s.m_center, s.m_radius);
}

void BoundingSphere::mergeSphere(const Vector3& c2, float r2) {
    // An empty sphere takes the other one whole, whatever its radius.
    if (m_radius == 0.0f) {
        m_center = c2;
        m_radius = r2;
        return;
    }
    const Vector3 d = m_center - c2;
    const float s = d.lengthSquared();
    const float e = m_radius - r2;
    // Here dist is greater than |r1 - r2|, so neither sphere holds the other. For example, radius
    // 1 at the origin merged with radius 1 at (4,0,0): dist 4 and t = 0.5 give centre (2,0,0) and
    // radius 3.
    if (s > e * e) {
        const float dist = std::sqrt(s);
        const float t = (m_radius + dist - r2) / (2.0f * dist);
        m_center = c2 + d * t;
        m_radius = (r2 + dist + m_radius) * 0.5f;
    } else if (e < 0.0f) {
        m_center = c2;
        m_radius = r2;
    }
}

bool BoundingSphere::intersects(const BoundingVolume& other) const {
    if (other.getKind() != SPHERE) return false;
    const auto& s = static_cast<const BoundingSphere&>(other);
    const float r = m_radius + s.m_radius;
    // Touching spheres count as intersecting.
    return (m_center - s.m_center).lengthSquared() <= r * r;
}

bool BoundingSphere::isInside(const CullingBody& body) const { return body.intersectsSphere(m_center, m_radius); }

bool BoundingSphere::intersectsRay(const Vector3& o, const Vector3& dir) const {
    const Vector3 oc = o - m_center;
    const float b = dir.dot(oc);
    // Discriminant of |o + t·dir - c|² = r² with a unit dir; this tests the whole line, not only
    // the forward ray.
    return b * b - (oc.lengthSquared() - m_radius * m_radius) >= 0.0f;
}

bool BoundingSphere::getRayIntersection(const Vector3& o, const Vector3& dir, float& t) const {
    const Vector3 oc = o - m_center;
    const float b = dir.dot(oc);
    const float disc = b * b - (oc.lengthSquared() - m_radius * m_radius);
    if (disc >= 0.0f) {
        // The nearer root; it is negative when the origin is inside the sphere or past it.
        t = -b - std::sqrt(disc);
        return true;
    }
    t = std::numeric_limits<float>::infinity();
    return false;
}

bool BoundingSphere::containsPoint(const Vector3& p) const {
    return m_radius * m_radius >= (p - m_center).lengthSquared();
}

void BoundingSphere::transform(const Matrix4& m) {
    m_center = m.transformPoint(m_center);
    m_radius *= m.getMaxAxisScale();
}

BoundingSphere BoundingSphere::aroundPoints(const void* first, size_t count, size_t strideBytes) {
    // A null pointer or no points give the empty sphere.
    if (!first || count == 0) return BoundingSphere();
    const unsigned char* bytes = static_cast<const unsigned char*>(first);
    auto point = [&](size_t i) {
        Vector3 p;
        // memcpy copies the three floats from wherever the stride puts them, whatever their
        // alignment.
        std::memcpy(&p.x, bytes + i * strideBytes, 3 * sizeof(float));
        return p;
    };
    Vector3 lo = point(0), hi = lo;
    for (size_t i = 1; i < count; ++i) {
        const Vector3 p = point(i);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    const Vector3 centre = (lo + hi) * 0.5f;
    float farthest = 0.0f;
    // The radius reaches the farthest point from the box centre: (0,0,0), (2,0,0) and (0,2,0) give
    // centre (1,1,0) and radius √2.
    for (size_t i = 0; i < count; ++i) farthest = std::max(farthest, (point(i) - centre).lengthSquared());
    return BoundingSphere(centre, std::sqrt(farthest));
}
