#pragma once
#include "scenegraph/nav/Spline.h"

#include <memory>

// The open Catmull-Rom curve a navigation path lays through its
// waypoints: N - 3 segments from P1 to P(N-2); P0 and P(N-1) only shape
// the ends.
class CatmullRomSpline : public Spline {
public:
    // Null for fewer than four points, a non-finite coordinate or a length
    // that overflows.
    static std::unique_ptr<CatmullRomSpline> create(std::vector<Vector3> points);

protected:
    void segmentPolynomial(int k, Vector3 coefficients[4]) const override;

private:
    explicit CatmullRomSpline(std::vector<Vector3> points);
};
