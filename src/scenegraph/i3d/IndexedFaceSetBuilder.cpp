/*
 * Collects a face-set mesh through the add calls, then build turns it into one indexed triangle
 * mesh. Positions and skin weights are kept in parallel lists read by position index, so the nth
 * addSkinWeights belongs to the nth addPosition. build makes one corner per polygon corner, fans
 * polygons into triangles, welds equal corners into shared vertices, and groups triangles into one
 * subset per material index. Every add must come before build, which reads the lists but does not
 * clear them.
 */
#include "scenegraph/i3d/IndexedFaceSetBuilder.h"

#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {
constexpr float kWeldTolerance = 0.0001f;

// -1, 0, 1 with the weld tolerance.
int compareFloat(float a, float b) {
    // Values within 0.0001 of each other count as equal: 1.00005 against 1.0 gives 0.
    if (a < b - kWeldTolerance) return -1;
    if (a > b + kWeldTolerance) return 1;
    return 0;
}

template <size_t N>
int compareFloats(const std::array<float, N>& a, const std::array<float, N>& b) {
    for (size_t i = 0; i < N; ++i)
        if (int c = compareFloat(a[i], b[i])) return c;
    return 0;
}

// Colour is left out, so corners differing only in colour weld, and the vertex keeps the colour of
// the earliest such corner.
int compareCorners(const IndexedFaceSetBuilder::Corner& a, const IndexedFaceSetBuilder::Corner& b) {
    if (int c = compareFloats(a.position, b.position)) return c;
    if (int c = compareFloats(a.uv, b.uv)) return c;
    if (int c = compareFloats(a.normal, b.normal)) return c;
    if (int c = compareFloats(a.weights, b.weights)) return c;
    for (int i = 0; i < 4; ++i)
        if (a.indices[i] != b.indices[i]) return a.indices[i] < b.indices[i] ? -1 : 1;
    return 0;
}

void normaliseWeights(std::array<float, 4>& w) {
    const float sum = w[0] + w[1] + w[2] + w[3];
    if (sum > 0.0f)
        for (float& x : w) x /= sum;
}
}  // namespace

bool IndexedFaceSetBuilder::cornerLess(const Corner& a, const Corner& b) { return compareCorners(a, b) < 0; }

void IndexedFaceSetBuilder::addPosition(const I3DAttributes& v) {
    std::array<float, 3> p{};
    v.getFloats("c", p.data(), 3);
    m_positions.push_back(p);
}

void IndexedFaceSetBuilder::addFace(const I3DAttributes& f) {
    Face face;
    face.positions = I3DAttributes::parseIntList(f.get("vi"), 4);
    // Fewer than three position indices make no polygon, and the face is dropped with all its
    // attributes.
    if (face.positions.size() < 3) return;
    const size_t n = face.positions.size();
    // Per-corner lists are read up to two or three values per corner; build uses a list only when
    // it holds exactly that many.
    face.uv0 = I3DAttributes::parseFloatList(f.get("t0"), 2 * n);
    face.uv1 = I3DAttributes::parseFloatList(f.get("t1"), 2 * n);
    face.colors = I3DAttributes::parseFloatList(f.get("c"), 3 * n);
    face.normals = I3DAttributes::parseFloatList(f.get("n"), 3 * n);
    face.material = f.getInt("ci", 0);
    m_faces.push_back(std::move(face));
}

void IndexedFaceSetBuilder::addSkinWeights(const I3DAttributes& cv) {
    std::array<float, 4> w{};
    cv.getFloats("w", w.data(), 4);
    normaliseWeights(w);
    std::array<int, 4> bi{};
    const std::vector<int> indices = I3DAttributes::parseIntList(cv.get("bi"), 4);
    // Weights are scaled to sum to 1 unless all are zero; blend indices that are not given stay 0.
    for (size_t i = 0; i < indices.size(); ++i) bi[i] = indices[i];
    m_skinWeights.push_back(w);
    m_skinIndices.push_back(bi);
}

std::unique_ptr<Shape> IndexedFaceSetBuilder::build(IRenderDevice* device) {
    // An attribute is in the mesh once one face gives it for all corners.
    bool hasUV0 = false, hasUV1 = false, hasColor = false, hasNormal = false;
    // Corners of faces that lack an attribute then take the Corner defaults: zero UVs and normals,
    // and white colour.
    for (const Face& f : m_faces) {
        const size_t n = f.positions.size();
        hasUV0 |= f.uv0.size() == 2 * n;
        hasUV1 |= f.uv1.size() == 2 * n;
        hasColor |= f.colors.size() == 3 * n;
        hasNormal |= f.normals.size() == 3 * n;
    }
    const bool hasSkin = !m_skinWeights.empty();

    // Corners, in face order; faces with a position index out of range are
    // dropped.
    std::vector<Corner> corners;
    struct Triangle {
        uint32_t corner[3];
        int material;
    };
    std::vector<Triangle> triangles;
    for (const Face& f : m_faces) {
        const size_t n = f.positions.size();
        bool valid = true;
        for (int p : f.positions)
            if (p < 0 || static_cast<size_t>(p) >= m_positions.size()) valid = false;
        if (!valid) continue;
        const uint32_t base = static_cast<uint32_t>(corners.size());
        for (size_t k = 0; k < n; ++k) {
            Corner c;
            const int p = f.positions[k];
            c.position = m_positions[p];
            if (f.uv0.size() == 2 * n) c.uv[0] = f.uv0[2 * k], c.uv[1] = f.uv0[2 * k + 1];
            if (f.uv1.size() == 2 * n) c.uv[2] = f.uv1[2 * k], c.uv[3] = f.uv1[2 * k + 1];
            if (f.normals.size() == 3 * n) c.normal = {f.normals[3 * k], f.normals[3 * k + 1], f.normals[3 * k + 2]};
            if (f.colors.size() == 3 * n) c.color = {f.colors[3 * k], f.colors[3 * k + 1], f.colors[3 * k + 2]};
            // Positions beyond the last addSkinWeights get zero weights and indices.
            if (hasSkin && static_cast<size_t>(p) < m_skinWeights.size()) {
                c.weights = m_skinWeights[p];
                c.indices = m_skinIndices[p];
            }
            corners.push_back(c);
        }
        // A polygon of n corners gives n - 2 fan triangles from its first corner: a quad 0 1 2 3
        // gives 0 1 2 and 0 2 3.
        for (size_t k = 0; k + 2 < n; ++k)
            triangles.push_back({{base, base + static_cast<uint32_t>(k + 1), base + static_cast<uint32_t>(k + 2)},
                                 f.material});
    }
    if (triangles.empty()) return nullptr;

    // Weld: sort, merge runs of equal corners, keep the survivors in their
    // original order.
    std::vector<uint32_t> order(corners.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorting indices rather than corners leaves each corner in its place, so triangles can still
    // refer to it by its index.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return cornerLess(corners[a], corners[b]); });
    std::vector<uint32_t> representative(corners.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        uint32_t first = order[i];
        // Each run is measured against its first member, not its neighbour, so every corner in a
        // run matches the first within tolerance. The smallest original index in the run becomes
        // the representative.
        while (j < order.size() && compareCorners(corners[order[i]], corners[order[j]]) == 0) {
            first = std::min(first, order[j]);
            ++j;
        }
        for (size_t k = i; k < j; ++k) representative[order[k]] = first;
        i = j;
    }
    std::vector<int32_t> newIndex(corners.size(), -1);
    TriangleSetData data;
    auto bit = [](bool on, uint32_t flag) { return on ? flag : 0u; };
    // Only normals, the first two UV sets, colour and blend weights go into the mesh.
    data.vertexFlags = bit(hasNormal, TriangleSetData::NORMAL) | bit(hasUV0, TriangleSetData::UV0) |
                       bit(hasUV1, TriangleSetData::UV1) | bit(hasColor, TriangleSetData::COLOR) |
                       bit(hasSkin, TriangleSetData::BLEND_WEIGHTS);
    // Only representatives emit vertices, in original corner order, so vertex numbers follow the
    // order in which corners first appear. For example, corners 0 1 2 3, with 3 welded to 0, give
    // vertices 0 1 2.
    for (uint32_t i = 0; i < corners.size(); ++i) {
        if (representative[i] != i) continue;
        newIndex[i] = static_cast<int32_t>(data.vertexCount++);
        const Corner& c = corners[i];
        data.positions.insert(data.positions.end(), c.position.begin(), c.position.end());
        if (hasNormal) data.normals.insert(data.normals.end(), c.normal.begin(), c.normal.end());
        if (hasUV0) data.uvs[0].insert(data.uvs[0].end(), c.uv.begin(), c.uv.begin() + 2);
        if (hasUV1) data.uvs[1].insert(data.uvs[1].end(), c.uv.begin() + 2, c.uv.begin() + 4);
        if (hasColor) data.colors.insert(data.colors.end(), c.color.begin(), c.color.end());
        if (hasSkin) {
            data.blendWeights.insert(data.blendWeights.end(), c.weights.begin(), c.weights.end());
            for (int b : c.indices) data.blendIndices.push_back(static_cast<uint8_t>(b));
        }
    }

    // One subset per material index used, in index order; the shape's
    // materials follow the same order.
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const Triangle& a, const Triangle& b) { return a.material < b.material; });
    auto shape = std::make_unique<Shape>(m_name, false);
    for (size_t t = 0; t < triangles.size();) {
        const int material = triangles[t].material;
        TriangleSetData::Subset subset;
        subset.firstIndex = static_cast<uint32_t>(data.indices.size());
        for (; t < triangles.size() && triangles[t].material == material; ++t)
            for (uint32_t corner : triangles[t].corner)
                data.indices.push_back(static_cast<uint32_t>(newIndex[representative[corner]]));
        subset.indexCount = static_cast<uint32_t>(data.indices.size()) - subset.firstIndex;
        // Every subset spans all vertices; only its index range is its own.
        subset.vertexCount = data.vertexCount;
        data.subsets.push_back(subset);
        // A material index with no slot still gets its subset but adds no material.
        if (material >= 0 && static_cast<size_t>(material) < m_materials.size())
            shape->addMaterial(m_materials[material].get());
    }
    shape->setGeometry(new IndexedTriangleSetGeometry(m_name, std::move(data), device));
    return shape;
}
