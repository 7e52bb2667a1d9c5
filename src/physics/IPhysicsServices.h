#pragma once

class PhysicsCallbackRegistry;
class ScenegraphPhysicsContext;

// What the physics script functions need of the engine (null before
// start-up made them and after tear-down).
class IPhysicsServices {
public:
    virtual ~IPhysicsServices() = default;
    virtual ScenegraphPhysicsContext* getPhysicsContext() const = 0;
    virtual PhysicsCallbackRegistry* getPhysicsCallbacks() const = 0;
};
