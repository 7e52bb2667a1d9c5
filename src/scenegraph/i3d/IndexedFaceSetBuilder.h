#pragma once
#include "base/util/RefPtr.h"
#include "scenegraph/ShapeMaterial.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class I3DAttributes;
class IRenderDevice;
class Shape;

// Turns the older face-set form of scene meshes (positions, polygons with
// per-corner attributes, per-position skin weights) into a triangle mesh:
// polygons become fans, corners become vertices, and equal corners are
// welded into one vertex.
class IndexedFaceSetBuilder {
public:
    explicit IndexedFaceSetBuilder(const std::string& name) : m_name(name) {}

    void addPosition(const I3DAttributes& v);
    // Null keeps the slot: faces naming it get no material.
    void addMaterial(ShapeMaterial* material) { m_materials.emplace_back(material); }
    void addFace(const I3DAttributes& f);
    void addSkinWeights(const I3DAttributes& cv);

    // The prototype shape with its geometry and materials; null when the
    // set holds no usable face.
    std::unique_ptr<Shape> build(IRenderDevice* device);

    // A welded corner: what two corners must share to become one vertex.
    struct Corner {
        std::array<float, 3> position{};
        std::array<float, 8> uv{};  // four sets of two
        std::array<float, 3> normal{};
        std::array<float, 3> color{1.0f, 1.0f, 1.0f};
        std::array<float, 4> weights{};
        std::array<int, 4> indices{};
    };
    // The weld order: floats compared with a tolerance of 0.0001, then the
    // blend indices exactly; colour takes no part.
    static bool cornerLess(const Corner& a, const Corner& b);

private:
    struct Face {
        std::vector<int> positions;
        std::vector<float> uv0, uv1, colors, normals;
        int material = 0;
    };

    std::string m_name;
    std::vector<std::array<float, 3>> m_positions;
    std::vector<std::array<float, 4>> m_skinWeights;
    std::vector<std::array<int, 4>> m_skinIndices;
    std::vector<Face> m_faces;
    std::vector<RefPtr<ShapeMaterial>> m_materials;
};
