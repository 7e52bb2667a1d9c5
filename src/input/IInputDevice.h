/*
 * Abstract input device: scripts poll it for axis and button values, and it pushes keyboard and
 * mouse events to registered listeners.
 */
#pragma once

class IInputEventListener;

// Keyboard, mouse and joystick: events to listeners, and six axes and
// sixteen buttons that scripts poll.
class IInputDevice {
public:
    // SDLInputDevice sizes its axis and button tables by these counts and answers 0 for any axis
    // or button number outside them.
    static constexpr int kAxisCount = 6;
    static constexpr int kButtonCount = 16;

    virtual ~IInputDevice() = default;
    virtual int getNumJoysticks() = 0;
    virtual float getAxis(int device, int axis) = 0;
    virtual float getButton(int device, int button) = 0;
    virtual void getKeyboardAxisMapping(int axis, int& positiveKey, int& negativeKey) = 0;
    virtual int getKeyboardButtonMapping(int button) = 0;
    virtual void setKeyboardAxisMapping(int axis, int positiveKey, int negativeKey) = 0;
    virtual void setKeyboardButtonMapping(int button, int key) = 0;
    virtual void addListener(IInputEventListener* listener) = 0;
    virtual void wrapMousePosition(float x, float y) = 0;
    virtual void setShowMouseCursor(bool show) = 0;
    virtual void setKeyRepeat(bool enable) = 0;
    virtual void processEvents() = 0;
    virtual void resetState() = 0;
};
