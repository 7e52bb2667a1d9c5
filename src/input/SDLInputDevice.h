/*
 * SDL2-backed input device. processEvents fills the held-key and joystick tables that getAxis and
 * getButton read, and the mapping tables decide which keys drive which button or axis.
 */
#pragma once
#include "input/IInputDevice.h"

#include <SDL.h>

#include <vector>

// The input device on SDL2's event queue, speaking SDL 1.2's numbers.
class SDLInputDevice : public IInputDevice {
public:
    explicit SDLInputDevice(int mask);
    ~SDLInputDevice() override;

    int getNumJoysticks() override;
    float getAxis(int device, int axis) override;
    float getButton(int device, int button) override;
    void getKeyboardAxisMapping(int axis, int& positiveKey, int& negativeKey) override;
    int getKeyboardButtonMapping(int button) override;
    void setKeyboardAxisMapping(int axis, int positiveKey, int negativeKey) override;
    void setKeyboardButtonMapping(int button, int key) override;
    void addListener(IInputEventListener* listener) override;
    void wrapMousePosition(float x, float y) override;
    void setShowMouseCursor(bool show) override;
    void setKeyRepeat(bool enable) override;
    void processEvents() override;
    void resetState() override;

    int getMask() const { return m_mask; }
    bool hasFocus() const { return m_hasFocus; }

private:
    void updateKeyMappings(int sym, bool isDown);
    void handleKey(const SDL_KeyboardEvent& key);
    void deliverMouse(bool isDown, bool isUp, int button);
    void windowSize(int& width, int& height) const;

    // Keyboard, Mouse and Joystick bits from inputmask; the constructor clears Joystick when the
    // device cannot be opened.
    int m_mask;
    SDL_Joystick* m_joystick = nullptr;
    // Legacy key symbol for each button, and for each axis direction in the two arrays below.
    int m_buttonKeys[kButtonCount] = {};
    int m_axisPositiveKeys[kAxisCount] = {};
    int m_axisNegativeKeys[kAxisCount] = {};
    // -1, 0 or 1 per axis from held keys; a nonzero value overrides m_joyAxisValue.
    int m_keyAxisState[kAxisCount] = {};
    float m_joyAxisValue[kAxisCount] = {};
    int m_keyButtonState[kButtonCount] = {};
    float m_joyButtonValue[kButtonCount] = {};
    // Cleared on focus loss; while it is clear, mouse events and pointer moves are ignored.
    bool m_hasFocus = true;
    bool m_showCursor = true;
    bool m_keyRepeat = false;
    // Not owned: the destructor only clears the list.
    std::vector<IInputEventListener*> m_listeners;
    std::vector<SDL_Event> m_windowEvents;  // handed back for the window
};
