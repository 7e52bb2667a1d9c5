/*
 * Builds the open Catmull-Rom curve: create checks the points and the resulting length, and each
 * segment is supplied as a cubic in u whose value at u = 0 is P(k + 1).
 */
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

void CatmullRomSpline::segmentPolynomial(int k, Vector3 c[4]) const {
    // P(k) .. P(k + 3) as offsets from P(k + 1), through which the segment
    // starts.
    const Vector3& base = m_points[k + 1];
    const Vector3 d0 = m_points[k] - base, d2 = m_points[k + 2] - base, d3 = m_points[k + 3] - base;
    c[0] = base;
    // At u = 1 the four terms sum to P(k + 2), so neighbouring segments join.
    c[1] = (d2 - d0) * 0.5f;
    c[2] = (d0 * 2.0f + d2 * 4.0f - d3) * 0.5f;
    c[3] = (d3 - d0 - d2 * 3.0f) * 0.5f;
}
