#include "scenegraph/nav/CatmullRomSpline.h"

#include <cmath>

std::unique_ptr<CatmullRomSpline> CatmullRomSpline::create(std::vector<Vector3> points) {
    if (points.size() < 4 || !allFinite(points)) return nullptr;
    std::unique_ptr<CatmullRomSpline> spline(new CatmullRomSpline(std::move(points)));
    if (!std::isfinite(spline->getTotalLength())) return nullptr;
    return spline;
}

CatmullRomSpline::CatmullRomSpline(std::vector<Vector3> points) : Spline(std::move(points), false) {
    const int segments = getNumControlPoints() - 3;
    buildLengthTable(segments, segments);
}

Vector3 CatmullRomSpline::segmentPoint(int k, float u) const {
    const Vector3& p0 = m_points[k];
    const Vector3& p1 = m_points[k + 1];
    const Vector3& p2 = m_points[k + 2];
    const Vector3& p3 = m_points[k + 3];
    const float u2 = u * u, u3 = u2 * u;
    return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
            (p1 * 3.0f - p2 * 3.0f + p3 - p0) * u3) *
           0.5f;
}
