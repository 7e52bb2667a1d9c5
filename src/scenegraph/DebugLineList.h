#pragma once
#include "base/3d/Vector3.h"

#include <vector>

// Line segments collected for the debug view (pairs of points), each with
// a colour (yellow unless given).
class DebugLineList {
public:
    void clear() {
        m_points.clear();
        m_colors.clear();
    }
    void addLine(const Vector3& a, const Vector3& b);
    void addLine(const Vector3& a, const Vector3& b, const float* rgba);
    // Three axis circles of clamp(8 * radius, 8, 128) segments each.
    void addSphere(const Vector3& center, float radius);
    // A light's reach: its range as a sphere, and for a cone angle above
    // zero the cone's edge lines along the given axis.
    void addLight(const Vector3& position, const Vector3& axis, float range, float coneAngleRadians);
    const std::vector<Vector3>& getPoints() const { return m_points; }
    // Four floats per point.
    const std::vector<float>& getColors() const { return m_colors; }
    size_t getLineCount() const { return m_points.size() / 2; }

    static int sphereSegments(float radius);

private:
    std::vector<Vector3> m_points;
    std::vector<float> m_colors;
};
