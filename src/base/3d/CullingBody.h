#pragma once
#include "base/3d/Vector3.h"

// A convex volume that bounding volumes are tested against.
class CullingBody {
public:
    virtual ~CullingBody() = default;
    // A point on a plane is outside.
    virtual bool containsPoint(const Vector3& p) const = 0;
    // Conservative: a sphere near an outside corner may pass.
    virtual bool intersectsSphere(const Vector3& center, float radius) const = 0;
};
