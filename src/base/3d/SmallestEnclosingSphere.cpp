/*
 * Computes the smallest sphere enclosing a point set in double precision. The points are copied
 * into a std::list, and Miniball reorders that list by move-to-front while a pivoting loop
 * repeatedly adds the point farthest outside the current ball. SupportBall holds the ball through
 * its current support points: push adds a point on the boundary, and pop removes the last one.
 * Miniball keeps m_supportEnd after the list's leading points, which form the support of the
 * latest ball.
 */
#include "base/3d/SmallestEnclosingSphere.h"

#include <cmath>
#include <list>

namespace {

struct Point {
    double v[3];
};

inline double sqr(double x) { return x * x; }

// The smallest ball with up to four support points on its boundary, built
// incrementally (one Gram-Schmidt step per pushed point).
class SupportBall {
public:
    // A squared radius of -1 marks the empty ball, so every point's excess is positive and the
    // first point is always pushed.
    void reset() {
        m_size = 0;
        for (int j = 0; j < 3; ++j) m_c[0][j] = 0.0;
        m_currentCenter = m_c[0];
        m_currentSquaredRadius = -1.0;
    }
    int size() const { return m_size; }
    const double* center() const { return m_currentCenter; }
    double squaredRadius() const { return m_currentSquaredRadius; }

    // Point m is first made orthogonal to the earlier ones (m_v, with m_a holding the projection
    // factors). The centre then moves along that direction by f = e / z, which puts p on the new
    // boundary while keeping the earlier points on it.
    bool push(const Point& p) {
        const int m = m_size;
        if (m == 0) {
            for (int i = 0; i < 3; ++i) m_q0[i] = m_c[0][i] = p.v[i];
            m_squaredRadius[0] = 0.0;
        } else {
            for (int i = 0; i < 3; ++i) m_v[m][i] = p.v[i] - m_q0[i];
            for (int i = 1; i < m; ++i) {
                double a = 0.0;
                for (int j = 0; j < 3; ++j) a += m_v[i][j] * m_v[m][j];
                m_a[m][i] = a * (2.0 / m_z[i]);
            }
            for (int i = 1; i < m; ++i)
                for (int j = 0; j < 3; ++j) m_v[m][j] -= m_a[m][i] * m_v[i][j];
            double z = 0.0;
            for (int j = 0; j < 3; ++j) z += sqr(m_v[m][j]);
            z *= 2.0;
            m_z[m] = z;
            // An affinely dependent point adds nothing.
            if (z < 1e-32 * m_currentSquaredRadius) return false;
            // e is p's excess over ball m - 1, that is, squared distance minus squared radius.
            double e = -m_squaredRadius[m - 1];
            for (int i = 0; i < 3; ++i) e += sqr(p.v[i] - m_c[m - 1][i]);
            const double f = e / z;
            for (int i = 0; i < 3; ++i) m_c[m][i] = m_c[m - 1][i] + f * m_v[m][i];
            m_squaredRadius[m] = m_squaredRadius[m - 1] + e * f / 2.0;
        }
        m_currentCenter = m_c[m];
        m_currentSquaredRadius = m_squaredRadius[m];
        m_size = m + 1;
        return true;
    }

    // Only the count drops; the current centre and radius stay those of the last push until the
    // next push.
    void pop() { --m_size; }

    // Positive when p lies outside the current ball, zero on its boundary.
    double excess(const Point& p) const {
        double e = -m_currentSquaredRadius;
        for (int k = 0; k < 3; ++k) e += sqr(p.v[k] - m_currentCenter[k]);
        return e;
    }

private:
    int m_size = 0;
    double m_q0[3] = {};
    double m_z[4] = {};
    double m_v[4][3] = {};
    double m_a[4][4] = {};
    double m_c[4][3] = {};
    double m_squaredRadius[4] = {};
    const double* m_currentCenter = m_c[0];
    double m_currentSquaredRadius = -1.0;
};

class Miniball {
public:
    using It = std::list<Point>::iterator;

    explicit Miniball(std::list<Point>& points) : m_points(points) {}

    void build() {
        m_ball.reset();
        m_supportEnd = m_points.begin();
        pivot(m_points.end());
    }
    const SupportBall& ball() const { return m_ball; }

private:
    // splice moves the node without invalidating iterators; if j was the support end, the end
    // moves past it first.
    void moveToFront(It j) {
        if (m_supportEnd == j) ++m_supportEnd;
        m_points.splice(m_points.begin(), m_points, j);
    }

    // Recursive move-to-front over [begin, end): each point outside is pushed as support, the ball
    // of the earlier points is rebuilt around it, and it is then moved to the front. Four support
    // points fix the ball, so recursion stops there.
    void moveToFrontBall(It end) {
        m_supportEnd = m_points.begin();
        if (m_ball.size() == 4) return;
        for (It k = m_points.begin(); k != end;) {
            It j = k++;
            // When push rejects a dependent point, that point is skipped.
            if (m_ball.excess(*j) > 0.0 && m_ball.push(*j)) {
                moveToFrontBall(j);
                m_ball.pop();
                moveToFront(j);
            }
        }
    }

    // Starts from the ball of the first point. The loop then pushes the point of largest excess as
    // support, recomputes, and moves it to the front. It stops when no point lies outside or the
    // squared radius failed to grow.
    void pivot(It end) {
        It t = ++m_points.begin();
        moveToFrontBall(t);
        double maxExcess, oldSquaredRadius = -1.0;
        do {
            It pivotPoint = end;
            maxExcess = 0.0;
            for (It k = t; k != end; ++k) {
                const double e = m_ball.excess(*k);
                if (e > maxExcess) {
                    maxExcess = e;
                    pivotPoint = k;
                }
            }
            if (maxExcess > 0.0) {
                t = m_supportEnd;
                if (t == pivotPoint) ++t;
                oldSquaredRadius = m_ball.squaredRadius();
                m_ball.push(*pivotPoint);
                moveToFrontBall(m_supportEnd);
                m_ball.pop();
                moveToFront(pivotPoint);
            }
        } while (maxExcess > 0.0 && m_ball.squaredRadius() > oldSquaredRadius);
    }

    std::list<Point>& m_points;
    SupportBall m_ball;
    It m_supportEnd;
};

BoundingSphere solve(std::list<Point>& points) {
    // No points give a default BoundingSphere.
    if (points.empty()) return BoundingSphere();
    Miniball mb(points);
    mb.build();
    const double* c = mb.ball().center();
    const double r2 = mb.ball().squaredRadius();
    // Negative rounding in r2 is clamped so that sqrt receives zero or more.
    return BoundingSphere(Vector3(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])),
                          std::sqrt(static_cast<float>(r2 > 0.0 ? r2 : 0.0)));
}

}  // namespace

BoundingSphere computeSmallestEnclosingSphere(const Vector3* points, size_t count) {
    std::list<Point> list;
    // Copies into doubles; the caller's array is never reordered.
    for (size_t i = 0; i < count; ++i) list.push_back(Point{{points[i].x, points[i].y, points[i].z}});
    return solve(list);
}

BoundingSphere computeSmallestEnclosingSphere(const float* first, size_t count, size_t strideBytes) {
    std::list<Point> list;
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    for (size_t i = 0; i < count; ++i) {
        // Record i starts at byte i * strideBytes, and its first three floats are the point; with
        // stride 32, point 2 is read at byte 64.
        const auto* p = reinterpret_cast<const float*>(bytes + i * strideBytes);
        list.push_back(Point{{p[0], p[1], p[2]}});
    }
    return solve(list);
}
