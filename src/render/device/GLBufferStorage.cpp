/*
 * Owns one GL buffer object of fixed size and lets callers fill it, read it back or map it. Every
 * operation binds it to the copy-write point and unbinds it afterwards. Only one mapping may be
 * open at a time: lock refuses a second one, read and write refuse while mapped, and the
 * destructor unmaps before deleting.
 */
#include "render/device/GLBufferStorage.h"

#include "render/device/RenderTypes.h"

using namespace gldevice;

GLenum GLBufferStorage::glUsageFor(unsigned usage) {
    // Usage values 1 and 5 map to static draw, 14 maps to stream draw, and every other value maps
    // to dynamic draw.
    if (usage == 1 || usage == 5) return GL_STATIC_DRAW;
    if (usage == 14) return GL_STREAM_DRAW;
    return GL_DYNAMIC_DRAW;
}

GLBufferStorage::GLBufferStorage(const void* data, unsigned size, unsigned usage) : m_size(size), m_usage(usage) {
    gl.GenBuffers(1, &m_id);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_id);
    gl.BufferData(GL_COPY_WRITE_BUFFER, size, data, glUsageFor(usage));
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

GLBufferStorage::~GLBufferStorage() {
    if (m_locked) unlock();
    gl.DeleteBuffers(1, &m_id);
}

void* GLBufferStorage::lock(unsigned offset, unsigned size, int mode) {
    // The range test subtracts instead of adding, so offset+size cannot wrap. With m_size 100,
    // offset 90 and size 20, the test 20 > 10 rejects it.
    if (m_locked || offset > m_size || size > m_size - offset) return nullptr;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_id);
    // Discard re-specifies the storage with no data, so the old contents need not be kept while
    // mapping.
    if (mode == LOCK_DISCARD) gl.BufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr, glUsageFor(m_usage));
    GLenum access;
    if (mode == LOCK_READ_ONLY)
        access = GL_READ_ONLY;
    else
        access = (m_usage & (USAGE_WRITE_ONLY | USAGE_DISCARDABLE)) ? GL_WRITE_ONLY : GL_READ_WRITE;
    // The whole buffer is mapped, and the offset is applied to the returned pointer.
    void* p = gl.MapBuffer(GL_COPY_WRITE_BUFFER, access);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (!p) return nullptr;
    m_locked = true;
    return static_cast<unsigned char*>(p) + offset;
}

bool GLBufferStorage::unlock() {
    if (!m_locked) return true;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_id);
    GLboolean ok = gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // The lock is cleared even when the driver reports the contents lost.
    m_locked = false;
    return ok == GL_TRUE;
}

bool GLBufferStorage::read(unsigned offset, unsigned size, void* out) {
    if (m_locked || !out || offset > m_size || size > m_size - offset) return false;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_id);
    gl.GetBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, out);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return true;
}

bool GLBufferStorage::write(unsigned offset, unsigned size, const void* data, bool discard) {
    if (m_locked || !data || offset > m_size || size > m_size - offset) return false;
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, m_id);
    // A write covering the whole buffer replaces the storage in one call. A partial write with
    // discard drops the old storage first, which leaves bytes outside the range undefined.
    if (offset == 0 && size == m_size) {
        gl.BufferData(GL_COPY_WRITE_BUFFER, m_size, data, glUsageFor(m_usage));
    } else {
        if (discard) gl.BufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr, glUsageFor(m_usage));
        gl.BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
    }
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return true;
}
