#pragma once

class IRenderDevice;
class IRenderWindow;

// The device and window that script-driven drawing (overlays, text,
// screenshots) and texture uploads use. Set once the window exists; null
// before, and again after tear-down.
class RenderServices {
public:
    // Also makes `device` the one textures upload to.
    static void set(IRenderDevice* device, IRenderWindow* window);
    static IRenderDevice* getDevice();
    static IRenderWindow* getWindow();
    // A quad-buffered (stereo) window: overlays are drawn into both eyes.
    static void setStereo(bool stereo);
    static bool isStereo();
};
