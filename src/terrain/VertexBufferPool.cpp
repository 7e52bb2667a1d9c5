/*
 * Pools foliage vertex buffers of one current size. obtain first raises that size through reserve,
 * then returns a free buffer or creates one with newFoliageVertexBuffer. giveBack keeps only
 * buffers at least as large as the current size, so raising the size empties the free list, and
 * buffers handed out before the raise are destroyed when they come back.
 */
#include "terrain/VertexBufferPool.h"

#include "render/device/IRenderDevice.h"
#include "render/device/IVertexBuffer.h"

VertexBufferPool::VertexBufferPool() = default;
VertexBufferPool::~VertexBufferPool() = default;

void VertexBufferPool::reserve(unsigned bytes) {
    if (bytes <= m_bufferSize) return;
    m_bufferSize = bytes;
    // The free buffers are now smaller than m_bufferSize, so clearing the list destroys them.
    m_free.clear();
}

std::unique_ptr<IVertexBuffer> VertexBufferPool::obtain(IRenderDevice& device, unsigned bytes) {
    reserve(bytes);
    if (!m_free.empty()) {
        std::unique_ptr<IVertexBuffer> buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
    }
    return newFoliageVertexBuffer(device, m_bufferSize);
}

void VertexBufferPool::giveBack(std::unique_ptr<IVertexBuffer> buffer) {
    if (!buffer || buffer->getSize() < m_bufferSize) return;
    m_free.push_back(std::move(buffer));
}

std::unique_ptr<IVertexBuffer> newFoliageVertexBuffer(IRenderDevice& device, unsigned bytes) {
    BufferDesc desc;
    desc.size = bytes;
    desc.usage = USAGE_DYNAMIC | USAGE_WRITE_ONLY;
    return std::unique_ptr<IVertexBuffer>(device.createVertexBuffer(desc));
}
