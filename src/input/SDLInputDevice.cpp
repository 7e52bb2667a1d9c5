/*
 * Turns SDL2's event queue into the SDL 1.2 style the engine expects. Keys and modifiers are
 * renumbered through sdlkeymap, mouse positions become window fractions, and wheel steps become
 * clicks of button 4 or 5. processEvents drains the queue, passes key and mouse events to
 * listeners and records joystick values. Key events also update held-key state through the mapping
 * tables, and getAxis and getButton combine that state with the joystick values. The constructor's
 * mask decides which sources are read.
 */
#include "input/SDLInputDevice.h"

#include "base/util/Log.h"
#include "input/IInputEventListener.h"
#include "input/InputMask.h"
#include "input/SdlKeyMap.h"

namespace {

// Default legacy key symbols per button and per axis direction, copied in only when the keyboard
// bit is set.
constexpr int kDefaultButtonKeys[IInputDevice::kButtonCount] = {121, 13, 8, 308, 0, 0, 280, 281,
                                                                27,  32, 278, 279, 43, 45, 277, 127};
constexpr int kDefaultAxisPositive[IInputDevice::kAxisCount] = {100, 115, 275, 274, 0, 0};
constexpr int kDefaultAxisNegative[IInputDevice::kAxisCount] = {97, 119, 276, 273, 0, 0};

// The first UTF-16 unit of a UTF-8 text; 0 for malformed input.
int firstCharacter(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (p[0] < 0x80) return p[0];
    int length = 0;
    int code = 0;
    // For "é", bytes C3 A9: code starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, that is
    // 233.
    if ((p[0] & 0xE0) == 0xC0) {
        length = 2;
        code = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        length = 3;
        code = p[0] & 0x0F;
    } else {
        return 0;  // beyond 16 bits, or not a lead byte
    }
    for (int i = 1; i < length; ++i) {
        // A terminating zero fails the continuation test, so a cut-off sequence returns 0 at the
        // terminator instead of reading on.
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    return code;
}

bool validAxis(int axis) { return axis >= 0 && axis < IInputDevice::kAxisCount; }
bool validButton(int button) { return button >= 0 && button < IInputDevice::kButtonCount; }

}  // namespace

SDLInputDevice::SDLInputDevice(int mask) : m_mask(mask) {
    logger() << "Input\n";
    SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    if (m_mask & inputmask::Keyboard) {
        logger() << "  Keyboard\n";
        // Without the keyboard bit the mapping tables stay all zero from their initializers.
        for (int i = 0; i < kButtonCount; ++i) m_buttonKeys[i] = kDefaultButtonKeys[i];
        for (int i = 0; i < kAxisCount; ++i) {
            m_axisPositiveKeys[i] = kDefaultAxisPositive[i];
            m_axisNegativeKeys[i] = kDefaultAxisNegative[i];
        }
    }
    if (m_mask & inputmask::Mouse) logger() << "  Mouse\n";
    // Only the first joystick is opened, and only when the mask asks for one.
    if ((m_mask & inputmask::Joystick) && SDL_NumJoysticks() > 0) {
        m_joystick = SDL_JoystickOpen(0);
        if (m_joystick) {
            logger() << "  Joystick/Gamepad " << 0 << "\n";
            const char* name = SDL_JoystickName(m_joystick);
            logger() << "    Name: " << (name ? name : "") << "\n";
            logger() << "    Number of Axes: " << SDL_JoystickNumAxes(m_joystick) << "\n";
            logger() << "    Number of Buttons: " << SDL_JoystickNumButtons(m_joystick) << "\n";
            logger() << "    Number of Hats: " << SDL_JoystickNumHats(m_joystick) << "\n";
            SDL_JoystickEventState(SDL_ENABLE);
        } else {
            logger() << "    Couldn't open Joystick/Gamepad " << 0 << "\n";
            // Dropping the bit makes processEvents ignore joystick events from then on.
            m_mask &= ~inputmask::Joystick;
        }
    }
    // Text arrives as its own events in SDL2; they give key events their
    // character.
    SDL_StartTextInput();
    resetState();
    m_hasFocus = true;
    m_showCursor = true;
}

SDLInputDevice::~SDLInputDevice() { m_listeners.clear(); }

int SDLInputDevice::getNumJoysticks() { return SDL_NumJoysticks(); }

// The device number is ignored. A held mapped key wins, giving 1 for positive and -1 for negative;
// otherwise the joystick value is returned, which processEvents zeroes within ±0.01.
float SDLInputDevice::getAxis(int, int axis) {
    if (!validAxis(axis)) return 0.0f;
    if (m_keyAxisState[axis] != 0) return m_keyAxisState[axis] > 0 ? 1.0f : -1.0f;
    return m_joyAxisValue[axis];
}

float SDLInputDevice::getButton(int, int button) {
    if (!validButton(button)) return 0.0f;
    // A held key reads 1 whatever the joystick says; otherwise the joystick button's 0 or 1 is
    // returned.
    return m_keyButtonState[button] > 0 ? 1.0f : m_joyButtonValue[button];
}

void SDLInputDevice::getKeyboardAxisMapping(int axis, int& positiveKey, int& negativeKey) {
    positiveKey = validAxis(axis) ? m_axisPositiveKeys[axis] : 0;
    negativeKey = validAxis(axis) ? m_axisNegativeKeys[axis] : 0;
}

int SDLInputDevice::getKeyboardButtonMapping(int button) { return validButton(button) ? m_buttonKeys[button] : 0; }

void SDLInputDevice::setKeyboardAxisMapping(int axis, int positiveKey, int negativeKey) {
    if (!validAxis(axis)) return;
    m_axisPositiveKeys[axis] = positiveKey;
    m_axisNegativeKeys[axis] = negativeKey;
}

void SDLInputDevice::setKeyboardButtonMapping(int button, int key) {
    if (validButton(button)) m_buttonKeys[button] = key;
}

void SDLInputDevice::addListener(IInputEventListener* listener) {
    // Null is ignored, and a listener added twice receives every event twice.
    if (listener) m_listeners.push_back(listener);
}

// Tries the mouse-focus window, then the keyboard-focus window, then window id 1, and reports 0 by
// 0 when none exists.
void SDLInputDevice::windowSize(int& width, int& height) const {
    width = height = 0;
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) window = SDL_GetKeyboardFocus();
    if (!window) window = SDL_GetWindowFromID(1);
    if (window) SDL_GetWindowSize(window, &width, &height);
}

void SDLInputDevice::wrapMousePosition(float x, float y) {
    // The pointer is not moved while the window lacks focus.
    if (!m_hasFocus) return;
    int width = 0, height = 0;
    windowSize(width, height);
    SDL_Window* window = SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus();
    if (!window) return;
    // For x 0.5 in an 800-pixel-wide window, the pointer goes to column 400.
    const auto px = static_cast<uint16_t>(static_cast<int>(x * static_cast<float>(width)));
    const auto py = static_cast<uint16_t>(static_cast<int>(y * static_cast<float>(height)));
    SDL_WarpMouseInWindow(window, px, py);
}

void SDLInputDevice::setShowMouseCursor(bool show) {
    // The setting is kept even without focus and is applied when processEvents sees focus return.
    m_showCursor = show;
    if (m_hasFocus) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SDLInputDevice::setKeyRepeat(bool enable) { m_keyRepeat = enable; }

void SDLInputDevice::resetState() {
    for (int i = 0; i < kAxisCount; ++i) {
        m_keyAxisState[i] = 0;
        m_joyAxisValue[i] = 0.0f;
    }
    for (int i = 0; i < kButtonCount; ++i) {
        m_keyButtonState[i] = 0;
        m_joyButtonValue[i] = 0.0f;
    }
}

// One key may drive several buttons and axes at once. For an axis, the last pressed direction
// wins: hold the positive key (1), then press the negative one (-1). Releasing the positive key
// leaves the axis at -1, because only a release that matches the current state clears it.
void SDLInputDevice::updateKeyMappings(int sym, bool isDown) {
    for (int i = 0; i < kButtonCount; ++i) {
        if (m_buttonKeys[i] != sym) continue;
        if (isDown && m_keyButtonState[i] == 0) m_keyButtonState[i] = 1;
        else if (!isDown && m_keyButtonState[i] > 0) m_keyButtonState[i] = 0;
    }
    for (int i = 0; i < kAxisCount; ++i) {
        if (m_axisPositiveKeys[i] != sym) continue;
        if (isDown) m_keyAxisState[i] = 1;
        else if (m_keyAxisState[i] == 1) m_keyAxisState[i] = 0;
    }
    for (int i = 0; i < kAxisCount; ++i) {
        if (m_axisNegativeKeys[i] != sym) continue;
        if (isDown) m_keyAxisState[i] = -1;
        else if (m_keyAxisState[i] == -1) m_keyAxisState[i] = 0;
    }
}

void SDLInputDevice::handleKey(const SDL_KeyboardEvent& key) {
    // SDL2 repeats held keys by itself; SDL 1.2 only did when asked to.
    if (key.repeat && !m_keyRepeat) return;
    const bool isDown = key.type == SDL_KEYDOWN;
    // Both the key symbol and the modifier bits are converted to SDL 1.2 numbering before
    // listeners see them.
    const int sym = sdlkeymap::toLegacyKey(key.keysym.sym);
    const int modifier = sdlkeymap::toLegacyModifiers(key.keysym.mod);
    int unicode = 0;
    if (isDown) {
        // The character typed by this key press is the text event right
        // after it.
        SDL_Event next;
        // Only the very next queued event is inspected; a text event further back is left for
        // processEvents, which ignores it.
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_TEXTINPUT) {
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            unicode = firstCharacter(next.text.text);
        } else {
            // Keys with no text event, such as Return or Backspace, get SDL 1.2's control
            // character; key releases always carry 0.
            unicode = sdlkeymap::controlCharacter(sym);
        }
    }
    if (!m_listeners.empty()) updateKeyMappings(sym, isDown);
    for (IInputEventListener* listener : m_listeners) listener->keyEvent(unicode, sym, modifier, isDown);
}

// Reports the pointer's current position, not the event's. For y 150 in a 600-pixel-high window,
// posY is 1 - 0.25 = 0.75, so the origin is the window's bottom-left. A zero-sized window divides
// by 1 instead.
void SDLInputDevice::deliverMouse(bool isDown, bool isUp, int button) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    int width = 0, height = 0;
    windowSize(width, height);
    const float w = width > 0 ? static_cast<float>(width) : 1.0f;
    const float h = height > 0 ? static_cast<float>(height) : 1.0f;
    const float posX = static_cast<float>(x) / w;
    const float posY = 1.0f - static_cast<float>(y) / h;
    if (button < 1 || button > 5) {
        button = 0;
        isDown = isUp = false;
    }
    for (IInputEventListener* listener : m_listeners) listener->mouseEvent(posX, posY, isDown, isUp, button);
}

void SDLInputDevice::processEvents() {
    SDL_Event event;
    m_windowEvents.clear();
    // Drains the queue. When it is empty, SDL_PumpEvents gathers pending system events and one
    // more check is made, so the loop ends only when the queue is still empty after a pump.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 ||
           (SDL_PumpEvents(), SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)) {
        // With no listener, every event is taken off the queue and dropped, window and joystick
        // events included.
        if (m_listeners.empty()) continue;
        switch (event.type) {
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                    event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    const bool gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // The cursor is forced visible when focus is lost and set back to m_showCursor
                    // when focus returns.
                    if (gained != m_hasFocus) {
                        if (!gained) SDL_ShowCursor(SDL_ENABLE);
                        else SDL_ShowCursor(m_showCursor ? SDL_ENABLE : SDL_DISABLE);
                    }
                    m_hasFocus = gained;
                }
                // The render window handles its own events after the swap.
                m_windowEvents.push_back(event);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (m_mask & inputmask::Keyboard) handleKey(event.key);
                break;
            case SDL_MOUSEMOTION:
                if ((m_mask & inputmask::Mouse) && m_hasFocus) deliverMouse(false, false, 0);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if ((m_mask & inputmask::Mouse) && m_hasFocus) {
                    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                    // SDL2 numbers side buttons 4 and 5; SDL 1.2 used those
                    // for the wheel, so side buttons become 8 and 9 there.
                    int button = event.button.button;
                    if (button == SDL_BUTTON_X1) button = 8;
                    else if (button == SDL_BUTTON_X2) button = 9;
                    deliverMouse(down, !down, button);
                }
                break;
            case SDL_MOUSEWHEEL:
                // SDL 1.2 reported each wheel step as a press and release of
                // button 4 (up) or 5 (down).
                if ((m_mask & inputmask::Mouse) && m_hasFocus && event.wheel.y != 0) {
                    int y = event.wheel.y;
                    // A flipped wheel reports reversed values, so the sign is undone before button
                    // 4 (up) or 5 (down) is picked.
                    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                    const int button = y > 0 ? 4 : 5;
                    deliverMouse(true, false, button);
                    deliverMouse(false, true, button);
                }
                break;
            case SDL_JOYAXISMOTION:
                if ((m_mask & inputmask::Joystick) && validAxis(event.jaxis.axis))
                    m_joyAxisValue[event.jaxis.axis] = static_cast<float>(event.jaxis.value) / 32767.0f;
                break;
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                if ((m_mask & inputmask::Joystick) && validButton(event.jbutton.button))
                    m_joyButtonValue[event.jbutton.button] = event.type == SDL_JOYBUTTONDOWN ? 1.0f : 0.0f;
                break;
            default: break;  // quit requests, text without a key, and the rest
        }
    }
    // Pushing window events back after the loop, not inside it, keeps the loop from reading them
    // again and again.
    for (SDL_Event& windowEvent : m_windowEvents) SDL_PushEvent(&windowEvent);
    m_windowEvents.clear();
    // Joystick values within ±0.01 of zero snap to 0; for example 200 / 32767 ≈ 0.006.
    for (float& value : m_joyAxisValue)
        if (value > -0.01f && value < 0.01f) value = 0.0f;
}
