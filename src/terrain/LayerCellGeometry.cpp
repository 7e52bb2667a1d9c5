/*
 * Draws one cell of a layer as an indexed triangle list. The cell owns its vertex buffer, but the
 * index buffer and vertex declaration are raw pointers it does not own. drawSubset binds all three
 * through getBuffers and then calls drawBoundSubset; a caller that has already bound the buffers
 * can call drawBoundSubset directly. A cell with no buffers or zero indices draws nothing.
 */
#include "terrain/LayerCellGeometry.h"

#include "render/device/IIndexBuffer.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IVertexBuffer.h"
#include "scenegraph/RenderStatistics.h"

#include <algorithm>

LayerCellGeometry::LayerCellGeometry(const std::string& name, uint32_t kindFlags, IIndexBuffer* indices,
                                     IVertexDeclaration* declaration)
    : Geometry(name, false, kindFlags), m_indices(indices), m_declaration(declaration) {}

LayerCellGeometry::~LayerCellGeometry() = default;

std::unique_ptr<IIndexBuffer> LayerCellGeometry::createIndexBuffer(IRenderDevice* device,
                                                                   const std::vector<uint32_t>& indices) {
    if (!device || indices.empty()) return nullptr;
    // Any index above 65535 makes the whole buffer 32-bit; for example, a largest index of 70000
    // gives 4 bytes per index.
    const bool wide = *std::max_element(indices.begin(), indices.end()) > 0xFFFFu;
    std::vector<uint16_t> narrow;
    // narrow has to live until createIndexBuffer returns, because buffer.data points into it.
    if (!wide) narrow.assign(indices.begin(), indices.end());
    BufferDesc buffer;
    buffer.data = wide ? static_cast<const void*>(indices.data()) : static_cast<const void*>(narrow.data());
    buffer.size = static_cast<unsigned>(indices.size() * (wide ? 4 : 2));
    buffer.use32BitIndices = wide;
    return std::unique_ptr<IIndexBuffer>(device->createIndexBuffer(buffer));
}

bool LayerCellGeometry::getBuffers(GeometryBuffers& buffers) const {
    if (!m_vertexBuffer || !m_indices || !m_declaration || m_indexCount == 0) return false;
    buffers.vertexBuffer = m_vertexBuffer.get();
    buffers.indexBuffer = m_indices;
    buffers.declaration = m_declaration;
    return true;
}

void LayerCellGeometry::drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    if (subset != 0 || m_indexCount == 0) return;
    device.drawPrimitives(m_indexCount, 0, PRIM_TRIANGLES);
    statistics.vertexBuffers += 1;
    // Triangle list: every three indices form one triangle.
    statistics.triangles += m_indexCount / 3;
    statistics.vertices += m_indexCount;
}

void LayerCellGeometry::drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    GeometryBuffers buffers;
    if (!getBuffers(buffers)) return;
    device.setIndexBuffer(buffers.indexBuffer);
    device.setVertexBuffer(buffers.vertexBuffer);
    device.beginGeometry(buffers.declaration);
    drawBoundSubset(device, subset, statistics);
    device.endGeometry();
}
