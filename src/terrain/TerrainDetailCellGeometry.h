#pragma once
#include "scenegraph/Geometry.h"

#include <memory>
#include <vector>

class IIndexBuffer;
class IVertexBuffer;
class IVertexDeclaration;

// The vertex of a detail cell: on a terrain sample, raised by the layer's
// terrain offset, with the terrain's normal there; uv0 runs 0 ... 1 across
// the cell, uv1 addresses the cell's channel mask texture.
struct TerrainDetailVertex {
    float position[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
};

// One cell of a detail layer: its own vertices, the index list and the
// vertex format every cell of the layer shares (the layer keeps them).
class TerrainDetailCellGeometry : public Geometry {
public:
    TerrainDetailCellGeometry(IIndexBuffer* indices, int indexCount, IVertexDeclaration* declaration);
    ~TerrainDetailCellGeometry() override;

    const char* getClassName() const override { return "TerrainDetailCellGeometry"; }

    // Uploads the vertices and takes their bounding sphere.
    void setVertices(IRenderDevice* device, const std::vector<TerrainDetailVertex>& vertices);

    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    bool getBuffers(GeometryBuffers& buffers) const override;
    void drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    IVertexBuffer* getVertexBuffer() const override { return m_vertexBuffer.get(); }
    int getNumSubsets() const override { return 1; }
    // The cell draws with its layer's buffers: copies of it draw nothing.
    Geometry* getGeometryForCopy() override { return nullptr; }

private:
    std::unique_ptr<IVertexBuffer> m_vertexBuffer;
    IIndexBuffer* m_indices;
    int m_indexCount;
    IVertexDeclaration* m_declaration;
};
