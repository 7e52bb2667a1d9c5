/*
 * Declares the index buffer over GLBufferStorage. Locking, reading, writing and size go straight
 * to the storage. The index width is fixed at construction, and getGLId gives the buffer name the
 * device binds as the element array.
 */
#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLBufferStorage.h"
#include "render/device/IIndexBuffer.h"
#include "render/device/RenderTypes.h"

class GLIndexBuffer : public IIndexBuffer {
public:
    GLIndexBuffer(IGLResourceOwner& owner, const BufferDesc& desc);
    ~GLIndexBuffer() override;
    void* lock(unsigned offset, unsigned size, int mode) override { return m_storage.lock(offset, size, mode); }
    void unlock() override;
    bool isLocked() const override { return m_storage.isLocked(); }
    bool read(unsigned offset, unsigned size, void* out) override { return m_storage.read(offset, size, out); }
    bool write(unsigned offset, unsigned size, const void* data, bool discard) override {
        return m_storage.write(offset, size, data, discard);
    }
    unsigned getSize() const override { return m_storage.getSize(); }
    /* Chooses GL_UNSIGNED_INT over GL_UNSIGNED_SHORT, and a 4-byte over a 2-byte stride, when
       drawPrimitives turns the first index into a byte offset. */
    bool uses32BitIndices() const override { return m_32Bit; }
    GLuint getGLId() const { return m_storage.getId(); }

private:
    GLBufferStorage m_storage;
    bool m_32Bit;
    IGLResourceOwner& m_owner;
};
