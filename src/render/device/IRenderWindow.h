#pragma once
#include "render/device/IRenderTarget.h"

#include <string>

class IRenderWindowEventListener;

class IRenderWindow : public IRenderTarget {
public:
    virtual int getPositionX() const = 0;  // -1: not placed by the engine
    virtual int getPositionY() const = 0;
    virtual void setCaption(const std::string& text) = 0;
    virtual bool isFullscreen() const = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void onSizeChanged() = 0;
    virtual void swapBuffers() = 0;
    virtual void addEventListener(IRenderWindowEventListener* listener) = 0;
    // Takes the window's own events (minimise, restore, resize) from the
    // queue; input events stay queued for the input device.
    virtual void processEvents() = 0;
    virtual void update() = 0;
    // While the frame loop is held up (a script stopped in the debugger):
    // true when the user asked to close the window. The request stays
    // queued for the frame loop.
    virtual bool closeRequested() { return false; }
};
