#pragma once
#include "base/3d/CullingBody.h"
#include "base/3d/Matrix4.h"
#include "base/3d/Plane.h"

// The six planes of a view volume: right, left, bottom, top, far, near.
class Frustum : public CullingBody {
public:
    enum PlaneIndex { RIGHT = 0, LEFT, BOTTOM, TOP, FAR_PLANE, NEAR_PLANE, PLANE_COUNT };

    // Planes from projection * view.
    void setFromMatrix(const Matrix4& m);
    const Plane& getPlane(int i) const { return m_planes[i]; }

    bool containsPoint(const Vector3& p) const override;
    bool intersectsSphere(const Vector3& center, float radius) const override;

private:
    Plane m_planes[PLANE_COUNT];
};
