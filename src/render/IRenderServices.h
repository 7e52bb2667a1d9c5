#pragma once

class IRenderDevice;
class IRenderWindow;
class TextureFont;

// What script-driven drawing (overlays, text, screenshots) needs of the
// engine. The engine manager answers; before the window exists and after
// tear-down the pointers are null.
class IRenderServices {
public:
    virtual ~IRenderServices() = default;
    virtual IRenderDevice* getRenderDevice() const = 0;
    virtual IRenderWindow* getRenderWindow() const = 0;
    // A quad-buffered (stereo) window: overlays are drawn into both eyes.
    virtual bool isStereoWindow() const = 0;
    virtual TextureFont* getDefaultFont() const = 0;
};
