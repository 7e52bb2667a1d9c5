/*
 * Turns a TriangleSetData into drawable device buffers. The constructor takes ownership of the
 * data, repairs it with sanitize so that every index and subset is in range, and reorders vertices
 * with optimizeVertexOrder. It then optionally derives tangents, builds one interleaved vertex
 * layout and uploads it with createDeviceBuffers. drawSubset binds the buffers and declaration
 * around drawBoundSubset, while callers that keep the buffers from getBuffers bound call
 * drawBoundSubset directly.
 */
#include "scenegraph/IndexedTriangleSetGeometry.h"

#include "base/3d/SmallestEnclosingSphere.h"
#include "base/util/Log.h"
#include "render/device/IRenderDevice.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/VertexCacheOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reorders per-vertex records so that record n comes from old vertex newToOld[n]. An empty array
// is an absent attribute and stays empty, and newToOld must name every vertex.
template <typename T>
void permute(std::vector<T>& array, const std::vector<uint32_t>& newToOld, size_t components) {
    if (array.empty()) return;
    std::vector<T> out(array.size());
    for (size_t n = 0; n < newToOld.size(); ++n)
        std::memcpy(&out[n * components], &array[newToOld[n] * components], components * sizeof(T));
    array.swap(out);
}

// Makes an attribute array match whether the attribute is present. Absent arrays are cleared;
// present ones are padded with zeros or cut to the expected size. The result is false whenever
// anything had to change.
template <typename T>
bool fitArray(std::vector<T>& array, bool present, size_t expected) {
    if (!present) {
        const bool ok = array.empty();
        array.clear();
        return ok;
    }
    if (array.size() == expected) return true;
    array.resize(expected, T());
    return false;
}

}  // namespace

bool IndexedTriangleSetGeometry::sanitize(TriangleSetData& data, const std::string& name) {
    bool ok = true;
    const size_t n = data.vertexCount;
    // Every later step indexes positions by vertexCount, so any missing coordinates are padded
    // with zeros.
    if (data.positions.size() != n * 3) {
        data.positions.resize(n * 3, 0.0f);
        ok = false;
    }
    ok &= fitArray(data.normals, (data.vertexFlags & TriangleSetData::NORMAL) != 0, n * 3);
    for (int i = 0; i < 4; ++i) ok &= fitArray(data.uvs[i], data.hasUV(i), n * 2);
    ok &= fitArray(data.colors, (data.vertexFlags & TriangleSetData::COLOR) != 0, n * 3);
    const bool skinned = (data.vertexFlags & TriangleSetData::BLEND_WEIGHTS) != 0;
    ok &= fitArray(data.blendWeights, skinned, n * 4);
    ok &= fitArray(data.blendIndices, skinned, n * 4);
    // A trailing partial triangle is dropped, so 8 indices become 6.
    if (data.indices.size() % 3 != 0) {
        data.indices.resize(data.indices.size() - data.indices.size() % 3);
        ok = false;
    }
    if (data.vertexCount == 0 && !data.indices.empty()) {
        // Nothing for an index to name.
        data.indices.clear();
        data.subsets.clear();
        ok = false;
    }
    for (uint32_t& index : data.indices) {
        if (index >= data.vertexCount) {
            // Out-of-range indices are redirected to vertex 0, which exists because the
            // zero-vertex case was cleared just above.
            index = 0;
            ok = false;
        }
    }
    const uint32_t indexCount = static_cast<uint32_t>(data.indices.size());
    for (TriangleSetData::Subset& s : data.subsets) {
        // Subsets are clamped to the index array and rounded down to whole triangles. For example,
        // firstIndex 3 and indexCount 9 over 6 indices leaves 3. A firstIndex that is off a
        // triangle boundary is reported but kept.
        if (s.firstIndex > indexCount) s.firstIndex = indexCount;
        const uint32_t room = indexCount - s.firstIndex;
        const uint32_t count = std::min(s.indexCount, room) / 3 * 3;
        if (count != s.indexCount || s.firstIndex % 3 != 0) ok = false;
        s.indexCount = count;
    }
    // If there are indices but no subsets, one subset covering all indices and vertices is added.
    if (data.subsets.empty() && indexCount > 0) data.subsets.push_back({0, data.vertexCount, 0, indexCount});
    if (!ok) logger() << "Warning: Mesh '" << name << "' has inconsistent vertex or index data, repaired\n";
    return ok;
}

// This needs sanitized data, where every index is below vertexCount and every subset lies inside
// the index array.
void IndexedTriangleSetGeometry::optimizeVertexOrder(TriangleSetData& data) {
    VertexCacheOptimizer optimizer;
    for (const TriangleSetData::Subset& s : data.subsets)
        optimizer.optimize(data.indices.data() + s.firstIndex, s.indexCount / 3, data.vertexCount);

    // New numbers by first use over the whole index array.
    const uint32_t unset = UINT32_MAX;
    std::vector<uint32_t> oldToNew(data.vertexCount, unset);
    std::vector<uint32_t> newToOld;
    newToOld.reserve(data.vertexCount);
    // For example, indices 5, 2, 5, 7 become 0, 1, 0, 2, and newToOld becomes 5, 2, 7.
    for (uint32_t& index : data.indices) {
        if (oldToNew[index] == unset) {
            oldToNew[index] = static_cast<uint32_t>(newToOld.size());
            newToOld.push_back(index);
        }
        index = oldToNew[index];
    }
    // Vertices no triangle uses keep their data, after the used ones.
    for (uint32_t v = 0; v < data.vertexCount; ++v)
        if (oldToNew[v] == unset) {
            oldToNew[v] = static_cast<uint32_t>(newToOld.size());
            newToOld.push_back(v);
        }
    // Every per-vertex array gets the same order, so each attribute stays with its position.
    permute(data.positions, newToOld, 3);
    permute(data.normals, newToOld, 3);
    for (auto& uv : data.uvs) permute(uv, newToOld, 2);
    permute(data.colors, newToOld, 3);
    permute(data.blendWeights, newToOld, 4);
    permute(data.blendIndices, newToOld, 4);

    for (TriangleSetData::Subset& s : data.subsets) {
        if (s.indexCount == 0) {
            s.firstVertex = 0;
            s.vertexCount = 0;
            continue;
        }
        // After renumbering, each subset's vertex range is recomputed from the smallest and
        // largest index it uses.
        const auto range = std::minmax_element(data.indices.begin() + s.firstIndex,
                                               data.indices.begin() + s.firstIndex + s.indexCount);
        s.firstVertex = *range.first;
        s.vertexCount = *range.second - *range.first + 1;
    }
}

std::vector<float> IndexedTriangleSetGeometry::computeTangents(const TriangleSetData& data) {
    // Tangents follow the first present UV set and also need normals. Otherwise the result is
    // empty, which means the vertex format gets no tangent attribute.
    int set = -1;
    for (int i = 0; i < 4 && set < 0; ++i)
        if (data.hasUV(i)) set = i;
    if (set < 0 || !(data.vertexFlags & TriangleSetData::NORMAL)) return {};
    const std::vector<float>& uv = data.uvs[set];
    const size_t n = data.vertexCount;
    std::vector<Vector3> sdirs(n), tdirs(n);
    auto position = [&data](uint32_t i) {
        return Vector3(data.positions[3 * i], data.positions[3 * i + 1], data.positions[3 * i + 2]);
    };
    // Each triangle adds its UV-space s and t directions to its three vertices. Triangles with
    // near-zero UV area add the fixed X and Y axes instead, to avoid dividing by almost zero.
    for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        const uint32_t i0 = data.indices[t], i1 = data.indices[t + 1], i2 = data.indices[t + 2];
        const Vector3 e1 = position(i1) - position(i0), e2 = position(i2) - position(i0);
        const float s1 = uv[2 * i1] - uv[2 * i0], t1 = uv[2 * i1 + 1] - uv[2 * i0 + 1];
        const float s2 = uv[2 * i2] - uv[2 * i0], t2 = uv[2 * i2 + 1] - uv[2 * i0 + 1];
        const float r = s1 * t2 - s2 * t1;
        Vector3 sdir(1.0f, 0.0f, 0.0f), tdir(0.0f, 1.0f, 0.0f);
        if (std::fabs(r) > 0.00001f) {
            sdir = (e1 * t2 - e2 * t1) / r;
            tdir = (e2 * s1 - e1 * s2) / r;
        }
        for (uint32_t i : {i0, i1, i2}) {
            sdirs[i] += sdir;
            tdirs[i] += tdir;
        }
    }
    std::vector<float> tangents(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const Vector3 normal(data.normals[3 * i], data.normals[3 * i + 1], data.normals[3 * i + 2]);
        // The summed s direction is made perpendicular to the normal and then normalised. w is -1
        // when the accumulated t direction points against normal × s.
        const Vector3 t = (sdirs[i] - normal * normal.dot(sdirs[i])).normalized();
        const float w = normal.cross(sdirs[i]).dot(tdirs[i]) < 0.0f ? -1.0f : 1.0f;
        tangents[4 * i] = t.x;
        tangents[4 * i + 1] = t.y;
        tangents[4 * i + 2] = t.z;
        tangents[4 * i + 3] = w;
    }
    return tangents;
}

IndexedTriangleSetGeometry::IndexedTriangleSetGeometry(const std::string& name, TriangleSetData data,
                                                       IRenderDevice* device)
    : Geometry(name, false, KIND_INDEXED_TRIANGLE_SET) {
    m_source.reset(new TriangleSetData(std::move(data)));
    TriangleSetData& d = *m_source;
    // This is only logged. Construction continues, and such a mesh gets no device buffers.
    if (d.vertexCount == 0 || d.indices.empty()) logger() << "Error: Mesh with zero triangles\n";
    // The order matters: sanitize makes the indices valid for optimizeVertexOrder, and tangents
    // are computed after reordering so that they match the final vertex numbering.
    sanitize(d, name);
    optimizeVertexOrder(d);
    std::vector<float> tangents;
    if (d.vertexFlags & TriangleSetData::TANGENTS) tangents = computeTangents(d);

    // Layout: position, blend weights, normal, colour, blend indices,
    // uv0..uv3, tangent.
    VertexLayout& l = m_layout;
    // Offsets are in bytes and start after the 12-byte position. Normal plus uv0 gives normal at
    // 12, uv0 at 24 and a stride of 32; with every attribute present, the stride is 104.
    int offset = 12;
    if (d.vertexFlags & TriangleSetData::BLEND_WEIGHTS) { l.blendWeights = offset; offset += 16; }
    if (d.vertexFlags & TriangleSetData::NORMAL) { l.normal = offset; offset += 12; }
    if (d.vertexFlags & TriangleSetData::COLOR) { l.color = offset; offset += 12; }
    if (d.vertexFlags & TriangleSetData::BLEND_WEIGHTS) { l.blendIndices = offset; offset += 4; }
    for (int i = 0; i < 4; ++i)
        if (d.hasUV(i)) { l.uv[i] = offset; offset += 8; }
    if (!tangents.empty()) { l.tangent = offset; offset += 16; }
    l.stride = offset;

    // Without a device or drawable data, only the source data and layout are kept. getBuffers then
    // returns false and drawSubset draws nothing.
    if (device && d.vertexCount > 0 && !d.indices.empty()) createDeviceBuffers(*device, tangents);

    // The sphere is computed from the reordered positions, at three floats per vertex.
    m_boundingSphere = computeSmallestEnclosingSphere(d.positions.data(), d.vertexCount, 3 * sizeof(float));
    if (d.vertexFlags & TriangleSetData::COLOR) m_attributeFlags |= ATTRIBUTE_COLORS;
    if (d.vertexFlags & TriangleSetData::BLEND_WEIGHTS) m_attributeFlags |= ATTRIBUTE_SKIN_WEIGHTS;
}

void IndexedTriangleSetGeometry::createDeviceBuffers(IRenderDevice& device, const std::vector<float>& tangents) {
    const TriangleSetData& d = *m_source;
    const VertexLayout& l = m_layout;
    std::vector<unsigned char> vertices(static_cast<size_t>(l.stride) * d.vertexCount);
    // Each vertex fills one stride-sized record. Attributes with a negative offset are absent and
    // are not written.
    for (size_t v = 0; v < d.vertexCount; ++v) {
        unsigned char* out = &vertices[v * l.stride];
        std::memcpy(out + l.position, &d.positions[3 * v], 12);
        if (l.blendWeights >= 0) std::memcpy(out + l.blendWeights, &d.blendWeights[4 * v], 16);
        if (l.normal >= 0) std::memcpy(out + l.normal, &d.normals[3 * v], 12);
        if (l.color >= 0) std::memcpy(out + l.color, &d.colors[3 * v], 12);
        if (l.blendIndices >= 0) std::memcpy(out + l.blendIndices, &d.blendIndices[4 * v], 4);
        for (int i = 0; i < 4; ++i)
            if (l.uv[i] >= 0) std::memcpy(out + l.uv[i], &d.uvs[i][2 * v], 8);
        if (l.tangent >= 0) std::memcpy(out + l.tangent, &tangents[4 * v], 16);
    }
    BufferDesc vb;
    vb.data = vertices.data();
    vb.size = static_cast<unsigned>(vertices.size());
    m_vertexBuffer.reset(device.createVertexBuffer(vb));

    const bool wide = d.uses32BitIndices();
    std::vector<uint16_t> narrow;
    BufferDesc ib;
    ib.use32BitIndices = wide;
    if (wide) {
        ib.data = d.indices.data();
        ib.size = static_cast<unsigned>(d.indices.size() * 4);
    } else {
        // narrow is declared outside this branch so that the buffer ib points to still exists when
        // createIndexBuffer reads it.
        narrow.assign(d.indices.begin(), d.indices.end());
        ib.data = narrow.data();
        ib.size = static_cast<unsigned>(narrow.size() * 2);
    }
    m_indexBuffer.reset(device.createIndexBuffer(ib));

    VertexDeclarationDesc decl;
    decl.position.format = VEF_FLOAT3;
    if (l.blendWeights >= 0) decl.blendWeights.format = VEF_FLOAT4;
    if (l.normal >= 0) decl.normal.format = VEF_FLOAT3;
    if (l.color >= 0) decl.color.format = VEF_FLOAT3;
    if (l.blendIndices >= 0) decl.blendIndices.format = VEF_UBYTE4;
    // The device counts texture coordinate sets up to the first gap, so the
    // present sets take consecutive slots.
    int slot = 0;
    for (int i = 0; i < 4; ++i)
        if (l.uv[i] >= 0) decl.texCoords[slot++].format = VEF_FLOAT2;
    if (l.tangent >= 0) decl.tangent.format = VEF_FLOAT4;
    m_declaration.reset(device.createVertexDeclaration(decl));
}

// The declaration goes first, then the buffers it describes.
IndexedTriangleSetGeometry::~IndexedTriangleSetGeometry() {
    m_declaration.reset();
    m_indexBuffer.reset();
    m_vertexBuffer.reset();
}

int IndexedTriangleSetGeometry::getNumSubsets() const { return static_cast<int>(m_source->subsets.size()); }

bool IndexedTriangleSetGeometry::getBuffers(GeometryBuffers& out) const {
    if (!m_vertexBuffer || !m_indexBuffer || !m_declaration) return false;
    out.vertexBuffer = m_vertexBuffer.get();
    out.indexBuffer = m_indexBuffer.get();
    out.declaration = m_declaration.get();
    return true;
}

void IndexedTriangleSetGeometry::drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    if (!m_vertexBuffer || !m_indexBuffer || !m_declaration) return;
    device.setIndexBuffer(m_indexBuffer.get());
    device.setVertexBuffer(m_vertexBuffer.get());
    device.beginGeometry(m_declaration.get());
    drawBoundSubset(device, subset, statistics);
    device.endGeometry();
}

void IndexedTriangleSetGeometry::drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    // Subset numbers outside the subset list are ignored.
    if (subset < 0 || subset >= getNumSubsets()) return;
    const TriangleSetData::Subset& s = m_source->subsets[subset];
    // Draws indexCount indices starting at firstIndex, from buffers that must already be bound.
    device.drawPrimitives(static_cast<int>(s.indexCount), static_cast<int>(s.firstIndex), PRIM_TRIANGLES);
    statistics.vertexBuffers += 1;
    statistics.triangles += static_cast<int>(s.indexCount / 3);
    // The vertex statistic counts the indices drawn, not distinct vertices.
    statistics.vertices += static_cast<int>(s.indexCount);
}
