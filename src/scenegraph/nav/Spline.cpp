#include "scenegraph/nav/Spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kChordsPerSegment = 8;
constexpr int kBucketsPerSegment = 4;
constexpr float kDirectionStep = 0.0005f;
}  // namespace

bool Spline::allFinite(const std::vector<Vector3>& points) {
    for (const Vector3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

float Spline::segmentLength(int k) const {
    float length = 0.0f;
    Vector3 previous = segmentPoint(k, 0.0f);
    for (int i = 1; i <= kChordsPerSegment; ++i) {
        const Vector3 p = segmentPoint(k, static_cast<float>(i) / kChordsPerSegment);
        length += (p - previous).length();
        previous = p;
    }
    return length;
}

void Spline::buildLengthTable(int tableSegments, int totalEntry) {
    m_segments.assign(static_cast<size_t>(tableSegments), Segment());
    for (int k = 0; k < tableSegments; ++k) {
        Vector3 c[4];
        segmentPolynomial(k, c);
        Segment& g = m_segments[k];
        g.origin = c[0];
        g.c1 = c[1];
        g.c2 = c[2];
        g.c3 = c[3];
    }
    m_lengths.assign(static_cast<size_t>(tableSegments) + 1, 0.0f);
    for (int k = 0; k < tableSegments; ++k) m_lengths[k + 1] = m_lengths[k] + segmentLength(k);
    m_totalLength = m_lengths[totalEntry];
    for (int k = 0; k < tableSegments; ++k) {
        Segment& g = m_segments[k];
        g.start = m_lengths[k];
        g.end = m_lengths[k + 1];
        const float span = g.end - g.start;
        g.inverseSpan = span > 0.0f ? 1.0f / span : 0.0f;
    }
    buildSegmentIndex();
}

void Spline::buildSegmentIndex() {
    // Buckets of equal arc length, four per segment; each holds the segment
    // the bisection would find for the bucket's start and where that
    // segment ends, so a lookup reads one bucket and takes at most one step
    // unless a bucket holds several segment ends (very uneven segments).
    const int last = static_cast<int>(m_lengths.size()) - 2;
    m_buckets.clear();
    m_bucketScale = 0.0f;
    if (last < 0 || !(m_totalLength > 0.0f)) return;
    const int buckets = (last + 1) * kBucketsPerSegment;
    m_bucketScale = static_cast<float>(buckets) / m_totalLength;
    m_buckets.resize(buckets);
    int segment = 0;
    for (int b = 0; b < buckets; ++b) {
        const float start = static_cast<float>(b) / m_bucketScale;
        while (segment < last && m_lengths[segment + 1] <= start) ++segment;
        m_buckets[b].segment = segment;
        m_buckets[b].end = segment < last ? m_lengths[segment + 1] : std::numeric_limits<float>::infinity();
    }
}

int Spline::findSegmentFrom(int segment, float s) const {
    const int last = static_cast<int>(m_segments.size()) - 1;
    while (segment > 0 && s < m_segments[segment].start) --segment;
    while (segment < last && m_segments[segment].end <= s) ++segment;
    return segment;
}

int Spline::findSegment(float s) const {
    if (m_buckets.empty()) {
        // No length: the bisection over the table.
        int low = 0, high = static_cast<int>(m_lengths.size()) - 1;
        while (high - low > 1) {
            const int mid = (low + high) / 2;
            if (s < m_lengths[mid]) high = mid;
            else low = mid;
        }
        return low;
    }
    const int bucket =
        std::min(static_cast<int>(m_buckets.size()) - 1, std::max(0, static_cast<int>(s * m_bucketScale)));
    const Bucket& b = m_buckets[bucket];
    const int segment = b.segment + (b.end <= s);
    // The bucket's start may round past s, or the bucket hold a second
    // segment end: then the segment is looked for from here.
    const Segment& g = m_segments[segment];
    const int last = static_cast<int>(m_segments.size()) - 1;
    if ((s < g.start && segment > 0) || (g.end <= s && segment < last)) return findSegmentFrom(segment, s);
    return segment;
}

float Spline::normalizeParameter(float t) const {
    if (!std::isfinite(t)) return 0.0f;
    if (t >= 0.0f && t <= 1.0f) return t;
    // Floor arithmetic, not a loop of additions: a huge t costs nothing.
    if (m_closed) return t - std::floor(t);
    return std::min(1.0f, std::max(0.0f, t));
}

Vector3 Spline::evaluate(float t) const {
    const float s = normalizeParameter(t) * m_totalLength;
    // The table's last entry closes the last segment the curve uses, so
    // the search never reads past it.
    const int low = findSegment(s);
    // Coincident control points make segments of no length (inverse 0):
    // their start.
    const Segment& g = m_segments[static_cast<size_t>(low)];
    const float u = std::min(1.0f, std::max(0.0f, (s - g.start) * g.inverseSpan));
    return segmentPoint(low, u);
}

Vector3 Spline::getDirection(const Spline& spline, const Matrix4& world, float t) {
    const float at = spline.normalizeParameter(t);
    // A chord of no length (a segment between coincident points) widens
    // the step until the curve moves; a curve that never moves has none.
    for (float step = kDirectionStep; step <= 1.0f; step *= 10.0f) {
        const float from = std::min(at, 1.0f - step);
        const Vector3 a = world.transformPoint(spline.evaluate(from));
        const Vector3 b = world.transformPoint(spline.evaluate(from + step));
        const Vector3 d = b - a;
        if (d.lengthSquared() > 0.0f && std::isfinite(d.lengthSquared())) return d.normalized();
    }
    return Vector3();
}

Vector3 Spline::getOrientation(const Spline& spline, const Matrix4& world, float t, const Vector3& up) {
    const Vector3 d = getDirection(spline, world, t);
    if (d.lengthSquared() == 0.0f) return Vector3();
    // X = up x Z keeps Y = Z x X on the side of `up`: whatever follows the
    // curve stays upright. An up along the curve gives no side; the world
    // axis least aligned with the curve stands in.
    Matrix4 rotation;
    if (!Matrix4::lookAlong(d, up, rotation)) {
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        const Vector3 other = (ay <= ax && ay <= az) ? Vector3(0, 1, 0)
                              : (az <= ax)           ? Vector3(0, 0, 1)
                                                     : Vector3(1, 0, 0);
        Matrix4::lookAlong(d, other, rotation);
    }
    return rotation.getEulerAnglesUnscaled();
}
