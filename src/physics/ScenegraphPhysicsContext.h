#pragma once
#include "physics/PhysicsConfig.h"
#include "physics/PhysicsStats.h"
#include "physics/PhysicsTypes.h"
#include "base/util/RefPtr.h"
#include "scenegraph/Geometry.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CharacterController;
class DebugLineList;
class IPhysicsProfiler;
class IPhysicsReportListener;
class IPhysicsScene;
class PhysicsJointObject;
class PhysicsRBObject;
class PhysicsStepThread;
class RawTransformGroup;
class Node;
class VehicleWheel;
class VehicleWheelSet;
struct JointRecord;

// A joint as scripts and scene files describe it: two bodies by node and
// the joint frame of each by node (their world transforms at creation).
struct JointSetup {
    int actorNode[2] = {0, 0};
    int frameNode[2] = {0, 0};
    JointDesc desc;  // axes, breaking, collision, drives (bodies and frames are filled in)
    int jointNode = 0;  // the scene file's joint node, or 0
    bool projection = false;
    float projectionDistance = 0.0f, projectionAngle = 0.0f;
};

// The one physics world, bound to the scene graph. Nodes carry physics
// objects (rigid bodies, joints); the context turns them into simulated
// bodies and joints and writes the simulated poses back to the nodes.
//
// Each frame, physicsUpdate runs the fixed steps: fetch the results of the
// step that ran since the last frame (reports go out now), apply what was
// queued (create, update, write back, remove), then start the next step -
// on a worker thread that runs while the frame renders, or at once when
// parallel simulation is off. Everything that changes the simulation
// between fetch and fetch is queued.
class ScenegraphPhysicsContext {
public:
    // The node marker the write-back passes (physics ignores changes
    // carrying it).
    static constexpr uint32_t kSimulationMarker = 0xdeadbabe;

    explicit ScenegraphPhysicsContext(const PhysicsConfig& config);
    ~ScenegraphPhysicsContext();

    const PhysicsConfig& getConfig() const { return m_config; }
    IPhysicsScene& getScene() { return *m_scene; }
    void setReportListener(IPhysicsReportListener* listener) { m_reports = listener; }
    void setProfiler(IPhysicsProfiler* profiler) { m_profiler = profiler; }
    // Lines of the debug view go here while it is shown (null: not shown).
    void setDebugLines(DebugLineList* lines);

    // ---- the frame ----------------------------------------------------------
    // Frame time in milliseconds: the extra time first, then the frame.
    void physicsUpdate(float milliseconds);
    void frameStep(float milliseconds);
    // Waits for a running step and starts no more (shutdown).
    void stop();
    // Waits until a running step is done; its results stay for the next
    // fetch.
    void waitForStep();
    bool& parallelRenderingAndPhysics() { return m_parallel; }
    void setSimulationEnabled(bool enabled) { m_simulate = enabled; }
    bool isSimulationEnabled() const { return m_simulate; }
    void setTimeScale(float scale);
    float getTimeScale() const { return m_timeScale; }
    // Milliseconds run as extra steps at the next update; at most one
    // second a frame.
    void addExtraTime(float milliseconds);
    void requestRemoteDebuggerConnection() { m_connectRemoteDebugger = true; }
    bool isSimulationRunning() const { return m_running; }
    PhysicsStats& getStats() { return m_stats; }

    // ---- attachments (called by the physics objects) ----------------------------
    void attach(PhysicsRBObject& object);
    void detach(PhysicsRBObject& object);
    void attach(PhysicsJointObject& object);
    void detach(PhysicsJointObject& object);
    void queueCreate(PhysicsRBObject& object);
    void queueCreate(PhysicsJointObject& object);
    void noteTeleport(PhysicsRBObject& object);
    PhysicsRBObject* findObject(int nodeId) const;
    PhysicsJointObject* findJointObject(int nodeId) const;

    // ---- bodies (script functions; everything is queued) -------------------------
    void addForce(PhysicsRBObject& object, const Vector3& force, const Vector3& point, bool local, bool impulse);
    void setVelocity(PhysicsRBObject& object, const Vector3& velocity, bool angular);
    void setKind(PhysicsRBObject& object, uint32_t kindFlags);
    void setCollisionMask(PhysicsRBObject& object, uint32_t mask);
    // False (logged) when refused.
    bool setMass(PhysicsRBObject& object, float mass);
    void setCenterOfMass(PhysicsRBObject& object, const Vector3& center);
    void setSolverIterations(PhysicsRBObject& object, int iterations);
    void addContactReport(PhysicsRBObject& object, float threshold);
    void removeContactReport(PhysicsRBObject& object);

    // ---- joints ------------------------------------------------------------------
    // The new joint's id (0 when refused); the joint exists after the next step.
    int createJoint(const JointSetup& setup);
    void removeJoint(int jointId);
    void setJointLimit(int jointId, bool rotation, int axis, const JointAxis& limit);
    void setJointFrame(int jointId, int actor, int frameNodeId);
    // The joint of a scene file's joint node (0 when none).
    int getJointId(int jointNodeId) const;
    // Position drive: angle (degrees) about the axis; velocity drive:
    // the angular velocity.
    void setJointDrive(int jointNodeId, float angleDegrees, const Vector3& axis);

    // ---- wheels ---------------------------------------------------------------------
    // The wheel index, or 0 (logged) when refused.
    int createWheel(PhysicsRBObject& object, const Vector3& position, float radius, float suspensionTravel,
                    float spring, float damper, float mass);
    bool setWheelControls(int nodeId, int wheel, float motorTorque, float brakeTorque, float steerAngle);
    void setWheelTireFunction(int nodeId, int wheel, bool lateral, float stiffnessFactor);
    const VehicleWheel* findWheel(int nodeId, int wheel) const;

    // ---- character controllers --------------------------------------------------------
    // The controller id, or -1 (logged) when refused.
    int createController(RawTransformGroup& node, float radius, float height, float stepOffset,
                         float slopeLimitDegrees, float skinWidth, uint32_t mask, float seconds);
    void moveController(int id, const Vector3& displacement, uint32_t mask);
    void removeController(int id);
    // Bits 1 sides, 2 up, 4 down of the last move; false for an unknown id.
    bool getControllerFlags(int id, int& flags) const;
    // A controller's node is going.
    void forgetControllerNode(int id);

    // ---- queries (wait for a running step) ---------------------------------------------
    void raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, std::vector<RayHit>& hits);
    bool raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance, RayHit& hit);
    void overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds);
    void overlapBox(const Matrix4& pose, const Vector3& halfExtents, std::vector<int>& nodeIds);

private:
    class ProfileScope;
    struct ForceCommand {
        int nodeId;
        Vector3 force, point;
        bool local, impulse;
    };
    struct VelocityCommand {
        int nodeId;
        Vector3 velocity;
        bool angular;
    };
    struct LimitCommand {
        int jointId;
        bool rotation;
        int axis;
        JointAxis limit;
    };
    struct FrameCommand {
        int jointId;
        int actor;
        Matrix4 frame;
    };
    struct DriveCommand {
        int jointId;
        float angle;
        Vector3 axis;
    };
    struct WheelControl {
        int wheel;
        float motor, brake, steer;
    };
    struct ControllerMove {
        int id;
        Vector3 displacement;
        uint32_t mask;
    };
    struct ContactReportCommand {
        int nodeId;
        float threshold;  // negative: removal
    };
    struct TireCommand {
        int wheel;
        bool lateral;
        float stiffness;
    };

    void fetch();
    void deliverReports();
    void debugRendering();
    void createObjects();
    void createBody(PhysicsRBObject& object);
    bool collectShapes(PhysicsRBObject& object, BodyDesc& desc);
    void addGeometryShapes(RawTransformGroup& shapeNode, const Matrix4& bodyPose, bool moving, float skinWidth,
                           const PhysicsRBObject& settingsOf, BodyDesc& desc);
    void createJointNow(JointRecord& record);
    void updateObjects();
    void markSettingsDirty(PhysicsRBObject& object, uint32_t bits);
    void applyDirtySettings(PhysicsRBObject& object);
    void updateControllers();
    void writeBack();
    void removeObjects();
    void releaseBodyOf(PhysicsRBObject& object);
    void markIndependentAncestors(RawTransformGroup& node);
    void connectRemoteDebugger();
    void simulate(float milliseconds);

    PhysicsConfig m_config;
    std::unique_ptr<IPhysicsScene> m_scene;
    std::unique_ptr<PhysicsStepThread> m_thread;
    std::unique_ptr<VehicleWheelSet> m_wheelSet;
    IPhysicsReportListener* m_reports = nullptr;
    IPhysicsProfiler* m_profiler = nullptr;
    DebugLineList* m_debugLines = nullptr;
    PhysicsStats m_stats;

    bool m_parallel = true;
    bool m_simulate = true;
    float m_timeScale = 1.0f;
    float m_extraTime = 0.0f;
    bool m_running = false;     // a step was started and not yet fetched
    bool m_stepOk = true;       // how the last step ended
    bool m_haveResults = false; // the fetched step's poses wait for the write-back
    bool m_stopped = false;
    bool m_connectRemoteDebugger = false;

    std::unordered_map<int, PhysicsRBObject*> m_objects;     // by node id
    std::unordered_map<int, PhysicsJointObject*> m_jointObjects;
    std::unordered_map<BodyId, PhysicsRBObject*> m_byBody;
    std::vector<int> m_createQueue;      // node ids of rigid bodies
    std::vector<int> m_jointObjectQueue; // node ids of scene joints
    std::vector<BodyId> m_releaseQueue;
    std::vector<int> m_teleports;        // node ids
    std::vector<PhysicsRBObject*> m_kinematic;
    std::vector<PhysicsRBObject*> m_dirtyObjects;
    std::vector<ForceCommand> m_forces;
    std::vector<VelocityCommand> m_velocities;
    std::vector<LimitCommand> m_limits;
    std::vector<FrameCommand> m_frames;
    std::vector<DriveCommand> m_drives;
    std::vector<ContactReportCommand> m_contactReports;
    std::vector<int> m_jointCreateQueue;
    std::vector<int> m_jointReleaseQueue;
    std::vector<WheelControl> m_wheelControls;
    std::vector<TireCommand> m_tireFunctions;
    std::vector<int> m_wheelCreateQueue;
    std::vector<int> m_controllerCreateQueue;
    std::vector<ControllerMove> m_controllerMoves;
    std::vector<int> m_controllerReleaseQueue;
    std::vector<int> m_movedControllers;

    std::unordered_map<int, std::unique_ptr<JointRecord>> m_joints;
    std::unordered_map<JointHandle, int> m_jointByHandle;
    std::unordered_map<int, std::unique_ptr<VehicleWheel>> m_wheels;
    std::unordered_map<int, std::unique_ptr<CharacterController>> m_controllers;
    int m_nextJointOrWheel = 1;
    int m_nextController = 0;

    // Collision geometry made from scene meshes, by mesh and scale.
    struct CookKey {
        const void* geometry;
        float scale[9];
        float skinWidth;
        bool convex;
        bool operator==(const CookKey& o) const;
    };
    struct CookKeyHash {
        size_t operator()(const CookKey& k) const;
    };
    struct Cooked {
        RefPtr<Geometry> geometry;  // keeps the key's mesh alive
        std::shared_ptr<ICookedGeometry> cooked;
    };
    std::unordered_map<CookKey, Cooked, CookKeyHash> m_cooked;
    int m_framesSinceCookCleanup = 0;

    // Scratch, kept to avoid allocations per frame.
    std::vector<int> m_scratchIds;
};
