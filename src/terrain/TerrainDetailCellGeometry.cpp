#include "terrain/TerrainDetailCellGeometry.h"

#include "render/device/IRenderDevice.h"
#include "scenegraph/RenderStatistics.h"

#include <algorithm>
#include <cmath>

TerrainDetailCellGeometry::TerrainDetailCellGeometry(IIndexBuffer* indices, int indexCount,
                                                     IVertexDeclaration* declaration)
    : Geometry("terrainDetailCell", false, KIND_TERRAIN_DETAIL),
      m_indices(indices),
      m_indexCount(indexCount),
      m_declaration(declaration) {}

TerrainDetailCellGeometry::~TerrainDetailCellGeometry() = default;

void TerrainDetailCellGeometry::setVertices(IRenderDevice* device, const std::vector<TerrainDetailVertex>& vertices) {
    if (vertices.empty()) return;
    m_boundingSphere = BoundingSphere::aroundPoints(vertices.data(), vertices.size(), sizeof(TerrainDetailVertex));
    if (!device) return;
    const unsigned bytes = static_cast<unsigned>(vertices.size() * sizeof(TerrainDetailVertex));
    if (m_vertexBuffer && m_vertexBuffer->getSize() == bytes) {
        m_vertexBuffer->write(0, bytes, vertices.data(), true);
        return;
    }
    BufferDesc desc;
    desc.data = vertices.data();
    desc.size = bytes;
    desc.usage = USAGE_STATIC | USAGE_WRITE_ONLY;
    m_vertexBuffer.reset(device->createVertexBuffer(desc));
}

bool TerrainDetailCellGeometry::getBuffers(GeometryBuffers& buffers) const {
    if (!m_vertexBuffer || !m_indices || !m_declaration) return false;
    buffers.vertexBuffer = m_vertexBuffer.get();
    buffers.indexBuffer = m_indices;
    buffers.declaration = m_declaration;
    return true;
}

void TerrainDetailCellGeometry::drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    if (subset != 0) return;
    device.drawPrimitives(m_indexCount, 0, PRIM_TRIANGLES);
    statistics.vertexBuffers += 1;
    statistics.triangles += m_indexCount / 3;
    statistics.vertices += m_indexCount;
}

void TerrainDetailCellGeometry::drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    GeometryBuffers buffers;
    if (!getBuffers(buffers)) return;
    device.setIndexBuffer(buffers.indexBuffer);
    device.setVertexBuffer(buffers.vertexBuffer);
    device.beginGeometry(buffers.declaration);
    drawBoundSubset(device, subset, statistics);
    device.endGeometry();
}
