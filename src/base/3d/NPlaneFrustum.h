#pragma once
#include "base/3d/CullingBody.h"
#include "base/3d/Plane.h"

// A convex volume of up to 20 planes; with no planes it contains
// everything.
class NPlaneFrustum : public CullingBody {
public:
    static constexpr int kMaxPlanes = 20;

    // False when full.
    bool addPlane(const Plane& plane);
    void clear() { m_count = 0; }
    int getNumPlanes() const { return m_count; }
    const Plane& getPlane(int i) const { return m_planes[i]; }

    bool containsPoint(const Vector3& p) const override;
    bool intersectsSphere(const Vector3& center, float radius) const override;

private:
    Plane m_planes[kMaxPlanes];
    int m_count = 0;
};
