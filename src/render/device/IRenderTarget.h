#pragma once

class IRenderDevice;

// Something the device can draw into: the window or a render texture.
class IRenderTarget {
public:
    enum Kind { KIND_WINDOW = 0, KIND_RENDER_TEXTURE = 1 };

    virtual ~IRenderTarget() = default;
    virtual int getKind() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // RGB bytes, lowest row first; the buffer holds getPixelDataSize() bytes.
    virtual bool readPixels(unsigned char* buffer, IRenderDevice* device) = 0;
    virtual int getPixelDataSize() const = 0;
    virtual bool isUpsideDown() const = 0;
};
