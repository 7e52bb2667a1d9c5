#include "render/device/GLVertexBuffer.h"

#include "base/util/Log.h"
#include "render/device/GLCapabilities.h"
#include "render/device/GLRenderDevice.h"

GLVertexBuffer::GLVertexBuffer(const BufferDesc& desc) : m_storage(desc.data, desc.size, desc.usage) {
    GLMemoryCounters::vertexBuffer += desc.size;
}

GLVertexBuffer::~GLVertexBuffer() {
    GLRenderDevice::resourceDestroyed(this);
    GLMemoryCounters::vertexBuffer -= m_storage.getSize();
}

void GLVertexBuffer::unlock() {
    if (!m_storage.unlock()) logger() << "Failed to unlock vertex buffer\n";
}
