#pragma once
#include "render/device/RenderTypes.h"

class ITextureObject {
public:
    virtual ~ITextureObject() = default;
    virtual int getType() const = 0;
    virtual PixelFormat getFormat() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual int getNumFaces() const = 0;
    // Records the lock mode; unlock uploads the whole top level from data
    // unless the lock was read-only.
    virtual void lock(int face, int mipLevel, int mode) = 0;
    virtual void unlock(const void* data) = 0;
    // Top level in the texture's own format (compressed bytes as they are).
    virtual bool readPixels(void* buffer, int face) = 0;
    virtual unsigned getMemorySize() const = 0;
};
