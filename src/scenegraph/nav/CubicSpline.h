#pragma once
#include "scenegraph/nav/Spline.h"

#include <memory>

// The uniform cubic B-spline of scene-file curves. A closed curve wraps
// its control points (N segments); an open one (N - 1 segments) mirrors
// its ends, S = 2 P0 - P1 and E = 2 P(N-1) - P(N-2), so that it starts
// exactly at P0 and ends exactly at P(N-1).
class CubicSpline : public Spline {
public:
    // Null for fewer than two points, a non-finite coordinate or a length
    // that overflows.
    static std::unique_ptr<CubicSpline> create(std::vector<Vector3> points, bool closed);

    // The four B-spline weights at u; they sum to 1.
    static void weights(float u, float b[4]);

protected:
    void segmentPolynomial(int k, Vector3 coefficients[4]) const override;

private:
    CubicSpline(std::vector<Vector3> points, bool closed);
    // Q(-1) .. Q(N + 1): the control points with the curve's end rule
    // (mirrored ends, or wrapped), so a segment reads four in a row.
    std::vector<Vector3> m_q;
};
