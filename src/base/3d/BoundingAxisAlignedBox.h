/*
 * Declares the box kind of BoundingVolume, stored as two corners plus a cached centre. A box is
 * empty when min is above max on some axis, which isEmpty checks and merge relies on.
 */
#pragma once
#include "base/3d/BoundingVolume.h"

// An axis-aligned box. The empty box has its minimum at +1e33 and its
// maximum at -1e33 so that the first point sets both corners.
class BoundingAxisAlignedBox : public BoundingVolume {
public:
    // Far beyond any scene coordinate, so the first real point replaces both corners.
    static constexpr float kEmpty = 1e33f;

    BoundingAxisAlignedBox() : BoundingVolume(AXIS_ALIGNED_BOX) {}
    BoundingAxisAlignedBox(const Vector3& minimum, const Vector3& maximum)
        : BoundingVolume(AXIS_ALIGNED_BOX), m_min(minimum), m_max(maximum) {}
    BoundingAxisAlignedBox(const BoundingAxisAlignedBox& o)
        : BoundingVolume(o), m_min(o.m_min), m_max(o.m_max), m_center(o.m_center) {}
    // Only the corners and the cached centre are copied; the base kind stays the box kind.
    BoundingAxisAlignedBox& operator=(const BoundingAxisAlignedBox& o) {
        m_min = o.m_min;
        m_max = o.m_max;
        m_center = o.m_center;
        return *this;
    }

    const Vector3& getMin() const { return m_min; }
    const Vector3& getMax() const { return m_max; }
    bool isEmpty() const { return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z; }
    void addPoint(const Vector3& p);

    void copy(const BoundingVolume& other) override;
    void clear() override;
    void merge(const BoundingVolume& other, const Matrix4* matrix) override;
    bool intersects(const BoundingVolume&) const override { return false; }
    bool isInside(const CullingBody&) const override { return false; }
    bool intersectsRay(const Vector3&, const Vector3&) const override { return false; }
    bool getRayIntersection(const Vector3& origin, const Vector3& direction, float& distance) const override;
    bool containsPoint(const Vector3& p) const override;
    void transform(const Matrix4& matrix) override;
    Vector3 getCenter() override;
    // A box reports no radius.
    float getRadius() const override { return 0.0f; }
    BoundingVolume* clone() const override { return new BoundingAxisAlignedBox(*this); }

private:
    Vector3 m_min{kEmpty, kEmpty, kEmpty};
    Vector3 m_max{-kEmpty, -kEmpty, -kEmpty};
    // Valid only after getCenter has been called since the corners last changed.
    Vector3 m_center;
};
