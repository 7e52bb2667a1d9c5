#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <vector>

// A convex body as a list of convex polygons (its faces), cut by planes:
// what remains of a view frustum after clipping it by boxes and a far
// distance. Points are in whatever space the caller uses.
class ConvexBody {
public:
    using Polygon = std::vector<Vector3>;

    // The six faces of the frustum whose eight corners are given in the
    // order of the clip-space corners (x, y, z) = (-1 or 1), x fastest.
    void setFrustum(const Vector3 corners[8]);
    // The six faces of an axis-aligned box.
    void setBox(const Vector3& lo, const Vector3& hi);

    // Keeps the part where normal . p + offset >= 0, dropping polygons
    // wholly outside; the cut is closed by one new polygon through the
    // intersection points.
    void clip(const Vector3& normal, float offset);
    // Clips by the six face planes of a box (keeping its inside).
    void clipByBox(const Vector3& lo, const Vector3& hi);

    const std::vector<Polygon>& getPolygons() const { return m_polygons; }
    bool isEmpty() const { return m_polygons.empty(); }
    // Every corner once: a point within `tolerance` in every coordinate of
    // one already taken is skipped.
    std::vector<Vector3> collectPoints(float tolerance) const;

private:
    std::vector<Polygon> m_polygons;
};
