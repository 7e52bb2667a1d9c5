/*
 * Collects coloured debug line segments, with helpers that break spheres and light cones into
 * segments through addLine. Each segment adds two points and two RGBA colours, which keeps the
 * colour array at four floats per point.
 */
#include "scenegraph/DebugLineList.h"

#include <algorithm>
#include <cmath>

void DebugLineList::addLine(const Vector3& a, const Vector3& b) {
    static const float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    addLine(a, b, kYellow);
}

void DebugLineList::addLine(const Vector3& a, const Vector3& b, const float* rgba) {
    m_points.push_back(a);
    m_points.push_back(b);
    m_colors.insert(m_colors.end(), rgba, rgba + 4);
    m_colors.insert(m_colors.end(), rgba, rgba + 4);
}

int DebugLineList::sphereSegments(float radius) {
    // The value is truncated and clamped to [8, 128]: radius 0.5 gives 8, radius 3 gives 24 and
    // radius 20 gives 128.
    return static_cast<int>(std::max(8.0f, std::min(128.0f, 8.0f * radius)));
}

void DebugLineList::addSphere(const Vector3& c, float r) {
    const int n = sphereSegments(r);
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 previous;
        // n + 1 points give n segments, and the last point at 2π closes the circle.
        for (int i = 0; i <= n; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            const float u = std::cos(a) * r, v = std::sin(a) * r;
            Vector3 p = axis == 0 ? Vector3(0.0f, u, v) : (axis == 1 ? Vector3(u, 0.0f, v) : Vector3(u, v, 0.0f));
            p += c;
            if (i > 0) addLine(previous, p);
            previous = p;
        }
    }
}

void DebugLineList::addLight(const Vector3& position, const Vector3& axis, float range, float coneAngle) {
    // Without a cone, the light is drawn only as its range sphere, and no edge lines are added.
    if (coneAngle <= 0.0f) {
        addSphere(position, range);
        return;
    }
    const Vector3 d = axis.normalized();
    // The helper must not be nearly parallel to the axis, otherwise the cross product would
    // vanish.
    const Vector3 helper = std::fabs(d.y) < 0.9f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(1.0f, 0.0f, 0.0f);
    const Vector3 u = d.cross(helper).normalized(), v = d.cross(u);
    const float h = coneAngle * 0.5f;
    for (int i = 0; i < 8; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 8.0f;
        // Each of the 8 edge rays leans h away from the axis. A cone of π/2 radians gives h = π/4.
        const Vector3 dir = d * std::cos(h) + (u * std::cos(a) + v * std::sin(a)) * std::sin(h);
        addLine(position, position + dir * range);
    }
}
