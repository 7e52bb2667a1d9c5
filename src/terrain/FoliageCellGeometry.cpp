/*
 * Holds one foliage cell's vertex buffer: upload writes 12 vertices per plant into a buffer from
 * the layer's pool, or a new one, and release returns it and zeroes the index count so the cell
 * draws nothing until the next upload.
 */
#include "terrain/FoliageCellGeometry.h"

#include "render/device/IRenderDevice.h"
#include "render/device/IVertexBuffer.h"

FoliageCellGeometry::FoliageCellGeometry(IIndexBuffer* indices, IVertexDeclaration* declaration,
                                         unsigned bytesNeeded, VertexBufferPool* pool)
    : LayerCellGeometry("foliageCell", 0, indices, declaration),
      m_bytesNeeded(bytesNeeded),
      m_pool(pool) {
    m_boundingSphere = BoundingSphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
}

FoliageCellGeometry::~FoliageCellGeometry() { release(); }

bool FoliageCellGeometry::upload(IRenderDevice* device, const FoliageVertex* vertices, int plants,
                                 const BoundingSphere& bounds) {
    m_boundingSphere = bounds;
    // Example: 100 plants take 100 × 12 × 20 = 24000 bytes, which must fit within the cell's full
    // size.
    const unsigned bytes = static_cast<unsigned>(plants) * 12u * sizeof(FoliageVertex);
    if (!device || plants <= 0 || bytes > m_bytesNeeded) {
        release();
        return false;
    }
    // Sized for a full cell rather than this upload, so later uploads with more plants reuse the
    // same buffer.
    if (!m_vertexBuffer)
        m_vertexBuffer = m_pool ? m_pool->obtain(*device, m_bytesNeeded) : newFoliageVertexBuffer(*device, m_bytesNeeded);
    if (!m_vertexBuffer || m_vertexBuffer->getSize() < bytes || !m_vertexBuffer->write(0, bytes, vertices, true)) {
        release();
        return false;
    }
    m_indexCount = plants * 36;
    return true;
}

void FoliageCellGeometry::release() {
    m_indexCount = 0;
    if (!m_vertexBuffer) return;
    if (m_pool) m_pool->giveBack(std::move(m_vertexBuffer));
    m_vertexBuffer.reset();
}
