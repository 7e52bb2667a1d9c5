#pragma once
#include <cstdint>
#include <vector>

// A triangle mesh as the scene loader reads it: separate vertex arrays,
// one index array and the subsets drawn with one material each.
struct TriangleSetData {
    enum VertexFlags : uint32_t {
        NORMAL = 0x1,
        UV0 = 0x2,
        UV1 = 0x4,
        UV2 = 0x8,
        UV3 = 0x10,
        COLOR = 0x20,
        BLEND_WEIGHTS = 0x40,
        TANGENTS = 0x80,  // requested, generated at build time
    };

    struct Subset {
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    // Above this many vertices the device index buffer takes 32-bit indices.
    static constexpr uint32_t kMax16BitVertexCount = 65536;

    uint32_t vertexCount = 0;
    uint32_t vertexFlags = 0;
    std::vector<float> positions;     // 3 per vertex
    std::vector<float> normals;       // 3 per vertex
    std::vector<float> uvs[4];        // 2 per vertex
    std::vector<float> colors;        // 3 per vertex (r, g, b)
    std::vector<float> blendWeights;  // 4 per vertex
    std::vector<uint8_t> blendIndices;  // 4 per vertex
    std::vector<uint32_t> indices;
    std::vector<Subset> subsets;

    bool uses32BitIndices() const { return vertexCount > kMax16BitVertexCount; }
    bool hasUV(int set) const { return (vertexFlags & (UV0 << set)) != 0; }
};
