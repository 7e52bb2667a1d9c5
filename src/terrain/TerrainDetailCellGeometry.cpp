/*
 * Makes one detail cell from its layer's shared indices and index count, and uploads its vertices
 * into the buffer inherited from LayerCellGeometry.
 */
#include "terrain/TerrainDetailCellGeometry.h"

#include "render/device/IRenderDevice.h"
#include "render/device/IVertexBuffer.h"

TerrainDetailCellGeometry::TerrainDetailCellGeometry(IIndexBuffer* indices, int indexCount,
                                                     IVertexDeclaration* declaration)
    : LayerCellGeometry("terrainDetailCell", KIND_TERRAIN_DETAIL, indices, declaration) {
    // Set after the base constructor, which starts the count at 0.
    m_indexCount = indexCount;
}

TerrainDetailCellGeometry::~TerrainDetailCellGeometry() = default;

void TerrainDetailCellGeometry::setVertices(IRenderDevice* device, const std::vector<TerrainDetailVertex>& vertices) {
    if (vertices.empty()) return;
    // The bounding sphere is taken even without a device, so the cell has bounds when nothing is
    // uploaded.
    m_boundingSphere = BoundingSphere::aroundPoints(vertices.data(), vertices.size(), sizeof(TerrainDetailVertex));
    if (!device) return;
    const unsigned bytes = static_cast<unsigned>(vertices.size() * sizeof(TerrainDetailVertex));
    // A buffer of equal byte size is rewritten in place; any other size, or no buffer yet, gets a
    // new one.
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
