#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <vector>

// A parametric curve through control points, parametrised by arc length:
// t in [0, 1] is the fraction of the curve's length. The length table is
// measured once, with eight chords per segment; evaluation finds the
// segment it falls in through an index of equal-length buckets (the same
// segment a bisection over the table finds) and reads that segment's
// polynomial from one cache line. Immutable after construction.
class Spline {
public:
    virtual ~Spline() = default;

    // The point at t in the curve's own frame. A closed curve wraps t, an
    // open one clamps it; a non-finite t evaluates at 0.
    virtual Vector3 evaluate(float t) const;

    bool isClosed() const { return m_closed; }
    int getNumControlPoints() const { return static_cast<int>(m_points.size()); }
    const Vector3& getControlPoint(int i) const { return m_points[i]; }
    float getTotalLength() const { return m_totalLength; }
    // Entry k is the length before segment k.
    const std::vector<float>& getLengthTable() const { return m_lengths; }

    // The parameter as evaluate reads it: wrapped or clamped into [0, 1].
    float normalizeParameter(float t) const;

    // The unit tangent at t through the world matrix; (0, 0, 0) on a curve
    // of no length.
    static Vector3 getDirection(const Spline& spline, const Matrix4& world, float t);
    // Euler angles (radians) of a frame whose -Z runs along the curve and
    // whose Y leans towards `up`; (0, 0, 0) where the direction is zero.
    static Vector3 getOrientation(const Spline& spline, const Matrix4& world, float t, const Vector3& up);

    // True when every coordinate is finite.
    static bool allFinite(const std::vector<Vector3>& points);

protected:
    Spline(std::vector<Vector3> points, bool closed) : m_points(std::move(points)), m_closed(closed) {}

    // Segment k as origin + c1 u + c2 u^2 + c3 u^3 (u in [0, 1]), with the
    // coefficients made from offsets to one control point: a segment whose
    // points coincide has all coefficients exactly 0 and sits exactly on
    // its point, never on float noise that would pass for a length.
    virtual void segmentPolynomial(int k, Vector3 coefficients[4]) const = 0;
    // Makes `tableSegments` segments and measures them into a table of
    // tableSegments + 1 entries; the total is the entry at `totalEntry`.
    void buildLengthTable(int tableSegments, int totalEntry);

    std::vector<Vector3> m_points;

private:
    // What evaluation reads of a segment, in one cache line.
    struct alignas(64) Segment {
        float start = 0.0f, end = 0.0f;  // arc length before and after it
        float inverseSpan = 0.0f;        // 1 / its length, 0 for none
        Vector3 origin, c1, c2, c3;
    };

    Vector3 segmentPoint(int k, float u) const {
        const Segment& g = m_segments[static_cast<size_t>(k)];
        return g.origin + (g.c1 + (g.c2 + g.c3 * u) * u) * u;
    }
    float segmentLength(int k) const;
    void buildSegmentIndex();
    // The segment holding arc length s: the last table entry at or below
    // s, never the table's final entry.
    int findSegment(float s) const;
    // The same by stepping from a segment near it.
    int findSegmentFrom(int segment, float s) const;

    bool m_closed;
    std::vector<float> m_lengths;
    std::vector<Segment> m_segments;
    float m_totalLength = 0.0f;
    // Buckets of equal arc length (buckets per unit length in
    // m_bucketScale): the segment at each bucket's start and its end.
    struct Bucket {
        int segment = 0;
        float end = 0.0f;
    };
    std::vector<Bucket> m_buckets;
    float m_bucketScale = 0.0f;
};
