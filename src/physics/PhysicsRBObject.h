#pragma once
#include "base/util/ActionListener.h"
#include "physics/PhysicsFlags.h"
#include "physics/PhysicsTypes.h"
#include "scenegraph/PhysicsObject.h"

#include <memory>

class ScenegraphPhysicsContext;

// A rigid body attached to a scene node: static, dynamic or kinematic, on
// its own or as the compound of its compound children, or a child shape
// of its parent's compound. It holds the body's settings; the context
// makes the simulated body from them in its next create phase and brings
// later changes over between steps.
class PhysicsRBObject : public PhysicsObject, public ActionListener {
public:
    // The settings of the scene file's attributes (defaults otherwise).
    struct Settings {
        uint32_t collisionMask = 255;
        PhysicsMaterial material;
        float skinWidth = 0.01f;
        float density = 1.0f;
        int solverIterations = 4;
    };

    PhysicsRBObject(RawTransformGroup& node, ScenegraphPhysicsContext* context, uint32_t flags,
                    const Settings& settings);
    ~PhysicsRBObject() override;

    PhysicsObject* createCopy(RawTransformGroup& copyNode) const override;
    void addToWorld() override;
    bool isDynamicRigidBody() const override;
    // Changes of the node's own transform move the body (not the
    // simulation's own write-back).
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    RawTransformGroup& getNode() const { return m_node; }
    ScenegraphPhysicsContext* getContext() const { return m_context; }
    // The context is going: the object keeps its settings only.
    void forgetContext() { m_context = nullptr; m_body = kNoBody; }

    BodyKind getKind() const;
    bool isMovingBody() const;
    // A body of its own (not a compound child, not a plain attachment).
    bool makesBody() const;
    const Settings& getSettings() const { return m_settings; }
    Settings& settings() { return m_settings; }
    uint32_t getDirty() const { return m_dirty; }
    void markDirty(uint32_t bits) { m_dirty |= bits; }
    void clearDirty(uint32_t bits) { m_dirty &= ~bits; }
    const Vector3& getExplicitCenterOfMass() const { return m_centerOfMass; }
    void setExplicitCenterOfMass(const Vector3& center);
    // A terrain's height field (the body is then a static height field).
    void setHeightField(std::shared_ptr<const HeightFieldDesc> field) { m_heightField = std::move(field); }
    const std::shared_ptr<const HeightFieldDesc>& getHeightField() const { return m_heightField; }

    // ---- what the context keeps here ----
    BodyId getBody() const { return m_body; }
    void setBody(BodyId body) { m_body = body; }
    bool isQueued() const { return m_queued; }
    void setQueued(bool queued) { m_queued = queued; }
    // Values of the last fetch, for the getters.
    Vector3 linearVelocity, angularVelocity;
    float mass = 0.0f;
    Vector3 centerOfMass;
    // A pose the node was given since the last update.
    bool teleportPending = false;
    Matrix4 teleportPose;
    // The node's world pose last made the kinematic target.
    Matrix4 kinematicTarget;
    // Contact reports of the body from this normal force on (negative: none).
    float contactThreshold = -1.0f;
    // A mass asked for before the body existed, given to it when made
    // (0: none).
    float requestedMass = 0.0f;

private:
    RawTransformGroup& m_node;
    ScenegraphPhysicsContext* m_context;
    Settings m_settings;
    uint32_t m_dirty = 0;
    Vector3 m_centerOfMass;
    std::shared_ptr<const HeightFieldDesc> m_heightField;
    BodyId m_body = kNoBody;
    bool m_queued = false;
};

// The node's physics object when it is a rigid body attachment, or null.
PhysicsRBObject* asRigidBodyObject(PhysicsObject* object);
