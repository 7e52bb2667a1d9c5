#pragma once
// Meshes of the demo's scene files and their "IndexedTriangleSet" text.

#include <sstream>
#include <vector>

namespace demoscene {

struct Mesh {
    std::vector<float> p, n, uv;
    std::vector<unsigned> tri;
    // Skinned meshes: four weights and four bone indices per vertex.
    std::vector<float> weights;
    std::vector<unsigned> bones;
    void vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
        p.insert(p.end(), {x, y, z});
        n.insert(n.end(), {nx, ny, nz});
        uv.insert(uv.end(), {u, v});
    }
    unsigned count() const { return static_cast<unsigned>(p.size() / 3); }
};

// One subset over the whole mesh; tangents are asked for (normal mapping).
void writeMesh(std::ostringstream& out, const char* name, int id, const Mesh& m);

}  // namespace demoscene
