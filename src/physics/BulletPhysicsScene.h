/*
 * Declares the Bullet-backed physics scene. It owns the Bullet collision configuration,
 * dispatcher, broadphase, pair filter, solver and dynamics world, together with a query helper, a
 * contact tracker and a debug drawer. Bodies and joints live in maps keyed by ids drawn from
 * counters that start at 1. Side vectors hold raw pointers into those maps so the scene can walk
 * subsets of them. The event and moved-body getters return references to the scene's own vectors,
 * not copies.
 */
#pragma once
#include "physics/BulletContactTracker.h"
#include "physics/BulletDebugDrawer.h"
#include "physics/IPhysicsScene.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Forward declarations keep Bullet's headers out of this header; the complete types are needed
// only where these members are used or destroyed.
class BulletBody;
class BulletJoint;
class BulletQueries;
class btBroadphaseInterface;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btRigidBody;
class btSequentialImpulseConstraintSolver;

// The physics scene on Bullet: a discrete dynamics world stepped in fixed
// steps of our own, two shapes colliding when their collision masks share
// a bit, each body solved with at least its own iteration count.
class BulletPhysicsScene : public IPhysicsScene {
public:
    explicit BulletPhysicsScene(const Settings& settings);
    // Declared out of line because the unique_ptr members point to types that are only
    // forward-declared here, and their deleters need the complete types.
    ~BulletPhysicsScene() override;

    std::shared_ptr<ICookedGeometry> cookConvexMesh(const std::vector<Vector3>& points, float skinWidth) override;
    std::shared_ptr<ICookedGeometry> cookTriangleMesh(const std::vector<Vector3>& points,
                                                      const std::vector<uint32_t>& indices) override;
    std::shared_ptr<ICookedGeometry> cookHeightField(const HeightFieldDesc& desc) override;

    BodyId createBody(const BodyDesc& desc) override;
    void releaseBody(BodyId body) override;
    void setBodyKind(BodyId body, BodyKind kind) override;
    Matrix4 getPose(BodyId body) const override;
    void setPose(BodyId body, const Matrix4& pose) override;
    void setKinematicTarget(BodyId body, const Matrix4& pose) override;
    Vector3 getLinearVelocity(BodyId body) const override;
    Vector3 getAngularVelocity(BodyId body) const override;
    void setLinearVelocity(BodyId body, const Vector3& v) override;
    void setAngularVelocity(BodyId body, const Vector3& v) override;
    void addForce(BodyId body, const Vector3& force, const Vector3& point, bool impulse) override;
    bool isSleeping(BodyId body) const override;
    void wake(BodyId body) override;
    void setCollisionMask(BodyId body, uint32_t mask) override;
    void setCollisionEnabled(BodyId body, bool enabled) override;
    void setMaterial(BodyId body, const PhysicsMaterial& material) override;
    void setDensity(BodyId body, float density) override;
    float getMass(BodyId body) const override;
    Vector3 getCenterOfMass(BodyId body) const override;
    void setCenterOfMass(BodyId body, const Vector3& center) override;
    void setSolverIterations(BodyId body, int iterations) override;
    void setContactReport(BodyId body, float threshold) override;

    // Gives the same pose as getPose; this scene keeps no separate current pose beside it.
    Matrix4 getCurrentPose(BodyId body) const override { return getPose(body); }
    Vector3 getVelocityAtPoint(BodyId body, const Vector3& point) const override;
    float getImpulseDenominator(BodyId body, const Vector3& point, const Vector3& direction) const override;
    void applyImpulse(BodyId body, const Vector3& impulse, const Vector3& point) override;
    BodyKind getBodyKind(BodyId body) const override;
    uint32_t getCollisionMask(BodyId body) const override;

    JointHandle createJoint(const JointDesc& desc) override;
    void releaseJoint(JointHandle joint) override;
    void setJointAxis(JointHandle joint, bool rotation, int axis, const JointAxis& limit) override;
    void setJointFrame(JointHandle joint, int body, const Matrix4& frame) override;
    void setJointDriveOrientation(JointHandle joint, const Matrix4& orientation) override;
    void setJointDriveVelocity(JointHandle joint, const Vector3& velocity) override;
    bool isJointBroken(JointHandle joint) const override;

    const Settings& getSettings() const override { return m_settings; }
    void addStepListener(IPhysicsStepListener* listener) override;
    void removeStepListener(IPhysicsStepListener* listener) override;
    int step(float seconds) override;
    // These getters return references to the scene's members. A caller that keeps one sees later
    // changes to the vector and must not hold it longer than the scene lives.
    const std::vector<TriggerEvent>& getTriggerEvents() const override { return m_triggerEvents; }
    const std::vector<ContactEvent>& getContactEvents() const override { return m_contactEvents; }
    const std::vector<JointBreakEvent>& getJointBreakEvents() const override { return m_jointBreakEvents; }
    const std::vector<BodyId>& getMovedBodies() const override { return m_moved; }

    void raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                    std::vector<RayHit>& hits) const override;
    bool raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance, RayHit& hit) const override;
    bool raycastFiltered(const Vector3& origin, const Vector3& direction, float maxDistance, BodyId ignore,
                         uint32_t mask, RayHit& hit) const override;
    void overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds) const override;
    void overlapBox(const Matrix4& pose, const Vector3& halfExtents, std::vector<int>& nodeIds) const override;
    SweepHit sweepCapsule(float radius, float height, const Vector3& from, const Vector3& to, BodyId ignore,
                          uint32_t mask) const override;
    Vector3 capsulePenetration(float radius, float height, const Vector3& center, BodyId ignore,
                               uint32_t mask) const override;

    void getStats(PhysicsSceneStats& stats) const override;
    void debugDraw(DebugLineList& lines) override;

    // The world itself, for measuring against Bullet used directly.
    btDiscreteDynamicsWorld& getWorld() { return *m_world; }

private:
    BulletBody* find(BodyId body) const;
    BulletJoint* findJoint(JointHandle joint) const;
    const btRigidBody* mainOf(BodyId body) const;
    void updateAabbs(BulletBody& body);
    void countReporting(const BulletBody& body, int sign);
    // Static friction while a contact sticks, dynamic once it slides.
    void chooseFrictions();
    void stopBodiesOutsideBounds();

    Settings m_settings;
    // Members are built in declaration order and destroyed in reverse. Unless the destructor
    // resets them sooner, the world therefore goes before the solver, filter, broadphase,
    // dispatcher and configuration it was built on. Reordering these lines changes that.
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btOverlapFilterCallback> m_filter;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    // BulletQueries keeps a reference to the world, so it has to be destroyed before m_world,
    // which its later declaration gives by default.
    std::unique_ptr<BulletQueries> m_queries;
    BulletContactTracker m_tracker;
    BulletDebugDrawer m_drawer;

    // Owns every body. m_moving, m_forced and m_kinematicGoals hold raw pointers into these
    // entries, so a body that leaves this map has to leave those lists too.
    std::unordered_map<BodyId, std::unique_ptr<BulletBody>> m_bodies;
    std::vector<BulletBody*> m_moving;  // dynamic and kinematic bodies
    // Owns every joint; m_jointList holds raw pointers into these entries, so the two have to be
    // kept in step.
    std::unordered_map<JointHandle, std::unique_ptr<BulletJoint>> m_joints;
    std::vector<BulletJoint*> m_jointList;
    // Raw pointers that the scene does not own.
    std::vector<IPhysicsStepListener*> m_listeners;
    std::vector<BulletBody*> m_forced;
    std::vector<BulletBody*> m_kinematicGoals;
    // Body ids come from this counter, starting at 1; joint handles come from the next one, also
    // starting at 1.
    BodyId m_nextBody = 1;
    JointHandle m_nextJoint = 1;
    int m_reporting = 0;      // trigger shapes and contact-reporting bodies
    int m_twoFrictions = 0;   // bodies whose static and dynamic friction differ
    bool m_finiteBounds = false;
    std::unordered_set<BodyId> m_outsideBounds;
    double m_accumulator = 0.0;

    std::vector<TriggerEvent> m_triggerEvents;
    std::vector<ContactEvent> m_contactEvents;
    std::vector<JointBreakEvent> m_jointBreakEvents;
    std::vector<BodyId> m_moved;
};
