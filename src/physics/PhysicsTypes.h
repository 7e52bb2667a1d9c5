#pragma once
// The records the physics world is described with: bodies and their
// shapes, joints, query results and the events of a step. Poses are
// rigid Matrix4s (rotation and translation, no scale).

#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

using BodyId = uint32_t;   // 0: none (the world)
using JointHandle = uint32_t;  // 0: none
constexpr BodyId kNoBody = 0;

enum class BodyKind { Static, Dynamic, Kinematic };

struct PhysicsMaterial {
    float restitution = 0.0f;
    float staticFriction = 0.5f;
    float dynamicFriction = 0.5f;
    bool operator==(const PhysicsMaterial& o) const {
        return restitution == o.restitution && staticFriction == o.staticFriction &&
               dynamicFriction == o.dynamicFriction;
    }
    bool operator!=(const PhysicsMaterial& o) const { return !(*this == o); }
};

// Collision geometry prepared once and shared by every shape using it
// (convex hulls, triangle meshes, height fields). Made by the scene's
// cook functions; held by the shapes of the bodies built from it.
class ICookedGeometry {
public:
    virtual ~ICookedGeometry() = default;
    // Volume, centre of mass and inertia tensor about that centre for
    // density 1 (convex hulls only; zero for the others).
    virtual float getVolume() const = 0;
    virtual Vector3 getCenterOfMass() const = 0;
    // Row-major 3x3.
    virtual void getInertia(float inertia[9]) const = 0;
    virtual int getVertexCount() const = 0;
};

// A height field: rows along z, columns along x (the height image's
// layout), sample (column, row) at x = (column - (size - 1) / 2) * spacing,
// z = (row - (size - 1) / 2) * spacing, height = raw * heightScale. So
// the field is centred on its node in x and z and rises from the node's
// height.
struct HeightFieldDesc {
    int size = 0;  // samples per row and per column
    std::vector<uint16_t> heights;  // size * size raw samples, row by row
    float spacing = 1.0f;           // metres between samples
    float heightScale = 1.0f;       // metres per raw unit
};

struct ShapeDesc {
    enum class Type { Box, Sphere, Capsule, Cooked };
    Type type = Type::Box;
    Matrix4 localPose;           // relative to the body's node frame, rigid
    Vector3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float height = 1.0f;         // capsule: between the hemisphere centres, along y
    std::shared_ptr<ICookedGeometry> cooked;
    PhysicsMaterial material;
    float skinWidth = 0.01f;
    bool trigger = false;
    int nodeId = 0;              // named by queries and reports
};

struct BodyDesc {
    BodyKind kind = BodyKind::Static;
    Matrix4 pose;                // the node's world pose (rigid)
    std::vector<ShapeDesc> shapes;
    float density = 1.0f;
    bool explicitCenterOfMass = false;
    Vector3 centerOfMass;        // in the node frame, when explicit
    int solverIterations = 4;
    bool collision = true;
    uint32_t collisionMask = 255;
    int nodeId = 0;
};

// One axis of a joint: locked, limited between min and max, or free.
struct JointAxis {
    enum class Motion { Locked, Limited, Free };
    Motion motion = Motion::Free;
    float min = 0.0f, max = 0.0f;
};

struct JointDesc {
    BodyId body[2] = {kNoBody, kNoBody};  // kNoBody: the world
    Matrix4 frame[2];                      // joint frames in world space
    JointAxis rotation[3];                 // twist (x), swing (y), swing (z)
    JointAxis translation[3];
    bool breakable = false;
    float breakForce = 0.0f, breakTorque = 0.0f;
    bool collision = false;                // between the two bodies
    bool drive[3] = {false, false, false}; // angular drive about x, y, z
    bool positionDrive = false;            // else velocity drive
    float driveForceLimit = 3.4028235e38f;
    float driveSpring = 0.0f, driveDamping = 0.0f;
    // After each step a locked joint that drifted further than the
    // distance (metres) or angle (radians) is put back exactly.
    bool projection = false;
    float projectionDistance = 0.0f, projectionAngle = 0.0f;
    int nodeId = 0;
};

struct RayHit {
    int nodeId = 0;
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    BodyId body = kNoBody;
};

struct SweepHit {
    bool hit = false;
    float fraction = 1.0f;
    Vector3 point;
    Vector3 normal;
};

// Events of one step call, in the order they happened.
struct TriggerEvent {
    enum Status { Enter = 1, Leave = 2, Stay = 4 };
    int triggerNodeId = 0;
    int otherBodyNodeId = 0;
    int otherShapeNodeId = 0;
    int status = 0;
};

struct ContactEvent {
    enum Flags { StartTouch = 1, EndTouch = 2, Touch = 4 };
    BodyId body[2] = {kNoBody, kNoBody};
    int nodeId[2] = {0, 0};
    int flags = 0;
    Vector3 normalForce;    // summed over the pair's contact points
    Vector3 frictionForce;
};

struct JointBreakEvent {
    JointHandle joint = 0;
    float force = 0.0f;
};

// What the scene counts for the statistics text.
struct PhysicsSceneStats {
    int dynamicBodies = 0, activeDynamicBodies = 0, kinematicBodies = 0, staticBodies = 0;
    int joints = 0, brokenJoints = 0;
    int pairs = 0, islands = 0;
    int meshShapes = 0, convexShapes = 0, heightFieldShapes = 0, triggerShapes = 0, primitiveShapes = 0;
};
