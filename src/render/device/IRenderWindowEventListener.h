#pragma once

// Told when the window is minimised (active false) or restored (active
// true). state carries the activation bits of the event: 4 application
// active (minimise/restore).
class IRenderWindowEventListener {
public:
    enum StateBits { STATE_MOUSE_FOCUS = 1, STATE_INPUT_FOCUS = 2, STATE_APP_ACTIVE = 4 };

    virtual ~IRenderWindowEventListener() = default;
    virtual void onWindowEvent(int width, int height, int state, bool active) = 0;
};
