#pragma once
#include "base/util/RefCounted.h"

#include <memory>
#include <vector>

class IRenderDevice;
class IVertexBuffer;

// Vertex buffers of one size shared by the cells of several foliage layers:
// a cell that is hidden gives its buffer back and the next cell built takes
// it instead of making a new one. The size grows to the largest request;
// buffers of an older, smaller size are destroyed rather than reused.
class VertexBufferPool : public RefCounted {
public:
    VertexBufferPool();
    ~VertexBufferPool() override;

    unsigned getBufferSize() const { return m_bufferSize; }
    size_t getNumFree() const { return m_free.size(); }

    // Raises the size to `bytes` when it is larger (the free buffers, now
    // too small, are destroyed).
    void reserve(unsigned bytes);
    // A buffer of at least `bytes`: a free one, else a new one of the
    // pool's size; null without a device or when the device refuses.
    std::unique_ptr<IVertexBuffer> obtain(IRenderDevice& device, unsigned bytes);
    // Keeps a buffer of the pool's size for the next cell; destroys others.
    void giveBack(std::unique_ptr<IVertexBuffer> buffer);

private:
    unsigned m_bufferSize = 0;
    std::vector<std::unique_ptr<IVertexBuffer>> m_free;
};

// A vertex buffer for foliage cells (rewritten whenever a cell is built).
std::unique_ptr<IVertexBuffer> newFoliageVertexBuffer(IRenderDevice& device, unsigned bytes);
