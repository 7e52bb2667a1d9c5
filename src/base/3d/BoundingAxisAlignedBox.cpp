/*
 * Implements the axis-aligned box volume. Every growth goes through addPoint, which widens min and
 * max per axis, so the empty box left by clear starts at the first point added. Spheres are taken
 * in as the cube around them, and boxes moved by a matrix are taken in through all eight of their
 * corners.
 */
#include "base/3d/BoundingAxisAlignedBox.h"

#include "base/3d/BoundingSphere.h"

#include <algorithm>
#include <cmath>

void BoundingAxisAlignedBox::addPoint(const Vector3& p) {
    m_min = Vector3(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
    m_max = Vector3(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
}

// A sphere becomes its enclosing cube: centre (1,2,3) with radius 2 gives min (-1,0,1) and max
// (3,4,5).
void BoundingAxisAlignedBox::copy(const BoundingVolume& other) {
    if (other.getKind() == SPHERE) {
        const auto& s = static_cast<const BoundingSphere&>(other);
        const Vector3 r(s.radius(), s.radius(), s.radius());
        m_min = s.center() - r;
        m_max = s.center() + r;
    } else {
        const auto& b = static_cast<const BoundingAxisAlignedBox&>(other);
        m_min = b.m_min;
        m_max = b.m_max;
    }
}

void BoundingAxisAlignedBox::clear() {
    m_min = Vector3(kEmpty, kEmpty, kEmpty);
    m_max = Vector3(-kEmpty, -kEmpty, -kEmpty);
}

void BoundingAxisAlignedBox::merge(const BoundingVolume& other, const Matrix4* matrix) {
    if (other.getKind() == SPHERE) {
        // The sphere is copied so the matrix moves this local copy, not the caller's sphere.
        BoundingSphere s(static_cast<const BoundingSphere&>(other));
        if (matrix) s.transform(*matrix);
        const Vector3 r(s.radius(), s.radius(), s.radius());
        addPoint(s.center() - r);
        addPoint(s.center() + r);
        return;
    }
    const auto& b = static_cast<const BoundingAxisAlignedBox&>(other);
    // An empty box would add its ±1e33 corners and blow this box up to that size.
    if (b.isEmpty()) return;
    if (!matrix) {
        addPoint(b.m_min);
        addPoint(b.m_max);
        return;
    }
    // All eight corners: under a rotation the two extreme corners alone do
    // not bound the moved box.
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner((i & 1) ? b.m_max.x : b.m_min.x, (i & 2) ? b.m_max.y : b.m_min.y,
                             (i & 4) ? b.m_max.z : b.m_min.z);
        addPoint(matrix->transformPoint(corner));
    }
}

// Points on the faces count as inside; an empty box holds no point, because some axis has min
// above max.
bool BoundingAxisAlignedBox::containsPoint(const Vector3& p) const {
    return p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z &&
           p.z <= m_max.z;
}

void BoundingAxisAlignedBox::transform(const Matrix4& m) {
    // The corners are saved before clear empties the box they come from.
    const Vector3 lo = m_min, hi = m_max;
    clear();
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        addPoint(m.transformPoint(corner));
    }
}

// m_center is filled only here.
Vector3 BoundingAxisAlignedBox::getCenter() {
    m_center = (m_min + m_max) * 0.5f;
    return m_center;
}

bool BoundingAxisAlignedBox::getRayIntersection(const Vector3& o, const Vector3& dir, float& t) const {
    const Vector3 normals[6] = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0),
                                Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1)};
    const float ds[6] = {-m_min.x, m_max.x, -m_min.y, m_max.y, -m_min.z, m_max.z};
    t = 0.0f;
    for (int i = 0; i < 6; ++i) {
        // s is the signed distance from the origin to face i, positive on the box side: for face 0
        // it is o.x - min.x.
        const float s = normals[i].dot(o) + ds[i];
        if (std::fabs(s) < 0.00001f) return true;
        // This is the line parameter where the direction meets face i; a negative or NaN t is
        // skipped by the next test.
        t = -s / normals[i].dot(dir);
        if (!(t >= 0.0f)) continue;
        const Vector3 h = o + dir * t;
        bool inside = true;
        for (int j = 0; j < 6 && inside; ++j)
            if (j != i && !(normals[j].dot(h) + ds[j] + 0.00015f >= 0.0f)) inside = false;
        if (inside) return true;
    }
    return false;
}
