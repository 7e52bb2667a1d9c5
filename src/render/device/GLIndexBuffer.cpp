#include "render/device/GLIndexBuffer.h"

#include "base/util/Log.h"
#include "render/device/GLCapabilities.h"
#include "render/device/GLRenderDevice.h"

GLIndexBuffer::GLIndexBuffer(const BufferDesc& desc)
    : m_storage(desc.data, desc.size, desc.usage), m_32Bit(desc.use32BitIndices) {
    GLMemoryCounters::indexBuffer += desc.size;
}

GLIndexBuffer::~GLIndexBuffer() {
    GLRenderDevice::resourceDestroyed(this);
    GLMemoryCounters::indexBuffer -= m_storage.getSize();
}

void GLIndexBuffer::unlock() {
    if (!m_storage.unlock()) logger() << "Failed to unlock index buffer\n";
}
