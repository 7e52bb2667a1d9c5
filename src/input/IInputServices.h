#pragma once

class IInputDevice;

// How the input script functions find the engine's input device (null
// before it exists and after tear-down).
class IInputServices {
public:
    virtual ~IInputServices() = default;
    virtual IInputDevice* getInputDevice() const = 0;
};
