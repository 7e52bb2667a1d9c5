#pragma once
#include "render/device/IRenderTarget.h"

class ITextureObject;

class IRenderTexture : public IRenderTarget {
public:
    virtual bool attachTexture(int index, ITextureObject* texture, int cubeFace, int mipLevel) = 0;
    virtual void detachTexture(int index) = 0;
    virtual void bindForDrawing() = 0;
    virtual int getLastError() const = 0;
    // The texture at attachment 0 (the one copies go into).
    virtual ITextureObject* getTexture(int index) const = 0;
};
