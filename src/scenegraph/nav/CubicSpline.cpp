#include "scenegraph/nav/CubicSpline.h"

#include <cmath>

std::unique_ptr<CubicSpline> CubicSpline::create(std::vector<Vector3> points, bool closed) {
    if (points.size() < 2 || !allFinite(points)) return nullptr;
    std::unique_ptr<CubicSpline> spline(new CubicSpline(std::move(points), closed));
    if (!std::isfinite(spline->getTotalLength())) return nullptr;
    return spline;
}

CubicSpline::CubicSpline(std::vector<Vector3> points, bool closed) : Spline(std::move(points), closed) {
    const int n = getNumControlPoints();
    if (!closed) {
        m_start = m_points[0] * 2.0f - m_points[1];
        m_end = m_points[n - 1] * 2.0f - m_points[n - 2];
    }
    // N + 1 entries; an open curve ends one segment before the last.
    buildLengthTable(n, closed ? n : n - 1);
}

void CubicSpline::weights(float u, float b[4]) {
    const float u2 = u * u, u3 = u2 * u, v = 1.0f - u;
    b[0] = v * v * v / 6.0f;
    b[1] = (3.0f * u3 - 6.0f * u2 + 4.0f) / 6.0f;
    b[2] = (-3.0f * u3 + 3.0f * u2 + 3.0f * u + 1.0f) / 6.0f;
    b[3] = u3 / 6.0f;
}

const Vector3& CubicSpline::q(int i) const {
    const int n = getNumControlPoints();
    if (isClosed()) return m_points[((i % n) + n) % n];
    if (i < 0) return m_start;
    if (i > n - 1) return m_end;
    return m_points[i];
}

Vector3 CubicSpline::segmentPoint(int k, float u) const {
    float b[4];
    weights(u, b);
    // As offsets from Q(k) (the weights sum to 1): coincident points give
    // exactly their point, not float noise that would pass for a length
    // and a direction.
    const Vector3& base = q(k);
    return base + (q(k - 1) - base) * b[0] + (q(k + 1) - base) * b[2] + (q(k + 2) - base) * b[3];
}
