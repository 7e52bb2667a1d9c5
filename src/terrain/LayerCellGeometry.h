#pragma once
#include "scenegraph/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class IIndexBuffer;
class IVertexBuffer;
class IVertexDeclaration;

// A cell of a terrain detail or foliage layer: its own vertex buffer drawn
// as one triangle list with the index buffer and vertex format every cell
// of its layer shares (the layer keeps them).
class LayerCellGeometry : public Geometry {
public:
    LayerCellGeometry(const std::string& name, uint32_t kindFlags, IIndexBuffer* indices,
                      IVertexDeclaration* declaration);
    ~LayerCellGeometry() override;

    // A layer's shared index buffer: 16-bit indices where they reach,
    // 32-bit otherwise; null without a device.
    static std::unique_ptr<IIndexBuffer> createIndexBuffer(IRenderDevice* device, const std::vector<uint32_t>& indices);

    int getIndexCount() const { return m_indexCount; }

    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    bool getBuffers(GeometryBuffers& buffers) const override;
    void drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    IVertexBuffer* getVertexBuffer() const override { return m_vertexBuffer.get(); }
    int getNumSubsets() const override { return 1; }
    // The cell draws with its layer's buffers: copies of it draw nothing.
    Geometry* getGeometryForCopy() override { return nullptr; }

protected:
    std::unique_ptr<IVertexBuffer> m_vertexBuffer;
    IIndexBuffer* m_indices;
    IVertexDeclaration* m_declaration;
    int m_indexCount = 0;
};
