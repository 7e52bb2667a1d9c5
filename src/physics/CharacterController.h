#pragma once
#include "base/util/ActionListener.h"
#include "physics/IPhysicsScene.h"

class RawTransformGroup;
class ScenegraphPhysicsContext;

// An upright capsule moved by displacements: it slides along what it
// meets, steps up ledges lower than its step offset, treats slopes
// steeper than its slope limit as walls and keeps its skin width away
// from surfaces. Bodies meet it as a kinematic capsule.
class CharacterController : public ActionListener {
public:
    enum Flags { Sides = 1, Up = 2, Down = 4 };
    struct Settings {
        float radius = 0.5f;
        float height = 1.0f;          // between the hemisphere centres
        float stepOffset = 0.5f;
        float slopeLimit = 0.707f;    // cosine of the steepest walkable slope
        float skinWidth = 0.01f;
        uint32_t collisionMask = 255;
        float seconds = 0.0f;         // kept, not used by the moves
    };
    static constexpr float kMinimumDistance = 0.000001f;

    CharacterController(int id, RawTransformGroup& node, ScenegraphPhysicsContext& context, const Settings& settings);
    ~CharacterController() override;

    int getId() const { return m_id; }
    int getNodeId() const { return m_nodeId; }
    RawTransformGroup* getNode() const { return m_node; }
    const Settings& getSettings() const { return m_settings; }

    // Makes the capsule body at `position` (its centre).
    bool create(IPhysicsScene& scene, const Vector3& position);
    void release(IPhysicsScene& scene);
    BodyId getBody() const { return m_body; }
    const Vector3& getPosition() const { return m_position; }
    void teleport(IPhysicsScene& scene, const Vector3& position);
    // Moves by `displacement` against the shapes sharing a bit with
    // `mask`; returns and keeps the collision flags.
    int move(IPhysicsScene& scene, const Vector3& displacement, uint32_t mask);
    int getFlags() const { return m_flags; }

    // Node changes made by scripts place the controller anew; the node
    // going ends the controller.
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;
    bool isTeleportPending() const { return m_teleport; }
    void clearTeleport() { m_teleport = false; }

private:
    // Sweeps and slides from `from` by `motion`: the position reached.
    Vector3 slide(const IPhysicsScene& scene, const Vector3& from, const Vector3& motion, uint32_t mask,
                  bool sidePass, float stepTop, int& flags) const;
    // A straight sweep: how far along `motion` the capsule gets (0..1).
    float sweep(const IPhysicsScene& scene, const Vector3& from, const Vector3& motion, uint32_t mask,
                SweepHit& hit) const;
    void recover(const IPhysicsScene& scene, uint32_t mask);
    // Ground no steeper than the slope limit under the axis, within the
    // step offset of the capsule's bottom.
    bool walkableBelow(const IPhysicsScene& scene, uint32_t mask, float stepOffset) const;
    int moveOnce(const IPhysicsScene& scene, const Vector3& displacement, uint32_t mask, float stepOffset);
    float bottom(const Vector3& center) const { return center.y - 0.5f * m_settings.height - m_settings.radius; }

    int m_id;
    int m_nodeId;
    RawTransformGroup* m_node;
    ScenegraphPhysicsContext& m_context;
    Settings m_settings;
    BodyId m_body = kNoBody;
    Vector3 m_position;
    int m_flags = 0;
    bool m_teleport = false;
    bool m_steepGround = false;  // the last down pass landed on too steep a slope
};
