/*
 * A byte buffer of vertex data: lock returns a pointer to a range until unlock, while read and
 * write copy ranges.
 */
#pragma once

class IVertexBuffer {
public:
    virtual ~IVertexBuffer() = default;
    virtual void* lock(unsigned offset, unsigned size, int mode) = 0;
    virtual void unlock() = 0;
    virtual bool isLocked() const = 0;
    virtual bool read(unsigned offset, unsigned size, void* out) = 0;
    virtual bool write(unsigned offset, unsigned size, const void* data, bool discard) = 0;
    virtual unsigned getSize() const = 0;
};
