#pragma once
#include "base/3d/CullingBody.h"
#include "base/3d/Vector3.h"

// Everything within a distance of a point (the reach of a point light).
class SphereCullingBody : public CullingBody {
public:
    void set(const Vector3& center, float radius) {
        m_center = center;
        m_radius = radius;
    }
    bool containsPoint(const Vector3& p) const override { return (p - m_center).lengthSquared() < m_radius * m_radius; }
    bool intersectsSphere(const Vector3& center, float radius) const override {
        const float reach = m_radius + radius;
        return (center - m_center).lengthSquared() < reach * reach;
    }

private:
    Vector3 m_center;
    float m_radius = 0.0f;
};
