#pragma once

// Receives the keyboard and mouse events the input device delivers. Key
// symbols and modifier bits are SDL 1.2's numbers.
class IInputEventListener {
public:
    virtual ~IInputEventListener() = default;
    virtual bool keyEvent(int unicode, int sym, int modifier, bool isDown) = 0;
    virtual bool mouseEvent(float posX, float posY, bool isDown, bool isUp, int button) = 0;
};
