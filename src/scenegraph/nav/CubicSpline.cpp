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
    m_q.reserve(static_cast<size_t>(n) + 3);
    m_q.push_back(closed ? m_points[n - 1] : m_points[0] * 2.0f - m_points[1]);
    m_q.insert(m_q.end(), m_points.begin(), m_points.end());
    if (closed) {
        m_q.push_back(m_points[0]);
        m_q.push_back(m_points[1 % n]);
    } else {
        const Vector3 end = m_points[n - 1] * 2.0f - m_points[n - 2];
        m_q.push_back(end);
        m_q.push_back(end);  // read only with weight 0 at the very end
    }
    // N + 1 entries; an open curve ends one segment before the last.
    buildLengthTable(n, closed ? n : n - 1);
}

void CubicSpline::weights(float u, float b[4]) {
    // Multiplied by 1/6 rather than divided: evaluation is a hot path.
    constexpr float kSixth = 1.0f / 6.0f;
    const float u2 = u * u, u3 = u2 * u, v = 1.0f - u;
    b[0] = v * v * v * kSixth;
    b[1] = (3.0f * u3 - 6.0f * u2 + 4.0f) * kSixth;
    b[2] = (-3.0f * u3 + 3.0f * u2 + 3.0f * u + 1.0f) * kSixth;
    b[3] = u3 * kSixth;
}

void CubicSpline::segmentPolynomial(int k, Vector3 c[4]) const {
    // The weights above, gathered by powers of u, applied to Q(k - 1),
    // Q(k + 1) and Q(k + 2) as offsets from Q(k).
    constexpr float kSixth = 1.0f / 6.0f;
    const Vector3* q = &m_q[static_cast<size_t>(k)];
    const Vector3& base = q[1];
    const Vector3 d0 = q[0] - base, d2 = q[2] - base, d3 = q[3] - base;
    c[0] = base + (d0 + d2) * kSixth;
    c[1] = (d2 - d0) * 0.5f;
    c[2] = (d0 + d2) * 0.5f;
    c[3] = (d3 - d0 - d2 * 3.0f) * kSixth;
}
