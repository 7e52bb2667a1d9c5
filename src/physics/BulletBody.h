#pragma once
// One body of the Bullet scene: its collision objects and shapes, its
// mass properties and the settings it was made with.
//
// A moving (dynamic or kinematic) body is one btRigidBody whose frame is
// the principal frame of its mass (its centre of mass, principal axes);
// `principal` takes the node frame there. Several shapes make a compound.
// A static body has one collision object per shape, so that queries and
// reports can tell its shapes apart.

#include "physics/MassProperties.h"
#include "physics/PhysicsTypes.h"

#include <LinearMath/btTransform.h>

#include <memory>
#include <vector>

class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btDiscreteDynamicsWorld;
class btRigidBody;
class BulletCookedGeometry;

class BulletBody {
public:
    struct Shape {
        int nodeId = 0;
        PhysicsMaterial material;
        bool trigger = false;
        Matrix4 localPose;       // in the node frame
        MassProperties mass;     // in the node frame: density 1, or mass 1 for a trigger
        btCollisionShape* shape = nullptr;
        btCollisionObject* object = nullptr;  // its own object (static bodies, attached triggers), or null
    };

    // Null when no shape of the description is usable.
    static std::unique_ptr<BulletBody> create(BodyId id, const BodyDesc& desc);
    ~BulletBody();

    void addTo(btDiscreteDynamicsWorld& world);
    void removeFrom(btDiscreteDynamicsWorld& world);

    BodyId getId() const { return m_id; }
    int getNodeId() const { return m_nodeId; }
    BodyKind getKind() const { return m_kind; }
    bool isMoving() const { return m_kind != BodyKind::Static; }
    // The rigid body of a moving body; the first shape's object of a static one.
    btRigidBody& main() const { return *m_objects.front(); }
    const std::vector<std::unique_ptr<btRigidBody>>& getObjects() const { return m_objects; }
    // Attached trigger objects of a moving body (follow it every step).
    const std::vector<std::unique_ptr<btCollisionObject>>& getTriggerObjects() const { return m_triggerObjects; }
    const std::vector<Shape>& getShapes() const { return m_shapes; }
    // The shape a collision object's contact or hit names (`childIndex`
    // as Bullet reports it for compounds).
    const Shape* shapeOf(const btCollisionObject* object, int childIndex) const;
    bool isCompound() const { return m_compound != nullptr; }
    bool isAllTrigger() const { return m_allTrigger; }

    Matrix4 getNodePose() const;
    void setNodePose(const Matrix4& pose, bool resetInterpolation);
    // The pose a kinematic body moves towards over the next step.
    void setKinematicGoal(const Matrix4& pose);
    bool hasKinematicGoal() const { return m_hasGoal; }
    // Places a kinematic body on its way: fraction 0 at the step's start, 1 at the goal.
    void moveKinematicTowardsGoal(float fraction);
    void finishKinematicGoal();
    // Attached triggers follow the body.
    void syncTriggerObjects();

    void setKind(BodyKind kind, btDiscreteDynamicsWorld& world);
    void setCollision(uint32_t mask, bool enabled, btDiscreteDynamicsWorld& world);
    uint32_t getCollisionMask() const { return m_mask; }
    bool isCollisionEnabled() const { return m_collision; }
    void setMaterial(const PhysicsMaterial& material);
    void setDensity(float density, btDiscreteDynamicsWorld& world);
    void setCenterOfMass(const Vector3& center, btDiscreteDynamicsWorld& world);
    float getMass() const;
    Vector3 getCenterOfMass() const { return fromPrincipal(); }
    void setSolverIterations(int iterations);
    float getContactThreshold() const { return m_contactThreshold; }
    void setContactThreshold(float threshold) { m_contactThreshold = threshold; }
    bool hasTwoFrictions() const { return m_twoFrictions; }

    // Forces through the next step: world force at a world point.
    void addForce(const Vector3& force, const Vector3& point, bool impulse);
    bool hasPendingForces() const { return m_hasForces; }
    // Applies the pending forces (and, in the first step, impulses).
    void applyPendingForces(bool firstStep);
    void clearPendingForces();

    bool wasActive = false;  // before the current step

private:
    explicit BulletBody(BodyId id);
    bool addShape(const ShapeDesc& desc);
    // Mass properties from the shapes, the principal frame and the
    // collision shape of a moving body; keeps the node pose.
    void rebuildMass(btDiscreteDynamicsWorld* world);
    void applyMassToBody();
    void applyMaterial(btCollisionObject& object, const PhysicsMaterial& material) const;
    void applyFlags();
    int filterGroup() const;
    Vector3 fromPrincipal() const;

    BodyId m_id;
    int m_nodeId = 0;
    BodyKind m_kind = BodyKind::Static;
    std::vector<Shape> m_shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_objects;
    std::vector<std::unique_ptr<btCollisionObject>> m_triggerObjects;
    std::unique_ptr<btCompoundShape> m_compound;
    std::vector<int> m_mainShapes;  // the rigid body's shapes, in compound child order
    std::vector<std::unique_ptr<btCollisionShape>> m_ownedShapes;
    std::vector<std::shared_ptr<ICookedGeometry>> m_cooked;
    btTransform m_principal = btTransform::getIdentity();
    float m_density = 1.0f;
    float m_mass = 0.0f;
    Vector3 m_inertia;  // principal moments
    bool m_explicitCenter = false;
    Vector3 m_explicitCenterOfMass;
    uint32_t m_mask = 255;
    bool m_collision = true;
    bool m_allTrigger = false;
    bool m_twoFrictions = false;
    float m_contactThreshold = -1.0f;
    bool m_inWorld = false;

    // Pending forces, summed: central force and torque; impulses likewise.
    bool m_hasForces = false;
    btVector3 m_force{0, 0, 0}, m_torque{0, 0, 0}, m_impulse{0, 0, 0}, m_angularImpulse{0, 0, 0};

    bool m_hasGoal = false;
    btTransform m_goalStart, m_goal;
};
