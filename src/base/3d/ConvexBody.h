#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <vector>

// A convex body as a list of convex polygons (its faces), cut by planes:
// what remains of a view frustum after clipping it by boxes and a far
// distance. Points are in whatever space the caller uses. A body kept
// from frame to frame reuses its storage: clipping allocates nothing once
// it has grown.
class ConvexBody {
public:
    using Polygon = std::vector<Vector3>;

    // The six faces of the frustum whose eight corners are given in the
    // order of the clip-space corners (x, y, z) = (-1 or 1), x fastest.
    void setFrustum(const Vector3 corners[8]);
    // The six faces of an axis-aligned box.
    void setBox(const Vector3& lo, const Vector3& hi);
    // No faces (the storage is kept).
    void clear() { m_count = 0; }

    // Keeps the part where normal . p + offset >= 0, dropping polygons
    // wholly outside; the cut is closed by one new polygon through the
    // intersection points.
    void clip(const Vector3& normal, float offset);
    // Clips by the six face planes of a box (keeping its inside).
    void clipByBox(const Vector3& lo, const Vector3& hi);

    int getPolygonCount() const { return m_count; }
    const Polygon& getPolygon(int i) const { return m_polygons[static_cast<size_t>(i)]; }
    bool isEmpty() const { return m_count == 0; }
    // Every corner once into `points` (emptied first): a point within
    // `tolerance` in every coordinate of one already taken is skipped.
    void collectPoints(float tolerance, std::vector<Vector3>& points) const;

private:
    // The next free polygon of `list` (grown when needed), emptied.
    static Polygon& slot(std::vector<Polygon>& list, int index);

    std::vector<Polygon> m_polygons;  // the first m_count are the body
    int m_count = 0;
    std::vector<Polygon> m_next;
    Polygon m_cut;
};
