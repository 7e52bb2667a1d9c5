/*
 * Wraps a GL buffer storage as an index buffer. Its size is added to the index-buffer memory
 * counter on creation and subtracted on destruction.
 */
#include "render/device/GLIndexBuffer.h"

#include "base/util/Log.h"
#include "render/device/GLCapabilities.h"
#include "render/device/GLRenderDevice.h"

GLIndexBuffer::GLIndexBuffer(IGLResourceOwner& owner, const BufferDesc& desc)
    : m_storage(desc.data, desc.size, desc.usage), m_32Bit(desc.use32BitIndices), m_owner(owner) {
    GLMemoryCounters::indexBuffer += desc.size;
}

GLIndexBuffer::~GLIndexBuffer() {
    m_owner.resourceDestroyed(this);
    GLMemoryCounters::indexBuffer -= m_storage.getSize();
}

void GLIndexBuffer::unlock() {
    // A failed unlock is only logged; the caller gets no result.
    if (!m_storage.unlock()) logger() << "Failed to unlock index buffer\n";
}
