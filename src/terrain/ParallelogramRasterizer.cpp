/*
 * Scan-converts a parallelogram onto a square pixel grid, giving one span per row. It first
 * rejects shapes whose bounding box rounds wholly outside the map, then clamps the corners into
 * the map. It then finds the topmost corner with its left and right edges and walks each pixel row
 * from the top corner to the lowest one. Each row follows the two top edges until their far corner
 * is passed, then the parallel opposite edges. The rows and the bounding rectangle of out are
 * filled together.
 */
#include "terrain/ParallelogramRasterizer.h"

#include <algorithm>
#include <cmath>

namespace {

struct Point {
    float x, z;
};

// floor(v + 0.5) as an int, saturating far outside any map.
int roundPixel(float v) {
    const float r = std::floor(v + 0.5f);
    // Written so that a NaN, which fails every comparison, saturates to the low value.
    if (!(r > -1.0e9f)) return -1000000000;
    if (r > 1.0e9f) return 1000000000;
    return static_cast<int>(r);
}

// The x component of the unit vector along an edge (0 for a point).
float unitX(const Point& from, const Point& to) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    return length > 0.0f ? dx / length : 0.0f;
}

}  // namespace

bool rasterizeParallelogram(float x, float z, float ax, float az, float bx, float bz, int mapSize, PixelSpans& out) {
    out.clear();
    if (mapSize <= 0) return false;
    Point p[4] = {{x, z}, {x + ax, z + az}, {x + ax + bx, z + az + bz}, {x + bx, z + bz}};
    // Wholly outside (or not a number): nothing, rather than the border
    // pixels the corner clamp would give.
    float lo[2] = {p[0].x, p[0].z}, hi[2] = {p[0].x, p[0].z};
    for (const Point& q : p) {
        lo[0] = std::min(lo[0], q.x);
        hi[0] = std::max(hi[0], q.x);
        lo[1] = std::min(lo[1], q.z);
        hi[1] = std::max(hi[1], q.z);
    }
    const int last = mapSize - 1;
    for (int a = 0; a < 2; ++a)
        if (!(roundPixel(hi[a]) >= 0 && roundPixel(lo[a]) <= last)) return false;

    const float maxCoord = static_cast<float>(last);
    for (Point& q : p) {
        q.x = std::min(std::max(q.x, 0.0f), maxCoord);
        q.z = std::min(std::max(q.z, 0.0f), maxCoord);
    }
    int top = 0;
    for (int i = 1; i < 4; ++i)
        if (p[i].z < p[top].z) top = i;
    const Point& t = p[top];
    const Point& n1 = p[(top + 3) % 4];
    const Point& n2 = p[(top + 1) % 4];
    // The edge whose direction from the top corner points further toward +x is the right one;
    // comparing unit vectors makes the choice independent of edge length.
    const bool secondIsRight = unitX(t, n2) > unitX(t, n1);
    const Point& r = secondIsRight ? n2 : n1;
    const Point& l = secondIsRight ? n1 : n2;
    // An edge rising less than 0.0001 counts as horizontal and gets slope 0, which avoids dividing
    // by a near-zero height.
    const bool rFlat = !(std::fabs(r.z - t.z) > 0.0001f), lFlat = !(std::fabs(l.z - t.z) > 0.0001f);
    const float sR = rFlat ? 0.0f : (r.x - t.x) / (r.z - t.z);
    const float sL = lFlat ? 0.0f : (l.x - t.x) / (l.z - t.z);

    float minX = p[0].x, maxX = p[0].x, maxZ = p[0].z;
    for (const Point& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        maxZ = std::max(maxZ, q.z);
    }
    const int firstRow = roundPixel(t.z), lastRow = roundPixel(maxZ);
    const int c0 = roundPixel(minX), c1 = roundPixel(maxX);
    // rightLimit is minX shifted by the whole-pixel width c1 - c0, so it rounds exactly to c1 and
    // every span stays within out.x ... out.x + width - 1.
    const float leftLimit = minX, rightLimit = minX + static_cast<float>(c1 - c0);
    out.x = c0;
    out.z = firstRow;
    out.width = c1 - c0 + 1;
    out.height = lastRow - firstRow + 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        const float zf = static_cast<float>(row);
        const float d = zf - t.z;
        float xl, xr;
        if (rFlat && lFlat) {
            // No area: the whole width on the one row.
            xl = minX;
            xr = maxX;
        } else {
            // While the left corner is still below this row, the span follows the edge from the
            // top corner. Past that corner, the bottom-left edge is parallel to the top-right one,
            // so it starts at l and uses the right slope.
            xl = ((l.z > zf && !lFlat) || rFlat) ? t.x + sL * d : l.x + sR * (zf - l.z);
            xr = ((r.z > zf && !rFlat) || lFlat) ? t.x + sR * d : r.x + sL * (zf - r.z);
        }
        xl = std::min(std::max(xl, leftLimit), rightLimit);
        xr = std::min(std::max(xr, leftLimit), rightLimit);
        const int x0 = roundPixel(xl), x1 = roundPixel(xr);
        // A thin or clamped row can round to x0 > x1 and is then dropped.
        if (x0 <= x1) out.rows.push_back({row, x0, x1});
    }
    return !out.rows.empty();
}
