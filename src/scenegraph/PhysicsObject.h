#pragma once
#include <cstdint>

class RawTransformGroup;

// What a transform node carries in its physics slot. The plain object has
// no body; the physics layer replaces it by rigid bodies and joints.
class PhysicsObject {
public:
    // Children of a body with this flag are simulated on their own.
    static constexpr uint32_t kFlagIndependentChildren = 0x200;

    virtual ~PhysicsObject() = default;

    uint32_t getFlags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }

    // The object a copy of `copyNode`'s source gets (clone, instancing).
    virtual PhysicsObject* createCopy(RawTransformGroup& copyNode) const {
        (void)copyNode;
        return new PhysicsObject();
    }
    // Called on a clone's objects once the copy is complete.
    virtual void addToWorld() {}
    virtual bool isDynamicRigidBody() const { return false; }

private:
    uint32_t m_flags = 0;
};
