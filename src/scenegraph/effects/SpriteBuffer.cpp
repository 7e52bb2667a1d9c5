/*
 * Wraps one dynamic vertex buffer and its declaration. create makes both or neither; upload
 * rewrites the buffer from offset 0 with discard; draw issues one non-indexed triangle list of six
 * vertices per sprite. upload and draw do nothing until create has succeeded.
 */
#include "scenegraph/effects/SpriteBuffer.h"

#include "base/util/Log.h"
#include "render/device/IRenderDevice.h"
#include "scenegraph/RenderStatistics.h"

void SpriteBuffer::create(IRenderDevice* device, const VertexDeclarationDesc& declaration, uint64_t bytes,
                          const std::string& owner) {
    if (!device || bytes == 0) return;
    m_declaration.reset(device->createVertexDeclaration(declaration));
    BufferDesc buffer;
    buffer.size = static_cast<unsigned>(bytes);
    buffer.usage = USAGE_DYNAMIC | USAGE_WRITE_ONLY | USAGE_DISCARDABLE;  // a stream buffer
    // BufferDesc holds a 32-bit size, so a larger request makes no buffer and reaches the error
    // below.
    if (bytes <= 0xFFFFFFFFu) m_buffer.reset(device->createVertexBuffer(buffer));
    // Keeping a buffer without its declaration, or the reverse, is not allowed: both are dropped,
    // so draw never runs with only one of them.
    if (!m_buffer || !m_declaration) {
        logger() << "Error: " << owner << ": no vertex buffer of " << bytes << " bytes could be made; it draws nothing\n";
        m_buffer.reset();
        m_declaration.reset();
    }
}

void SpriteBuffer::upload(const void* data, unsigned bytes) {
    if (m_buffer && bytes > 0) m_buffer->write(0, bytes, data, true);
}

void SpriteBuffer::draw(IRenderDevice& device, unsigned sprites, RenderStatistics& statistics) {
    if (sprites == 0 || !m_buffer) return;
    device.setVertexBuffer(m_buffer.get());
    device.setIndexBuffer(nullptr);
    device.beginGeometry(m_declaration.get());
    // The index buffer is cleared, so vertices are read in order from offset 0. For example, 4
    // sprites draw 24 vertices, counted as 8 triangles.
    device.drawPrimitives(static_cast<int>(6 * sprites), 0, PRIM_TRIANGLES);
    device.endGeometry();
    statistics.vertexBuffers += 1;
    statistics.triangles += static_cast<int>(2 * sprites);
    statistics.vertices += static_cast<int>(6 * sprites);
}
