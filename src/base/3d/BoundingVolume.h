#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

class CullingBody;

// A sphere or an axis-aligned box behind one interface. Operations taking a
// second volume look at its kind; pairs that do not apply are ignored.
class BoundingVolume {
public:
    enum Kind { SPHERE = 0, AXIS_ALIGNED_BOX = 1 };

    explicit BoundingVolume(int kind) : m_kind(kind) {}
    virtual ~BoundingVolume() = default;

    int getKind() const { return m_kind; }

    virtual void copy(const BoundingVolume& other) = 0;
    virtual void clear() = 0;
    // Grows to enclose the other volume, moved by the matrix when given.
    virtual void merge(const BoundingVolume& other, const Matrix4* matrix) = 0;
    virtual bool intersects(const BoundingVolume& other) const = 0;
    virtual bool isInside(const CullingBody& body) const = 0;
    // The whole line through origin along the (unit) direction.
    virtual bool intersectsRay(const Vector3& origin, const Vector3& direction) const = 0;
    virtual bool getRayIntersection(const Vector3& origin, const Vector3& direction, float& distance) const = 0;
    virtual bool containsPoint(const Vector3& p) const = 0;
    virtual void transform(const Matrix4& matrix) = 0;
    virtual Vector3 getCenter() = 0;
    virtual float getRadius() const = 0;
    // A new volume of the same kind, owned by the caller.
    virtual BoundingVolume* clone() const = 0;

protected:
    BoundingVolume(const BoundingVolume&) = default;
    BoundingVolume& operator=(const BoundingVolume&) = default;

private:
    int m_kind;
};
