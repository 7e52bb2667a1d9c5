/*
 * Holds the current device, window and stereo flag in file-level globals behind static accessors.
 * set also points texture uploads at the device, so passing null clears both.
 */
#include "render/RenderServices.h"

#include "render/Texture.h"

namespace {
IRenderDevice* g_device = nullptr;
IRenderWindow* g_window = nullptr;
bool g_stereo = false;
}  // namespace

void RenderServices::set(IRenderDevice* device, IRenderWindow* window) {
    g_device = device;
    g_window = window;
    Texture::settings().device = device;
}

IRenderDevice* RenderServices::getDevice() { return g_device; }
IRenderWindow* RenderServices::getWindow() { return g_window; }

void RenderServices::setStereo(bool stereo) { g_stereo = stereo; }
bool RenderServices::isStereo() { return g_stereo; }
