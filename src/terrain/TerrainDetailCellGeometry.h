#pragma once
#include "terrain/LayerCellGeometry.h"

#include <vector>

// The vertex of a detail cell: on a terrain sample, raised by the layer's
// terrain offset, with the terrain's normal there; uv0 runs 0 ... 1 across
// the cell, uv1 addresses the cell's channel mask texture.
struct TerrainDetailVertex {
    float position[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
};

// One cell of a detail layer: a mesh over the cell's terrain samples.
class TerrainDetailCellGeometry : public LayerCellGeometry {
public:
    TerrainDetailCellGeometry(IIndexBuffer* indices, int indexCount, IVertexDeclaration* declaration);
    ~TerrainDetailCellGeometry() override;

    const char* getClassName() const override { return "TerrainDetailCellGeometry"; }

    // Uploads the vertices and takes their bounding sphere.
    void setVertices(IRenderDevice* device, const std::vector<TerrainDetailVertex>& vertices);
};
