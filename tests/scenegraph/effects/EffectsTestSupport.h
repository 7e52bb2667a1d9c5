/*
 * Supplies emitter meshes built from plain corner lists and a decoder for one sprite vertex in a
 * packed vertex buffer. emitterShape turns every three corners into a triangle with unshared
 * vertices, and readSpriteVertex reads the fixed byte offsets of the sprite layout that the
 * particle tests check against.
 */
#pragma once
// Emitter meshes and sprite vertices for the particle and precipitation
// tests.

#include "base/3d/Matrix4.h"
#include "render/device/IRenderDevice.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/Shape.h"

#include <cstring>
#include <memory>
#include <vector>

namespace effectstest {

// A shape showing the triangles (three corners each) with up normals,
// or without normals.
inline std::unique_ptr<Shape> emitterShape(const std::vector<Vector3>& corners, bool normals = true,
                                           IRenderDevice* device = nullptr) {
    TriangleSetData data;
    data.vertexCount = static_cast<uint32_t>(corners.size());
    data.vertexFlags = normals ? static_cast<uint32_t>(TriangleSetData::NORMAL) : 0u;
    for (size_t i = 0; i < corners.size(); ++i) {
        data.positions.insert(data.positions.end(), {corners[i].x, corners[i].y, corners[i].z});
        if (normals) data.normals.insert(data.normals.end(), {0.0f, 1.0f, 0.0f});
        // Index i names vertex i, so corners are never shared and n corners make n / 3 triangles.
        data.indices.push_back(static_cast<uint32_t>(i));
    }
    TriangleSetData::Subset subset;
    // One subset spans all vertices and indices.
    subset.vertexCount = data.vertexCount;
    subset.indexCount = static_cast<uint32_t>(data.indices.size());
    data.subsets.push_back(subset);
    auto shape = std::make_unique<Shape>("emitter");
    shape->setGeometry(new IndexedTriangleSetGeometry("emitter", std::move(data), device));
    return shape;
}

// The unit square in the x-z plane (two triangles).
inline std::vector<Vector3> unitSquare() {
    // Each triangle has area 0.5, so the square's total area is 1.
    return {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {1, 0, 0}};
}

struct SpriteVertex {
    Vector3 position;
    Vector3 normal;
    uint8_t color[4];
    float uv[2];
    float tangent[4];
};

// Reads the vertex at index times stride: position at byte 0, normal at 12, RGBA at 24, uv at 28
// and the tangent at 36, 52 bytes in all.
inline SpriteVertex readSpriteVertex(const uint8_t* data, int stride, int index) {
    SpriteVertex v{};
    const uint8_t* p = data + static_cast<size_t>(index) * stride;
    std::memcpy(&v.position, p, 12);
    std::memcpy(&v.normal, p + 12, 12);
    std::memcpy(v.color, p + 24, 4);
    std::memcpy(v.uv, p + 28, 8);
    // A stride of 36 or less ends after the uv, and the tangent stays zero from the
    // value-initialised v.
    if (stride > 36) std::memcpy(v.tangent, p + 36, 16);
    return v;
}

}  // namespace effectstest
