/*
 * Writes a Mesh as an i3d IndexedTriangleSet. Positions and normals are read three floats per
 * vertex and uv two. When weights is non-empty, weights and bones are read four per vertex as bw
 * and bi. One subset covers the whole mesh.
 */
#include "DemoMesh.h"

namespace demoscene {

void writeMesh(std::ostringstream& out, const char* name, int id, const Mesh& m) {
    // Skinning depends on weights alone, so a skinned mesh must also hold four bones per vertex.
    const bool skinned = !m.weights.empty();
    out << "    <IndexedTriangleSet name=\"" << name << "\" shapeId=\"" << id << "\">\n";
    out << "      <Vertices count=\"" << m.count() << "\" normal=\"true\" uv0=\"true\" tangent=\"true\""
        << (skinned ? " blendweights=\"true\"" : "") << ">\n";
    for (unsigned i = 0; i < m.count(); ++i) {
        out << "        <v p=\"" << m.p[i * 3] << " " << m.p[i * 3 + 1] << " " << m.p[i * 3 + 2] << "\" n=\"" << m.n[i * 3]
            << " " << m.n[i * 3 + 1] << " " << m.n[i * 3 + 2] << "\" t0=\"" << m.uv[i * 2] << " " << m.uv[i * 2 + 1]
            << "\"";
        if (skinned)
            out << " bw=\"" << m.weights[i * 4] << " " << m.weights[i * 4 + 1] << " " << m.weights[i * 4 + 2] << " "
                << m.weights[i * 4 + 3] << "\" bi=\"" << m.bones[i * 4] << " " << m.bones[i * 4 + 1] << " "
                << m.bones[i * 4 + 2] << " " << m.bones[i * 4 + 3] << "\"";
        out << "/>\n";
    }
    // tri holds three indices per triangle.
    out << "      </Vertices>\n      <Triangles count=\"" << m.tri.size() / 3 << "\">\n";
    for (size_t t = 0; t < m.tri.size(); t += 3)
        out << "        <t vi=\"" << m.tri[t] << " " << m.tri[t + 1] << " " << m.tri[t + 2] << "\"/>\n";
    // A single subset spans everything: the reed stem has 407 vertices and 720 triangles, so 2160
    // indices.
    out << "      </Triangles>\n      <Subsets count=\"1\"><Subset firstVertex=\"0\" numVertices=\"" << m.count()
        << "\" firstIndex=\"0\" numIndices=\"" << m.tri.size() << "\"/></Subsets>\n    </IndexedTriangleSet>\n";
}

}  // namespace demoscene
