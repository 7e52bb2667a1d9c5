#pragma once

// The device that made a GL object. The object tells it of its end, so no
// binding of it stays cached; every object goes before its device.
class IGLResourceOwner {
public:
    virtual void resourceDestroyed(const void* resource) = 0;

protected:
    ~IGLResourceOwner() = default;
};
