/*
 * Serializes a TriangleSetData into the IndexedTriangleSet XML element that the scene loader
 * reads. Tests splice this element into a Shapes block. Normals, uv0 and skinning attributes are
 * written per vertex only when the data's flags or uv set call for them.
 */
#include "SceneFileWriter.h"

#include <sstream>

// The tangents flag only adds tangent="true". No per-vertex tangent values are written.
std::string triangleSetXml(const std::string& name, int shapeId, const TriangleSetData& d, bool tangents) {
    std::ostringstream out;
    const bool normals = (d.vertexFlags & TriangleSetData::NORMAL) != 0;
    const bool uvs = d.hasUV(0);
    const bool skinned = (d.vertexFlags & TriangleSetData::BLEND_WEIGHTS) != 0;
    out << "<IndexedTriangleSet name=\"" << name << "\" shapeId=\"" << shapeId << "\">\n";
    out << "<Vertices count=\"" << d.vertexCount << "\"" << (normals ? " normal=\"true\"" : "")
        << (uvs ? " uv0=\"true\"" : "") << (tangents ? " tangent=\"true\"" : "")
        << (skinned ? " blendweights=\"true\"" : "") << ">\n";
    for (uint32_t i = 0; i < d.vertexCount; ++i) {
        out << "<v p=\"" << d.positions[i * 3] << " " << d.positions[i * 3 + 1] << " " << d.positions[i * 3 + 2] << "\"";
        if (normals) out << " n=\"" << d.normals[i * 3] << " " << d.normals[i * 3 + 1] << " " << d.normals[i * 3 + 2] << "\"";
        if (uvs) out << " t0=\"" << d.uvs[0][i * 2] << " " << d.uvs[0][i * 2 + 1] << "\"";
        if (skinned) {
            const float* w = &d.blendWeights[i * 4];
            const uint8_t* b = &d.blendIndices[i * 4];
            out << " bw=\"" << w[0] << " " << w[1] << " " << w[2] << " " << w[3] << "\" bi=\"" << int(b[0]) << " "
                << int(b[1]) << " " << int(b[2]) << " " << int(b[3]) << "\"";
        }
        out << "/>\n";
    }
    // The triangle count is the index count divided by 3, truncated. The loop below writes only
    // complete triples, so 7 indices give count 2 and triangles from t = 0 and t = 3.
    out << "</Vertices>\n<Triangles count=\"" << d.indices.size() / 3 << "\">\n";
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3)
        out << "<t vi=\"" << d.indices[t] << " " << d.indices[t + 1] << " " << d.indices[t + 2] << "\"/>\n";
    // One subset spanning all vertices and indices is always written, whatever subsets the data
    // holds.
    out << "</Triangles>\n<Subsets count=\"1\"><Subset firstVertex=\"0\" numVertices=\"" << d.vertexCount
        << "\" firstIndex=\"0\" numIndices=\"" << d.indices.size() << "\"/></Subsets>\n</IndexedTriangleSet>\n";
    return out.str();
}
