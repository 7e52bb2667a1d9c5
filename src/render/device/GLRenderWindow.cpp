/*
 * Reads the window's pixels back as tightly packed RGB bytes, making this window the device's
 * render target for the read and then restoring the previous target.
 */
#include "render/device/GLRenderWindow.h"

#include "render/device/GLFunctions.h"
#include "render/device/IRenderDevice.h"

using namespace gldevice;

bool GLRenderWindow::readPixels(unsigned char* buffer, IRenderDevice* device) {
    if (!buffer || m_width <= 0 || m_height <= 0) return false;
    IRenderTarget* previous = device ? device->getRenderTarget() : nullptr;
    if (device) device->setRenderTarget(this);
    // Pack alignment 1 keeps rows unpadded, matching getPixelDataSize; it is reset to 4
    // afterwards.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, buffer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    if (device && previous != this) device->setRenderTarget(previous);
    return true;
}
