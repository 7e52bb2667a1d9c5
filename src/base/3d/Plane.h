#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

// A plane n . p + d = 0; points with n . p + d > 0 are on the inner side.
struct Plane {
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float d = 0.0f;

    Plane() = default;
    Plane(const Vector3& n, float distance) : normal(n), d(distance) {}

    float distance(const Vector3& p) const { return normal.dot(p) + d; }
    // Scales normal and distance so that the normal has unit length.
    void normalize();

    // The plane through A, B, C: n = normalise((B - C) x (A - C)).
    static Plane fromPoints(const Vector3& a, const Vector3& b, const Vector3& c);
    // The plane moved by an affine matrix.
    Plane transformed(const Matrix4& m) const;
    // Where the ray o + t dir meets the plane; false when (nearly) parallel.
    // t may be negative.
    bool intersectRay(const Vector3& origin, const Vector3& direction, Vector3& point) const;
    // The line where two planes meet: false, with point and direction zero,
    // when they are parallel.
    static bool intersectPlanes(const Plane& p1, const Plane& p2, Vector3& point, Vector3& direction);
};
