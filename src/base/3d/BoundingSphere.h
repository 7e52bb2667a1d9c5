/*
 * Declares the sphere kind of BoundingVolume as a centre and radius, with a sphere-only merge for
 * callers that already hold a centre and radius.
 */
#pragma once
#include "base/3d/BoundingVolume.h"

#include <cstddef>

// A sphere; radius 0 marks it empty for merging.
class BoundingSphere : public BoundingVolume {
public:
    BoundingSphere() : BoundingVolume(SPHERE) {}
    BoundingSphere(const Vector3& center, float radius) : BoundingVolume(SPHERE), m_center(center), m_radius(radius) {}
    // Centred on the box of `count` points (three floats each, `strideBytes`
    // apart), reaching the farthest of them.
    static BoundingSphere aroundPoints(const void* first, size_t count, size_t strideBytes);
    // The kind comes from the copied base; the assignment below leaves the kind untouched, since
    // both sides are spheres.
    BoundingSphere(const BoundingSphere& o) : BoundingVolume(o), m_center(o.m_center), m_radius(o.m_radius) {}
    BoundingSphere& operator=(const BoundingSphere& o) {
        m_center = o.m_center;
        m_radius = o.m_radius;
        return *this;
    }

    // Nothing is checked: a radius of 0 makes the sphere empty for later merges.
    void set(const Vector3& center, float radius) {
        m_center = center;
        m_radius = radius;
    }
    const Vector3& center() const { return m_center; }
    float radius() const { return m_radius; }

    void copy(const BoundingVolume& other) override;
    void clear() override;
    void merge(const BoundingVolume& other, const Matrix4* matrix) override;
    // Sphere-only merge used on the hot paths of node bounds.
    void mergeSphere(const Vector3& center, float radius);
    bool intersects(const BoundingVolume& other) const override;
    bool isInside(const CullingBody& body) const override;
    bool intersectsRay(const Vector3& origin, const Vector3& direction) const override;
    bool getRayIntersection(const Vector3& origin, const Vector3& direction, float& distance) const override;
    bool containsPoint(const Vector3& p) const override;
    void transform(const Matrix4& matrix) override;
    Vector3 getCenter() override { return m_center; }
    float getRadius() const override { return m_radius; }
    BoundingVolume* clone() const override { return new BoundingSphere(*this); }

private:
    Vector3 m_center;
    // 0 by default, so a fresh sphere is empty and the first merge replaces it.
    float m_radius = 0.0f;
};
