/*
 * Vertex buffer whose storage is built from the description; the shared vertex-buffer memory
 * counter rises by its size at creation and falls at destruction, after the owning device is told
 * of its end.
 */
#include "render/device/GLVertexBuffer.h"

#include "base/util/Log.h"
#include "render/device/GLCapabilities.h"
#include "render/device/GLRenderDevice.h"

GLVertexBuffer::GLVertexBuffer(IGLResourceOwner& owner, const BufferDesc& desc)
    : m_storage(desc.data, desc.size, desc.usage), m_owner(owner) {
    GLMemoryCounters::vertexBuffer += desc.size;
}

GLVertexBuffer::~GLVertexBuffer() {
    m_owner.resourceDestroyed(this);
    GLMemoryCounters::vertexBuffer -= m_storage.getSize();
}

void GLVertexBuffer::unlock() {
    // A failed unlock is only logged, so the caller carries on either way.
    if (!m_storage.unlock()) logger() << "Failed to unlock vertex buffer\n";
}
