/*
 * Plane helpers that keep the n . p + d form: normalising, building a plane from points, moving it
 * by a matrix, and intersecting it with rays and other planes.
 */
#include "base/3d/Plane.h"

#include <cmath>

void Plane::normalize() {
    const float l = normal.length();
    // A zero normal is left as it is instead of being divided by zero. d scales with the normal,
    // so the plane's set of points stays the same.
    if (l <= 0.0f) return;
    const float inv = 1.0f / l;
    normal *= inv;
    d *= inv;
}

Plane Plane::fromPoints(const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = (b - c).cross(a - c).normalized();
    return Plane(n, -n.dot(c));
}

Plane Plane::transformed(const Matrix4& m) const {
    const Vector3 n = m.transformDirection(normal).normalized();
    // When the normal has unit length, normal * -d is the plane's point nearest the origin. That
    // point is moved as a point, and d is recomputed from it.
    const Vector3 q = m.transformPoint(normal * -d);
    return Plane(n, -n.dot(q));
}

bool Plane::intersectRay(const Vector3& origin, const Vector3& direction, Vector3& point) const {
    const float den = normal.dot(direction);
    if (std::fabs(den) < 0.0001f) return false;
    const float t = -(normal.dot(origin) + d) / den;
    point = origin + direction * t;
    return true;
}

bool Plane::intersectPlanes(const Plane& p1, const Plane& p2, Vector3& point, Vector3& direction) {
    const Vector3 u = p2.normal.cross(p1.normal);
    if (u.length() < 1e-6f) {
        point = Vector3();
        direction = Vector3();
        return false;
    }
    // Zero on the axis where the line is steepest, solve the 2x2 system for
    // the other two coordinates.
    const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    // The det below equals -u[axis], the largest component of the line direction, so the 2x2
    // system is as well conditioned as it can be.
    const int axis = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    const float a1 = p1.normal[i], b1 = p1.normal[j], a2 = p2.normal[i], b2 = p2.normal[j];
    const float det = a1 * b2 - a2 * b1;
    Vector3 p;
    p[i] = (-p1.d * b2 + p2.d * b1) / det;
    p[j] = (-a1 * p2.d + a2 * p1.d) / det;
    point = p;
    direction = u.normalized();
    return true;
}
