/*
 * Builds Bullet collision shapes from raw geometry, each wrapped in a BulletCookedGeometry that
 * owns the shape and any buffers it points into. cookConvex filters the points, computes their
 * hull, reduces it to at most kMaxHullVertices support points, takes density-1 mass properties
 * from the hull's triangles, rejects flat hulls, and shrinks the hull by the skin width, which
 * becomes the margin. cookMesh keeps the valid, non-degenerate triangles and builds a
 * bounding-volume tree over them. cookHeightField checks the grid, converts the samples to signed
 * shorts and records where the shape's origin lies. Each returns null when the input yields no
 * usable shape.
 */
#include "physics/BulletCookedGeometry.h"

#include "physics/BulletConversions.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

namespace {

// False for NaN and infinite coordinates.
bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The hull's vertices and its faces as triangle fans.
void hullTriangles(const btConvexHullComputer& hull, std::vector<Vector3>& vertices, std::vector<uint32_t>& triangles) {
    vertices.clear();
    triangles.clear();
    // Vertices are copied in hull order, so the vertex numbers read from the edges index them
    // directly.
    for (int i = 0; i < hull.vertices.size(); ++i) vertices.push_back(fromBullet(hull.vertices[i]));
    for (int f = 0; f < hull.faces.size(); ++f) {
        // Each face is given by one of its edges; its source vertex is the fan apex, and every
        // further edge adds the triangle (a, b, c), so a quad 0,1,2,3 gives (0,1,2) and (0,2,3).
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const uint32_t a = static_cast<uint32_t>(start->getSourceVertex());
        uint32_t b = static_cast<uint32_t>(start->getTargetVertex());
        const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
        // The walk stops on returning to the first edge or the apex, or after 1024 edges.
        for (int guard = 0; edge != start && guard < 1024; ++guard) {
            const uint32_t c = static_cast<uint32_t>(edge->getTargetVertex());
            if (c == a) break;
            triangles.insert(triangles.end(), {a, b, c});
            b = c;
            edge = edge->getNextEdgeOfFace();
        }
    }
}

bool computeHull(btConvexHullComputer& hull, const std::vector<btVector3>& points) {
    // Fewer than four points, or a hull of fewer than four vertices, encloses no volume. Shrink
    // and clamp 0 give the plain hull.
    if (points.size() < 4) return false;
    hull.compute(&points[0].x(), static_cast<int>(sizeof(btVector3)), static_cast<int>(points.size()), 0.0f, 0.0f);
    return hull.vertices.size() >= 4;
}

// At most `count` points of the set that span its hull: the furthest
// point along directions spread evenly over the sphere.
std::vector<btVector3> reduceToSupportPoints(const btAlignedObjectArray<btVector3>& points, int count) {
    std::vector<btVector3> chosen;
    // Golden angle in radians: direction i has y stepping evenly from near 1 to near -1 and an
    // azimuth turning by this angle, so with count 255, i = 0 gives y = 1 - 1/255. Since r² + y² =
    // 1, every direction is a unit vector.
    const float golden = 2.39996323f;
    for (int i = 0; i < count; ++i) {
        const float y = 1.0f - 2.0f * (i + 0.5f) / count;
        const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const btVector3 direction(r * std::cos(golden * i), y, r * std::sin(golden * i));
        // The point with the largest dot product is the support point in that direction; `points`
        // must not be empty.
        int best = 0;
        btScalar bestDot = points[0].dot(direction);
        for (int p = 1; p < points.size(); ++p) {
            const btScalar d = points[p].dot(direction);
            if (d > bestDot) {
                bestDot = d;
                best = p;
            }
        }
        // A point that wins for several directions is kept once, so the result can hold fewer than
        // `count` points.
        if (std::find(chosen.begin(), chosen.end(), points[best]) == chosen.end()) chosen.push_back(points[best]);
    }
    return chosen;
}

}  // namespace

BulletCookedGeometry::BulletCookedGeometry(Kind kind) : m_kind(kind) {}
BulletCookedGeometry::~BulletCookedGeometry() = default;

void BulletCookedGeometry::getInertia(float inertia[9]) const {
    for (int i = 0; i < 9; ++i) inertia[i] = m_mass.inertia[i];
}

std::shared_ptr<BulletCookedGeometry> BulletCookedGeometry::cookConvex(const std::vector<Vector3>& points,
                                                                      float skinWidth) {
    std::vector<btVector3> input;
    input.reserve(points.size());
    // Points with a coordinate at or beyond 1e7 are dropped along with non-finite ones.
    for (const Vector3& p : points)
        if (isFinite(p) && std::fabs(p.x) < 1e7f && std::fabs(p.y) < 1e7f && std::fabs(p.z) < 1e7f)
            input.push_back(toBullet(p));
    btConvexHullComputer hull;
    if (!computeHull(hull, input)) return nullptr;
    if (hull.vertices.size() > kMaxHullVertices) {
        // The hull of the chosen support points replaces the full hull; null if they span no
        // volume.
        if (!computeHull(hull, reduceToSupportPoints(hull.vertices, kMaxHullVertices))) return nullptr;
    }

    std::vector<Vector3> vertices;
    std::vector<uint32_t> triangles;
    hullTriangles(hull, vertices, triangles);
    MassProperties mass;
    if (!MassProperties::ofPolyhedron(vertices, triangles, mass)) {
        // Reversing the whole index array also reverses each triple, flipping every triangle's
        // winding: [0,1,2, 0,2,3] becomes [3,2,0, 2,1,0].
        std::reverse(triangles.begin(), triangles.end());
        if (!MassProperties::ofPolyhedron(vertices, triangles, mass)) return nullptr;
    }
    // Points that (nearly) lie in one plane enclose no volume worth
    // simulating.
    btVector3 lo = hull.vertices[0], hi = lo;
    for (int i = 1; i < hull.vertices.size(); ++i) {
        lo.setMin(hull.vertices[i]);
        hi.setMax(hull.vertices[i]);
    }
    const float extent = (hi - lo).length();
    // Volume at density 1 against 1e-7 times the cubed bounding-box diagonal: a diagonal of 2
    // needs more than 8e-7. The negated test also rejects a NaN mass.
    if (!(mass.mass > 1e-7f * extent * extent * extent)) return nullptr;

    // Shrunk by the skin width, which comes back as the collision margin,
    // so that bodies rest on the surface the points describe.
    std::shared_ptr<BulletCookedGeometry> cooked(new BulletCookedGeometry(Kind::Convex));
    std::vector<btVector3> hullPoints(&hull.vertices[0], &hull.vertices[0] + hull.vertices.size());
    btConvexHullComputer shrunk;
    float margin = 0.0f;
    if (skinWidth > 0.0f) {
        // Bullet may shrink less than asked where the clamp limits it, and returns the amount
        // actually applied.
        const btScalar applied = shrunk.compute(&hullPoints[0].x(), static_cast<int>(sizeof(btVector3)),
                                                static_cast<int>(hullPoints.size()), skinWidth, 0.25f);
        // If shrinking fails or leaves under four vertices, the unshrunk points are kept with
        // margin 0.
        if (applied > 0.0f && shrunk.vertices.size() >= 4) {
            margin = applied;
            hullPoints.assign(&shrunk.vertices[0], &shrunk.vertices[0] + shrunk.vertices.size());
        }
    }
    auto shape = std::make_unique<btConvexHullShape>(&hullPoints[0].x(), static_cast<int>(hullPoints.size()),
                                                     static_cast<int>(sizeof(btVector3)));
    shape->setMargin(margin);
    // Face clipping gives boxes and other small hulls whole contact
    // patches, so that they rest still.
    if (hullPoints.size() <= 32) shape->initializePolyhedralFeatures();
    cooked->m_shape = std::move(shape);
    // Mass and vertex count come from the unshrunk hull, so they describe the surface the points
    // give.
    cooked->m_mass = mass;
    cooked->m_vertexCount = static_cast<int>(vertices.size());
    return cooked;
}

std::shared_ptr<BulletCookedGeometry> BulletCookedGeometry::cookMesh(const std::vector<Vector3>& points,
                                                                    const std::vector<uint32_t>& indices) {
    std::shared_ptr<BulletCookedGeometry> cooked(new BulletCookedGeometry(Kind::Mesh));
    cooked->m_vertices.reserve(points.size() * 3);
    // All points are copied, including those no kept triangle uses, so the given indices stay
    // valid.
    for (const Vector3& p : points) cooked->m_vertices.insert(cooked->m_vertices.end(), {p.x, p.y, p.z});
    // A trailing incomplete triple is ignored: 7 indices give two triangles.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= points.size() || b >= points.size() || c >= points.size()) continue;
        if (!isFinite(points[a]) || !isFinite(points[b]) || !isFinite(points[c])) continue;
        // Triangles without area give no usable normal.
        if ((points[b] - points[a]).cross(points[c] - points[a]).lengthSquared() <= 1e-20f) continue;
        cooked->m_indices.insert(cooked->m_indices.end(), {int(a), int(b), int(c)});
    }
    if (cooked->m_indices.empty()) return nullptr;
    // The array points into m_vertices and m_indices, which must not be resized afterwards.
    cooked->m_meshArray = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(cooked->m_indices.size() / 3), cooked->m_indices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(points.size()), cooked->m_vertices.data(), static_cast<int>(3 * sizeof(float)));
    cooked->m_shape = std::make_unique<btBvhTriangleMeshShape>(cooked->m_meshArray.get(), true, true);
    cooked->m_vertexCount = static_cast<int>(points.size());
    return cooked;
}

std::shared_ptr<BulletCookedGeometry> BulletCookedGeometry::cookHeightField(const HeightFieldDesc& desc) {
    // Each side must have 2 to 16385 samples, and there must be exactly size × size heights.
    if (desc.size < 2 || desc.size > 16385 ||
        desc.heights.size() != static_cast<size_t>(desc.size) * static_cast<size_t>(desc.size))
        return nullptr;
    // The negated comparison also rejects a NaN spacing.
    if (!(desc.spacing > 0.0f) || !std::isfinite(desc.spacing) || !std::isfinite(desc.heightScale) ||
        desc.heightScale < 0.0f)
        return nullptr;
    std::shared_ptr<BulletCookedGeometry> cooked(new BulletCookedGeometry(Kind::HeightField));
    // Signed 16-bit samples: raw - 32768 spans -32768..32767 exactly.
    cooked->m_samples.resize(desc.heights.size());
    int lo = 32767, hi = -32768;
    for (size_t i = 0; i < desc.heights.size(); ++i) {
        const int v = static_cast<int>(desc.heights[i]) - 32768;
        cooked->m_samples[i] = static_cast<short>(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float minHeight = lo * desc.heightScale, maxHeight = hi * desc.heightScale;
    // Bullet multiplies each sample by heightScale; min and max bound the heights, the up axis is
    // y, and sample type is PHY_SHORT.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(desc.size, desc.size, cooked->m_samples.data(),
                                                             desc.heightScale, minHeight, maxHeight, 1, PHY_SHORT,
                                                             false);
    // Cells split along alternating diagonals.
    shape->setUseDiamondSubdivision(true);
    // Only x and z are scaled, so neighbouring samples lie `spacing` apart; heights already carry
    // heightScale.
    shape->setLocalScaling(btVector3(desc.spacing, 1.0f, desc.spacing));
    cooked->m_shape = std::move(shape);
    // The shape is centred on its height range; raw 0 lies at the node.
    cooked->m_offset = Vector3(0.0f, 32768.0f * desc.heightScale + 0.5f * (minHeight + maxHeight), 0.0f);
    cooked->m_vertexCount = desc.size * desc.size;
    return cooked;
}
