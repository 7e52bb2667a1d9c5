#pragma once
#include "physics/PhysicsTypes.h"

#include <memory>
#include <vector>

class DebugLineList;

// Called by the scene before every fixed step it takes, on the thread
// that steps it (wheels and other per-step forces).
class IPhysicsStepListener {
public:
    virtual ~IPhysicsStepListener() = default;
    virtual void beforeFixedStep(float seconds) = 0;
};

// What the scene graph's physics needs of a rigid-body library: bodies
// from shapes, joints, fixed steps with their events, and queries. One
// implementation per library (BulletPhysicsScene).
//
// Threads: step() may run on a worker thread; every other function is
// called only while no step runs, except the "during a step" functions,
// which step listeners call from within the step.
class IPhysicsScene {
public:
    struct Settings {
        Vector3 gravity{0.0f, -9.81f, 0.0f};
        float timeStep = 1.0f / 60.0f;  // seconds per fixed step
        int maxSteps = 2;               // per step() call; time beyond is dropped
        Vector3 boundsMin{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        Vector3 boundsMax{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    };

    virtual ~IPhysicsScene() = default;

    // ---- collision geometry (null: not usable, e.g. flat or degenerate) ----
    // A convex hull of the points (at most 255 vertices are kept), shrunk by
    // the skin width so that the skin ends at the points' surface.
    virtual std::shared_ptr<ICookedGeometry> cookConvexMesh(const std::vector<Vector3>& points, float skinWidth) = 0;
    // A static triangle mesh (indices in threes).
    virtual std::shared_ptr<ICookedGeometry> cookTriangleMesh(const std::vector<Vector3>& points,
                                                              const std::vector<uint32_t>& indices) = 0;
    virtual std::shared_ptr<ICookedGeometry> cookHeightField(const HeightFieldDesc& desc) = 0;

    // ---- bodies -------------------------------------------------------------
    // kNoBody when no shape is usable.
    virtual BodyId createBody(const BodyDesc& desc) = 0;
    virtual void releaseBody(BodyId body) = 0;
    // Dynamic <-> kinematic; other changes need a new body.
    virtual void setBodyKind(BodyId body, BodyKind kind) = 0;
    // The pose of the body's node frame.
    virtual Matrix4 getPose(BodyId body) const = 0;
    // Moves the body there at once (keeps its velocities), waking it.
    virtual void setPose(BodyId body, const Matrix4& pose) = 0;
    // A kinematic body reaches the pose at the end of the next step.
    virtual void setKinematicTarget(BodyId body, const Matrix4& pose) = 0;
    virtual Vector3 getLinearVelocity(BodyId body) const = 0;
    virtual Vector3 getAngularVelocity(BodyId body) const = 0;
    virtual void setLinearVelocity(BodyId body, const Vector3& v) = 0;
    virtual void setAngularVelocity(BodyId body, const Vector3& v) = 0;
    // World-space force at a world point, applied through every fixed step
    // of the next step() call; an impulse acts once, in its first step.
    virtual void addForce(BodyId body, const Vector3& force, const Vector3& point, bool impulse) = 0;
    virtual bool isSleeping(BodyId body) const = 0;
    virtual void wake(BodyId body) = 0;
    virtual void setCollisionMask(BodyId body, uint32_t mask) = 0;
    virtual void setCollisionEnabled(BodyId body, bool enabled) = 0;
    virtual void setMaterial(BodyId body, const PhysicsMaterial& material) = 0;
    // Mass from the shapes' volumes times the density (triggers count 1).
    virtual void setDensity(BodyId body, float density) = 0;
    virtual float getMass(BodyId body) const = 0;
    // In the node frame.
    virtual Vector3 getCenterOfMass(BodyId body) const = 0;
    virtual void setCenterOfMass(BodyId body, const Vector3& center) = 0;
    virtual void setSolverIterations(BodyId body, int iterations) = 0;
    // Contact events for the pairs of this body whose summed normal force
    // reaches the threshold; a negative threshold stops them.
    virtual void setContactReport(BodyId body, float threshold) = 0;

    // ---- during a step (step listeners) --------------------------------------
    virtual Matrix4 getCurrentPose(BodyId body) const = 0;
    virtual Vector3 getVelocityAtPoint(BodyId body, const Vector3& point) const = 0;
    // 1 / (effective mass) of the body at the point along the direction.
    virtual float getImpulseDenominator(BodyId body, const Vector3& point, const Vector3& direction) const = 0;
    virtual void applyImpulse(BodyId body, const Vector3& impulse, const Vector3& point) = 0;
    virtual BodyKind getBodyKind(BodyId body) const = 0;
    virtual uint32_t getCollisionMask(BodyId body) const = 0;

    // ---- joints ---------------------------------------------------------------
    // 0 when neither body can move.
    virtual JointHandle createJoint(const JointDesc& desc) = 0;
    virtual void releaseJoint(JointHandle joint) = 0;
    virtual void setJointAxis(JointHandle joint, bool rotation, int axis, const JointAxis& limit) = 0;
    // Replaces one body's frame (world space, taken against its current pose).
    virtual void setJointFrame(JointHandle joint, int body, const Matrix4& frame) = 0;
    // Position drive: target orientation (rigid matrix); velocity drive:
    // target angular velocity (radians per second).
    virtual void setJointDriveOrientation(JointHandle joint, const Matrix4& orientation) = 0;
    virtual void setJointDriveVelocity(JointHandle joint, const Vector3& velocity) = 0;
    virtual bool isJointBroken(JointHandle joint) const = 0;

    // ---- stepping -------------------------------------------------------------
    virtual const Settings& getSettings() const = 0;
    virtual void addStepListener(IPhysicsStepListener* listener) = 0;
    virtual void removeStepListener(IPhysicsStepListener* listener) = 0;
    // Integrates `seconds` in fixed steps (the remainder is kept for the
    // next call, steps beyond the maximum are dropped); returns the steps
    // taken. The events of the call replace those of the previous one.
    virtual int step(float seconds) = 0;
    virtual const std::vector<TriggerEvent>& getTriggerEvents() const = 0;
    virtual const std::vector<ContactEvent>& getContactEvents() const = 0;
    virtual const std::vector<JointBreakEvent>& getJointBreakEvents() const = 0;
    // Bodies the last step moved (awake dynamic bodies), for the write-back.
    virtual const std::vector<BodyId>& getMovedBodies() const = 0;

    // ---- queries (every collision mask) ----------------------------------------
    // Every shape the ray meets within maxDistance, one hit per shape,
    // nearest first (trigger shapes are not hit).
    virtual void raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                            std::vector<RayHit>& hits) const = 0;
    virtual bool raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance,
                                RayHit& hit) const = 0;
    // The nearest hit of a ray that ignores `ignore`, trigger shapes and
    // bodies whose mask shares no bit with `mask`.
    virtual bool raycastFiltered(const Vector3& origin, const Vector3& direction, float maxDistance, BodyId ignore,
                                 uint32_t mask, RayHit& hit) const = 0;
    // The node ids of the shapes overlapping the volume, each once.
    virtual void overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds) const = 0;
    virtual void overlapBox(const Matrix4& pose, const Vector3& halfExtents, std::vector<int>& nodeIds) const = 0;
    // Sweeps an upright capsule from `from` to `to` against the shapes
    // sharing a bit with `mask`, ignoring `ignore` and triggers.
    virtual SweepHit sweepCapsule(float radius, float height, const Vector3& from, const Vector3& to,
                                  BodyId ignore, uint32_t mask) const = 0;
    // How far an upright capsule at `center` must move to leave what it
    // overlaps (zero when it overlaps nothing).
    virtual Vector3 capsulePenetration(float radius, float height, const Vector3& center, BodyId ignore,
                                       uint32_t mask) const = 0;

    // ---- diagnostics ------------------------------------------------------------
    virtual void getStats(PhysicsSceneStats& stats) const = 0;
    // Wireframes of every shape and joint.
    virtual void debugDraw(DebugLineList& lines) = 0;
};

// The scene of the engine's rigid-body library.
std::unique_ptr<IPhysicsScene> createPhysicsScene(const IPhysicsScene::Settings& settings);
