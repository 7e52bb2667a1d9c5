/*
 * Provides the script side of the physics layer: global queries, world controls, report callbacks,
 * joint and character-controller calls, methods called on TransformGroup nodes, and the
 * JointConstructor object. Each function gets back, from its call frame, the IPhysicsServices
 * passed at registration. From it the function takes the scenegraph physics context and the
 * callback registry, checks its arguments and forwards the request to the context. A missing
 * context or a wrongly typed argument turns the call into a no-op. The query functions write 0
 * first, so an early exit returns 0. Getters read values that the context cached on the body.
 */
#include "physics/PhysicsScriptFunctions.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "physics/IPhysicsServices.h"
#include "physics/PhysicsCallbackRegistry.h"
#include "physics/PhysicsRBObject.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "physics/VehicleWheel.h"
#include "scenegraph/RawTransformGroup.h"
#include "scenegraph/TransformGroup.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"
#include "script/ScriptVectorArguments.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace physicsflags;
using scriptargs::readVector;
using scriptargs::writeVector;

namespace {

// Used to convert the wheel's axle speed from radians to degrees per second.
constexpr float kPi = 3.14159265358979f;

// ---- argument helpers ---------------------------------------------------------

ScenegraphPhysicsContext* physics(const ScriptCallFrame& frame) {
    // May return null. Callers check it, either directly or through selfObject.
    return frame.contextAs<IPhysicsServices>()->getPhysicsContext();
}

PhysicsCallbackRegistry* callbacks(const ScriptCallFrame& frame) {
    return frame.contextAs<IPhysicsServices>()->getPhysicsCallbacks();
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Null when the argument is not a number, the id is unknown to the registry, the entity is not a
// node, or asRawTransformGroup does not accept it.
RawTransformGroup* nodeArgument(const ScriptCallFrame& frame, int i) {
    if (!frame.isNumber(i)) return nullptr;
    Entity* e = EntityRegistry::instance().lookup(frame.getInt(i));
    return e && e->hasClassBits(Node::kClassBit) ? asRawTransformGroup(static_cast<Node*>(e)) : nullptr;
}

RawTransformGroup* selfNode(Entity* self) {
    return self && self->hasClassBits(Node::kClassBit) ? asRawTransformGroup(static_cast<Node*>(self)) : nullptr;
}

// The rigid body attachment of the method's node, or null.
PhysicsRBObject* selfObject(Entity* self, const ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // The attachment is found through the context by the entity's id, so an object the context
    // does not know about yields null.
    return context && self ? context->findObject(self->getId()) : nullptr;
}

// A script function to call back, with the table it belongs to when one
// was given (the reference is this call's to release).
class Callback {
public:
    // Reads the function name and, when the argument is a table, takes a reference to it. The
    // script system comes from the callback registry.
    Callback(ScriptCallFrame& frame, int functionArgument, int tableArgument) {
        PhysicsCallbackRegistry* registry = callbacks(frame);
        m_scripts = registry ? &registry->scripts() : nullptr;
        if (const char* function = frame.getString(functionArgument)) m_function = function;
        m_table = frame.isTable(tableArgument) ? frame.takeTable(tableArgument) : IScriptSystem::kNoReference;
    }
    // The table reference is released when the script call returns. Functions that store a
    // callback take the table themselves instead of using this class.
    ~Callback() {
        if (m_scripts) m_scripts->releaseReference(m_table);
    }
    bool valid() const { return m_scripts && !m_function.empty(); }
    // True when the function returned true.
    bool call(ScriptCallFrame& arguments, int results) {
        // A failed call counts as false. Otherwise only a boolean true as the first result counts,
        // so returning nothing or a number ends a ray walk.
        if (!m_scripts->callFunction(m_function, arguments, arguments.argumentCount, results, m_table)) return false;
        return results > 0 && arguments.result(0).type == ScriptBoolean && arguments.result(0).b;
    }

private:
    IScriptSystem* m_scripts = nullptr;
    std::string m_function;
    int m_table = IScriptSystem::kNoReference;
};

// Callbacks can delete nodes, so each id is checked in the registry just before it is reported.
bool alive(int nodeId) { return EntityRegistry::instance().lookup(nodeId) != nullptr; }

// ---- queries and the world --------------------------------------------------------

void castRay(ScriptCallFrame& frame, bool all) {
    ScenegraphPhysicsContext* context = physics(frame);
    // Arguments: origin 0..2, direction 3..5, callback name 6, max distance 7, table 8.
    Callback callback(frame, 6, 8);
    // The result stays 0 unless the query runs, so each early return reports no hits.
    frame.setInt(0, 0);
    Vector3 origin, direction;
    if (!context || !callback.valid() || !readVector(frame, 0, origin) ||
        !readVector(frame, 3, direction) || !frame.isNumber(7))
        return;
    const float maxDistance = frame.getFloat(7);
    // A zero direction cannot be normalized and is refused. A max distance of 0 is allowed.
    if (!finite(origin) || !finite(direction) || !std::isfinite(maxDistance) || maxDistance < 0.0f ||
        direction.lengthSquared() == 0.0f)
        return;
    // The context gets a unit direction; (0, 0, 2) becomes (0, 0, 1).
    direction = direction.normalized();
    std::vector<RayHit> hits;
    // raycastAll may give several hits and raycastClosest at most one, so the loop below serves
    // both.
    if (all) {
        context->raycastAll(origin, direction, maxDistance, hits);
    } else {
        RayHit hit;
        if (context->raycastClosest(origin, direction, maxDistance, hit)) hits.push_back(hit);
    }
    // Counts live hits passed to the callback, including the one whose callback asked to stop.
    // With three live hits and false returned for the second, the result is 2.
    int reported = 0;
    for (const RayHit& hit : hits) {
        // An earlier callback may have deleted this node.
        if (!alive(hit.nodeId)) continue;
        ++reported;
        ScriptCallFrame arguments;
        arguments.addInt(hit.nodeId);
        arguments.addFloat(hit.point.x);
        arguments.addFloat(hit.point.y);
        arguments.addFloat(hit.point.z);
        arguments.addFloat(hit.distance);
        // A callback returning anything but true ends the walk.
        if (!callback.call(arguments, 1)) break;
    }
    frame.setInt(0, reported);
}

void raycastAll(Entity*, ScriptCallFrame& frame) { castRay(frame, true); }
void raycastClosest(Entity*, ScriptCallFrame& frame) { castRay(frame, false); }

// Unlike the ray walk, the callback's result is ignored here, so every live node is reported.
void reportOverlaps(ScriptCallFrame& frame, Callback& callback, const std::vector<int>& nodeIds) {
    int reported = 0;
    for (int id : nodeIds) {
        if (!alive(id)) continue;
        ++reported;
        ScriptCallFrame arguments;
        arguments.addInt(id);
        callback.call(arguments, 0);
    }
    frame.setInt(0, reported);
}

void overlapSphere(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // Arguments: centre 0..2, radius 3, callback 4, table 5.
    Callback callback(frame, 4, 5);
    frame.setInt(0, 0);
    Vector3 center;
    if (!context || !callback.valid() || !readVector(frame, 0, center) || !frame.isNumber(3)) return;
    const float radius = frame.getFloat(3);
    // A radius of 0 is allowed. A negative or non-finite radius leaves the result at 0.
    if (!finite(center) || !std::isfinite(radius) || radius < 0.0f) return;
    std::vector<int> found;
    context->overlapSphere(center, radius, found);
    reportOverlaps(frame, callback, found);
}

void overlapBox(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // Arguments: centre 0..2, rotation 3..5 in radians, half extents 6..8, callback 9, table 10.
    Callback callback(frame, 9, 10);
    frame.setInt(0, 0);
    Vector3 center, rotation, extents;
    if (!context || !callback.valid() || !readVector(frame, 0, center) ||
        !readVector(frame, 3, rotation) || !readVector(frame, 6, extents))
        return;
    if (!finite(center) || !finite(rotation) || !finite(extents) || extents.x < 0.0f || extents.y < 0.0f ||
        extents.z < 0.0f)
        return;
    // Rotated about z, then y, then x, as nodes are.
    const Matrix4 pose = Matrix4::compose(center, rotation, Vector3(1.0f, 1.0f, 1.0f));
    std::vector<int> found;
    // The pose has unit scale, so the extents alone set the box's size.
    context->overlapBox(pose, extents, found);
    reportOverlaps(frame, callback, found);
}

void simulatePhysics(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // An argument of the wrong type leaves the simulation state unchanged.
    if (context && frame.isBoolean(0)) context->setSimulationEnabled(frame.getBool(0));
}

void simulatePhysicsTimeScale(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // The scale is passed on as given.
    if (context && frame.isNumber(0)) context->setTimeScale(frame.getFloat(0));
}

void extraUpdatePhysics(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // The value is passed on as given.
    if (context && frame.isNumber(0)) context->addExtraTime(frame.getFloat(0));
}

// ---- reports ---------------------------------------------------------------------------

std::string nodeName(const ScriptCallFrame& frame, int i) {
    RawTransformGroup* node = nodeArgument(frame, i);
    // For log lines: the node's name, or the raw id when it names no raw transform group.
    return node ? node->getName() : std::to_string(frame.getInt(i));
}

void addTrigger(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    PhysicsCallbackRegistry* registry = callbacks(frame);
    const char* function = frame.getString(1);
    if (!context || !registry || !frame.isNumber(0) || !function) return;
    PhysicsRBObject* object = context->findObject(frame.getInt(0));
    // Only objects flagged kTrigger can get a trigger callback.
    if (!object || !(object->getFlags() & kTrigger)) {
        logger() << "Physics: Add trigger callback failed, object " << nodeName(frame, 0)
                 << " is not a physics trigger\n";
        return;
    }
    // The table reference is taken only after all checks pass, so a refused call holds none. The
    // registry then keeps it and replaces any earlier callback of this trigger.
    const int table = frame.isTable(2) ? frame.takeTable(2) : IScriptSystem::kNoReference;
    registry->add(PhysicsCallbackRegistry::Trigger, frame.getInt(0), function, table);
}

void removeTrigger(Entity*, ScriptCallFrame& frame) {
    PhysicsCallbackRegistry* registry = callbacks(frame);
    if (registry && frame.isNumber(0)) registry->remove(PhysicsCallbackRegistry::Trigger, frame.getInt(0));
}

void addContactReport(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    PhysicsCallbackRegistry* registry = callbacks(frame);
    const char* function = frame.getString(2);
    if (!context || !registry || !frame.isNumber(0) || !function) return;
    PhysicsRBObject* object = context->findObject(frame.getInt(0));
    if (!object) {
        logger() << "Physics: Add contact report callback failed, object " << nodeName(frame, 0)
                 << " is not a physics object\n";
        return;
    }
    // Argument 1, the force threshold, goes to the context before the callback is registered.
    context->addContactReport(*object, frame.getFloat(1));
    const int table = frame.isTable(3) ? frame.takeTable(3) : IScriptSystem::kNoReference;
    registry->add(PhysicsCallbackRegistry::Contact, frame.getInt(0), function, table);
}

void removeContactReport(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    PhysicsCallbackRegistry* registry = callbacks(frame);
    if (!context || !registry || !frame.isNumber(0)) return;
    // The registry entry is removed even when the object is already gone.
    if (PhysicsRBObject* object = context->findObject(frame.getInt(0))) context->removeContactReport(*object);
    registry->remove(PhysicsCallbackRegistry::Contact, frame.getInt(0));
}

void addJointBreakReport(Entity*, ScriptCallFrame& frame) {
    PhysicsCallbackRegistry* registry = callbacks(frame);
    const char* function = frame.getString(1);
    // Ids of 0 or less are refused; 0 is what getJointId and finalize return when there is no
    // joint.
    if (!registry || !frame.isNumber(0) || !function || frame.getInt(0) <= 0) return;
    const int table = frame.isTable(2) ? frame.takeTable(2) : IScriptSystem::kNoReference;
    registry->add(PhysicsCallbackRegistry::JointBreak, frame.getInt(0), function, table);
}

void removeJointBreakReport(Entity*, ScriptCallFrame& frame) {
    PhysicsCallbackRegistry* registry = callbacks(frame);
    if (registry && frame.isNumber(0)) registry->remove(PhysicsCallbackRegistry::JointBreak, frame.getInt(0));
}

// ---- rigid bodies -------------------------------------------------------------------------

void push(Entity* self, ScriptCallFrame& frame, bool impulse) {
    PhysicsRBObject* object = selfObject(self, frame);
    Vector3 force, point;
    if (!object || !readVector(frame, 0, force) || !readVector(frame, 3, point)) return;
    // physics(frame) is not null here, because selfObject found the object through it. Argument 6
    // chooses body-frame or world-space force and point.
    physics(frame)->addForce(*object, force, point, frame.getBool(6), impulse);
}

void addForce(Entity* self, ScriptCallFrame& frame) { push(self, frame, false); }
void addImpulse(Entity* self, ScriptCallFrame& frame) { push(self, frame, true); }

void getVelocity(Entity* self, ScriptCallFrame& frame, bool angular) {
    PhysicsRBObject* object = selfObject(self, frame);
    // Only a dynamic body reports a velocity. For any other object no result is written.
    if (!object || !object->isMovingBody() || object->getKind() != BodyKind::Dynamic) return;
    // These are the values cached at the last fetch, not values read from the simulation now.
    writeVector(frame, angular ? object->angularVelocity : object->linearVelocity);
}

void getLinearVelocity(Entity* self, ScriptCallFrame& frame) { getVelocity(self, frame, false); }
void getAngularVelocity(Entity* self, ScriptCallFrame& frame) { getVelocity(self, frame, true); }

void setVelocity(Entity* self, ScriptCallFrame& frame, bool angular) {
    PhysicsRBObject* object = selfObject(self, frame);
    Vector3 v;
    // The body's kind is not checked here; the context receives the request for any known object.
    if (object && readVector(frame, 0, v)) physics(frame)->setVelocity(*object, v, angular);
}

void setLinearVelocity(Entity* self, ScriptCallFrame& frame) { setVelocity(self, frame, false); }
void setAngularVelocity(Entity* self, ScriptCallFrame& frame) { setVelocity(self, frame, true); }

void setRigidBodyType(Entity* self, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    RawTransformGroup* node = selfNode(self);
    const char* type = frame.getString(0);
    if (!context || !node || !type) return;
    // Text other than the three names leaves kind at 0, which is what setKind receives.
    uint32_t kind = 0;
    if (std::strcmp(type, "Static") == 0) kind = kStatic;
    else if (std::strcmp(type, "Dynamic") == 0) kind = kDynamic;
    else if (std::strcmp(type, "Kinematic") == 0) kind = kKinematic;
    PhysicsRBObject* object = context->findObject(node->getId());
    if (!object) {
        // A node without an attachment gets one.
        PhysicsRBObject::Settings settings;
        settings.skinWidth = context->getConfig().defaultSkinWidth;
        // The new attachment carries only kCollision and the configured skin width. setKind then
        // gives it its kind, and the node holds it through setPhysicsObject.
        object = new PhysicsRBObject(*node, context, kCollision, settings);
        node->setPhysicsObject(object);
    }
    context->setKind(*object, kind);
}

void getRigidBodyType(Entity* self, ScriptCallFrame& frame) {
    if (!selfNode(self)) return;
    PhysicsRBObject* object = selfObject(self, frame);
    const uint32_t flags = object ? object->getFlags() : 0;
    const char* type = "NoRigidBody";
    // A compound child, or an object without a kind bit, reports NoRigidBody even though it has
    // flags.
    if (object && object->makesBody()) {
        if (flags & kStatic) type = "Static";
        else if (flags & kDynamic) type = "Dynamic";
        else if (flags & kKinematic) type = "Kinematic";
    }
    frame.setString(0, type);
}

void setCollisionMask(Entity* self, ScriptCallFrame& frame) {
    PhysicsRBObject* object = selfObject(self, frame);
    if (object && frame.isNumber(0)) physics(frame)->setCollisionMask(*object, static_cast<uint32_t>(frame.getInt(0)));
}

void getCollisionMask(Entity* self, ScriptCallFrame& frame) {
    if (!selfNode(self)) return;
    PhysicsRBObject* object = selfObject(self, frame);
    // 0 when there is no attachment or it lacks kRigidBody.
    frame.setInt(0, object && (object->getFlags() & kRigidBody) ? static_cast<int>(object->getSettings().collisionMask) : 0);
}

void setMass(Entity* self, ScriptCallFrame& frame) {
    PhysicsRBObject* object = selfObject(self, frame);
    if (object && frame.isNumber(0)) physics(frame)->setMass(*object, frame.getFloat(0));
}

void getMass(Entity* self, ScriptCallFrame& frame) {
    if (!selfNode(self)) return;
    PhysicsRBObject* object = selfObject(self, frame);
    // The cached mass is reported only once a body exists. Before that the result is 0, even when
    // a mass was requested.
    frame.setFloat(0, object && object->getBody() != kNoBody ? object->mass : 0.0f);
}

bool isDynamic(const PhysicsRBObject* object) {
    return object && object->makesBody() && object->getKind() == BodyKind::Dynamic;
}

void getCenterOfMass(Entity* self, ScriptCallFrame& frame) {
    PhysicsRBObject* object = selfObject(self, frame);
    if (!isDynamic(object)) return;
    // Before the body exists, the explicitly set centre is returned instead of the cached one.
    writeVector(frame, object->getBody() != kNoBody ? object->centerOfMass : object->getExplicitCenterOfMass());
}

void setCenterOfMass(Entity* self, ScriptCallFrame& frame) {
    PhysicsRBObject* object = selfObject(self, frame);
    Vector3 center;
    if (isDynamic(object) && readVector(frame, 0, center)) physics(frame)->setCenterOfMass(*object, center);
}

void setSolverIterationCount(Entity* self, ScriptCallFrame& frame) {
    PhysicsRBObject* object = selfObject(self, frame);
    // Limited to dynamic bodies. The count is passed on unclamped, unlike scene-file counts, which
    // are held to 1..255.
    if (isDynamic(object) && frame.isNumber(0)) physics(frame)->setSolverIterations(*object, frame.getInt(0));
}

// ---- wheels ------------------------------------------------------------------------------

void createWheelShape(Entity* self, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    RawTransformGroup* node = selfNode(self);
    if (!context || !node) return;
    PhysicsRBObject* object = context->findObject(node->getId());
    Vector3 position;
    if (!object) {
        logger() << "Physics: enqueueCreateWheelShape failed, object " << node->getName()
                 << " is not dynamic or kinematic\n";
        frame.setInt(0, 0);
        return;
    }
    if (!readVector(frame, 0, position)) {
        frame.setInt(0, 0);
        return;
    }
    // Arguments: point 0..2, radius 3, suspension travel 4, spring 5, damper 6, optional mass 7 (0
    // when omitted). The context's result, 0 when refused, is returned as the wheel index.
    frame.setInt(0, context->createWheel(*object, position, frame.getFloat(3), frame.getFloat(4), frame.getFloat(5),
                                         frame.getFloat(6), frame.getFloat(7, 0.0f)));
}

void setWheelShapeProps(Entity* self, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    if (!context || !selfNode(self) || !frame.isNumber(0)) return;
    // Wheels are addressed by the node's id and the index that createWheelShape returned.
    context->setWheelControls(self->getId(), frame.getInt(0), frame.getFloat(1), frame.getFloat(2), frame.getFloat(3));
}

void setWheelShapeTireFunction(Entity* self, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    if (!context || !selfNode(self) || !frame.isNumber(0) || !frame.isNumber(2)) return;
    context->setWheelTireFunction(self->getId(), frame.getInt(0), frame.getBool(1), frame.getFloat(2));
}

// Null unless the context exists, self is a raw transform group node, and the wheel index is a
// number the context knows.
const VehicleWheel* selfWheel(Entity* self, const ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    if (!context || !selfNode(self) || !frame.isNumber(0)) return nullptr;
    return context->findWheel(self->getId(), frame.getInt(0));
}

void getWheelShapeAxleSpeed(Entity* self, ScriptCallFrame& frame) {
    if (!selfNode(self)) return;
    const VehicleWheel* wheel = selfWheel(self, frame);
    // An axle speed of pi radians per second reports 180. An unknown wheel reports 0.
    frame.setFloat(0, wheel ? wheel->getState().axleSpeed * 180.0f / kPi : 0.0f);
}

void getWheelShapeContactPoint(Entity* self, ScriptCallFrame& frame) {
    const VehicleWheel* wheel = selfWheel(self, frame);
    // Without ground contact no result is written.
    if (wheel && wheel->getState().contact) writeVector(frame, wheel->getState().contactPoint);
}

void getWheelShapePosition(Entity* self, ScriptCallFrame& frame) {
    const VehicleWheel* wheel = selfWheel(self, frame);
    if (!wheel) return;
    // A simulated wheel reports its centre from its last state.
    if (wheel->getBody() != kNoBody) {
        writeVector(frame, wheel->getState().center);
        return;
    }
    // Not simulated yet: where the wheel hangs below the node.
    RawTransformGroup* node = selfNode(self);
    // node is not null, because selfWheel checked it. For an unrotated, unscaled node at the
    // origin with a wheel at (1, 0, 2) and 0.3 m of travel, the result is (1, -0.3, 2). The y
    // column is normalized, so node scale does not stretch the travel.
    const Matrix4& world = node->getWorldTransform();
    writeVector(frame, world.transformPoint(wheel->getSettings().position) -
                           world.getColumn(1).normalized() * wheel->getSettings().suspensionTravel);
}

// ---- joints --------------------------------------------------------------------------------

void setJointDrive(Entity* self, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    Vector3 axis;
    // Arguments: angle 0, then axis or angular velocity 1..3. The joint is found by the calling
    // node's id.
    if (context && selfNode(self) && frame.isNumber(0) && readVector(frame, 1, axis))
        context->setJointDrive(self->getId(), frame.getFloat(0), axis);
}

void removeJoint(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    if (context && frame.isNumber(0)) context->removeJoint(frame.getInt(0));
}

// An axis index 0 (x), 1 (y) or 2 (z), logged otherwise.
bool axisArgument(const ScriptCallFrame& frame, int i, const char* function, int& axis) {
    // A missing axis reads as -1 and is refused with the log line.
    axis = frame.getInt(i, -1);
    if (axis >= 0 && axis <= 2) return true;
    logger() << "Error: " << function << ", axis must be 0, 1 or 2\n";
    return false;
}

JointAxis readLimit(const ScriptCallFrame& frame, int first, bool lockedWhenOff) {
    JointAxis limit;
    // When the limit is off, the axis is locked or freed as the caller asks. Both callers here ask
    // for free.
    if (!frame.getBool(first)) {
        limit.motion = lockedWhenOff ? JointAxis::Motion::Locked : JointAxis::Motion::Free;
        return limit;
    }
    limit.motion = JointAxis::Motion::Limited;
    limit.min = frame.getFloat(first + 1);
    limit.max = frame.getFloat(first + 2);
    // A non-finite bound locks the axis instead; limited with max set to infinity gives Locked.
    if (!std::isfinite(limit.min) || !std::isfinite(limit.max)) limit.motion = JointAxis::Motion::Locked;
    return limit;
}

void setJointLimit(ScriptCallFrame& frame, bool rotation, const char* function) {
    ScenegraphPhysicsContext* context = physics(frame);
    int axis = 0;
    // Arguments: joint id 0, axis 1, then the limited flag, min and max from 2 on.
    if (!context || !frame.isNumber(0) || !axisArgument(frame, 1, function, axis)) return;
    context->setJointLimit(frame.getInt(0), rotation, axis, readLimit(frame, 2, false));
}

void setJointRotationLimit(Entity*, ScriptCallFrame& frame) { setJointLimit(frame, true, "setJointRotationLimit"); }
void setJointTranslationLimit(Entity*, ScriptCallFrame& frame) { setJointLimit(frame, false, "setJointTranslationLimit"); }

void setJointFrame(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    if (!context || !frame.isNumber(0)) return;
    const int actor = frame.getInt(1, -1);
    // A missing actor argument reads as -1 and is logged like any other bad value.
    if (actor != 0 && actor != 1) {
        logger() << "Error: setJointFrame, actor must be 0 or 1\n";
        return;
    }
    if (frame.isNumber(2)) context->setJointFrame(frame.getInt(0), actor, frame.getInt(2));
}

void getJointId(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    // 0 without a context or a numeric argument; otherwise the context's answer for that joint
    // node.
    frame.setInt(0, context && frame.isNumber(0) ? context->getJointId(frame.getInt(0)) : 0);
}

// JointConstructor: a plain object gathering one joint's description.
struct JointConstructor {
    IPhysicsServices* services;
    JointSetup setup;
    // actors and frames record whether setActors and setJointTransforms succeeded. finalize needs
    // both.
    bool actors = false, frames = false;
};

void* newJointConstructor(ScriptCallFrame& frame) {
    // The services are kept so that finalize can reach the context later. deleteJointConstructor,
    // registered together with this function, frees the object.
    auto* constructor = new JointConstructor{frame.contextAs<IPhysicsServices>(), JointSetup()};
    // Rotations free, translations locked until told otherwise.
    for (JointAxis& axis : constructor->setup.desc.translation) axis.motion = JointAxis::Motion::Locked;
    return constructor;
}

void deleteJointConstructor(void* object) { delete static_cast<JointConstructor*>(object); }

void jcSetActors(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<JointConstructor*>(object);
    // Both ids must be numbers; otherwise the earlier actors and the flag stay as they were.
    if (!frame.isNumber(0) || !frame.isNumber(1)) return;
    c->setup.actorNode[0] = frame.getInt(0);
    c->setup.actorNode[1] = frame.getInt(1);
    c->actors = true;
}

void jcSetJointTransforms(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<JointConstructor*>(object);
    if (!frame.isNumber(0) || !frame.isNumber(1)) return;
    c->setup.frameNode[0] = frame.getInt(0);
    c->setup.frameNode[1] = frame.getInt(1);
    c->frames = true;
}

void jcSetBreakable(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<JointConstructor*>(object);
    c->setup.desc.breakable = true;
    // An omitted force or torque becomes the largest finite float. Any call to this function makes
    // the joint breakable.
    c->setup.desc.breakForce = frame.isNumber(0) ? frame.getFloat(0) : 3.4028235e38f;
    c->setup.desc.breakTorque = frame.isNumber(1) ? frame.getFloat(1) : 3.4028235e38f;
}

void jcSetRotationLimit(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<JointConstructor*>(object);
    int axis = 0;
    if (!axisArgument(frame, 0, "JointConstructor setRotationLimit", axis)) return;
    JointAxis& limit = c->setup.desc.rotation[axis];
    // Unlike setTranslationLimit, this always limits the axis and takes min and max as given, with
    // no on/off flag and no finiteness check.
    limit.motion = JointAxis::Motion::Limited;
    limit.min = frame.getFloat(1);
    limit.max = frame.getFloat(2);
}

void jcSetTranslationLimit(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<JointConstructor*>(object);
    int axis = 0;
    if (!axisArgument(frame, 0, "JointConstructor setTranslationLimit", axis)) return;
    // Arguments after the axis: limited flag 1, min 2, max 3. When the flag is off, the
    // translation is freed.
    c->setup.desc.translation[axis] = readLimit(frame, 1, false);
}

void jcSetEnableCollision(void* object, ScriptCallFrame& frame) {
    static_cast<JointConstructor*>(object)->setup.desc.collision = frame.getBool(0);
}

void jcFinalize(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<JointConstructor*>(object);
    // The context is taken from the kept services at finalize time.
    ScenegraphPhysicsContext* context = c->services ? c->services->getPhysicsContext() : nullptr;
    // Returns 0 unless both actors and both frames were set; otherwise returns the context's new
    // joint id.
    frame.setInt(0, context && c->actors && c->frames ? context->createJoint(c->setup) : 0);
}

// ---- character controllers -------------------------------------------------------------------

void createCCT(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    RawTransformGroup* node = nodeArgument(frame, 0);
    if (!context || !node) return;
    // Arguments: node 0, radius 1, height 2, step offset 3, slope limit 4, skin width 5, mask 6
    // (255 when omitted), time 7 in milliseconds. The time is divided by 1000, so 20 becomes 0.02
    // s.
    const int id = context->createController(*node, frame.getFloat(1), frame.getFloat(2), frame.getFloat(3),
                                             frame.getFloat(4), frame.getFloat(5),
                                             static_cast<uint32_t>(frame.getInt(6, 255)), frame.getFloat(7) / 1000.0f);
    // A negative id means the controller was refused, and the result is then not written.
    if (id >= 0) frame.setInt(0, id);
}

void moveCCT(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    Vector3 displacement;
    // Arguments: controller id 0, displacement 1..3, mask 4 (255 when omitted).
    if (context && frame.isNumber(0) && readVector(frame, 1, displacement))
        context->moveController(frame.getInt(0), displacement, static_cast<uint32_t>(frame.getInt(4, 255)));
}

void removeCCT(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    if (context && frame.isNumber(0)) context->removeController(frame.getInt(0));
}

void getCCTCollisionFlags(Entity*, ScriptCallFrame& frame) {
    ScenegraphPhysicsContext* context = physics(frame);
    int flags = 0;
    if (!context || !frame.isNumber(0) || !context->getControllerFlags(frame.getInt(0), flags)) return;
    // Each bit becomes one result; flags 5 gives true, false, true.
    frame.setBool(0, (flags & 1) != 0);
    frame.setBool(1, (flags & 2) != 0);
    frame.setBool(2, (flags & 4) != 0);
}

}  // namespace

void registerPhysicsScriptFunctions(IScriptSystem& system, IPhysicsServices& services) {
    // Each Method lists its argument types, then its result types. vec stands for three floats.
    const std::initializer_list<ScriptType> none = {};
    const std::initializer_list<ScriptType> vec = {ScriptFloat, ScriptFloat, ScriptFloat};
    const ScriptType F = ScriptFloat, I = ScriptInteger, S = ScriptString, B = ScriptBoolean, T = ScriptTable;
    // Each function stores a pointer to services as its context, and call frames hand it back
    // through contextAs.
    void* context = &services;
    auto global = [&](Method method) { system.registerFunction(method); };

    global(Method("raycastAll", raycastAll, {F, F, F, F, F, F, S, F, T}, {I}, context)
               .doc("x y z dirX dirY dirZ callback maxDistance object",
                    "Calls callback(nodeId, x, y, z, distance) for every shape the ray meets within maxDistance "
                    "(metres), nearest first, one hit per shape, while it returns true; returns the hits reported."));
    global(Method("raycastClosest", raycastClosest, {F, F, F, F, F, F, S, F, T}, {I}, context)
               .doc("x y z dirX dirY dirZ callback maxDistance object",
                    "Calls callback(nodeId, x, y, z, distance) once for the nearest shape the ray meets; returns 1, "
                    "or 0 without a hit."));
    global(Method("overlapSphere", overlapSphere, {F, F, F, F, S, T}, {I}, context)
               .doc("x y z radius callback object",
                    "Calls callback(nodeId) for every shape overlapping the sphere; returns their number."));
    global(Method("overlapBox", overlapBox, {F, F, F, F, F, F, F, F, F, S, T}, {I}, context)
               .doc("x y z rotX rotY rotZ extentX extentY extentZ callback object",
                    "Calls callback(nodeId) for every shape overlapping the box (half extents in metres, rotation in "
                    "radians about z, then y, then x); returns their number."));
    global(Method("simulatePhysics", simulatePhysics, {B}, none, context)
               .doc("enabled", "Runs or pauses the simulation; queued changes still apply."));
    global(Method("simulatePhysicsTimeScale", simulatePhysicsTimeScale, {F}, none, context)
               .doc("scale", "How fast simulated time passes (1 real time, 0 frozen)."));
    global(Method("extraUpdatePhysics", extraUpdatePhysics, {F}, none, context)
               .doc("milliseconds",
                    "Simulates this much more time at the next frame (at most one second a frame)."));
    global(Method("addTrigger", addTrigger, {I, S, T}, none, context)
               .doc("triggerId callback object",
                    "Calls callback(triggerId, otherActorId, onEnter, onLeave, onStay, otherShapeId) as bodies "
                    "enter, stay in and leave the trigger."));
    global(Method("removeTrigger", removeTrigger, {I}, none, context)
               .doc("triggerId", "Stops the trigger's callback."));
    global(Method("addContactReport", addContactReport, {I, F, S, T}, none, context)
               .doc("nodeId threshold callback object",
                    "Calls callback(nodeId, otherId, startedTouching, normalForce, frictionForce) for the body's "
                    "contacts pressing with at least threshold newtons."));
    global(Method("removeContactReport", removeContactReport, {I}, none, context)
               .doc("nodeId", "Stops the body's contact reports."));
    global(Method("addJointBreakReport", addJointBreakReport, {I, S, T}, none, context)
               .doc("jointId callback object",
                    "Calls callback(jointId, force) when the joint breaks; returning true releases it, "
                    "otherwise it stays, broken."));
    global(Method("removeJointBreakReport", removeJointBreakReport, {I}, none, context)
               .doc("jointId", "Stops the joint's break report."));
    global(Method("getJointId", getJointId, {I}, {I}, context)
               .doc("jointNodeId", "The id of the joint a scene file's joint node made, or 0."));
    global(Method("removeJoint", removeJoint, {I}, none, context).doc("jointId", "Releases the joint."));
    global(Method("setJointRotationLimit", setJointRotationLimit, {I, I, B, F, F}, none, context)
               .doc("jointId axis limited min max",
                    "Limits rotation about axis 0 (x), 1 (y) or 2 (z) to min..max radians, or frees it."));
    global(Method("setJointTranslationLimit", setJointTranslationLimit, {I, I, B, F, F}, none, context)
               .doc("jointId axis limited min max",
                    "Limits translation along axis 0, 1 or 2 to min..max metres, or frees it."));
    global(Method("setJointFrame", setJointFrame, {I, I, I}, none, context)
               .doc("jointId actor frameNodeId",
                    "The joint frame of actor 0 or 1 becomes the node's world transform."));
    global(Method("createCCT", createCCT, {I, F, F, F, F, F, I, F}, {I}, context)
               .doc("nodeId radius height stepOffset slopeLimit skinWidth collisionMask milliseconds",
                    "Makes a capsule character controller at the node (height between the hemisphere centres, "
                    "slope limit in degrees); returns its id."));
    global(Method("moveCCT", moveCCT, {I, F, F, F, I}, none, context)
               .doc("id dx dy dz collisionMask",
                    "Moves the controller by the displacement (metres) against shapes sharing a mask bit."));
    global(Method("removeCCT", removeCCT, {I}, none, context).doc("id", "Releases the controller."));
    global(Method("getCCTCollisionFlags", getCCTCollisionFlags, {I}, {B, B, B}, context)
               .doc("id", "Whether the last move touched something at the sides, above and below."));

    // The methods below are called on a node, which arrives as self.
    ScriptClass* tg = ScriptClassRegistry::instance().define("TransformGroup", "RawTransformGroup");
    auto method = [&](Method m) { tg->addMethod(m); };
    method(Method("addForce", addForce, {F, F, F, F, F, F, B}, none, context)
               .doc("fx fy fz px py pz local",
                    "Pushes the body with a force (newtons) at a point through the next step; local: both in the "
                    "body's frame, else in world space."));
    method(Method("addImpulse", addImpulse, {F, F, F, F, F, F, B}, none, context)
               .doc("fx fy fz px py pz local", "Like addForce, with an impulse (newton seconds) acting at once."));
    method(Method("getLinearVelocity", getLinearVelocity, none, vec, context)
               .doc("", "The dynamic body's velocity (metres per second) at the last step."));
    method(Method("getAngularVelocity", getAngularVelocity, none, vec, context)
               .doc("", "The dynamic body's angular velocity (radians per second) at the last step."));
    method(Method("setLinearVelocity", setLinearVelocity, vec, none, context)
               .doc("x y z", "Sets the body's velocity (metres per second) before the next step."));
    method(Method("setAngularVelocity", setAngularVelocity, vec, none, context)
               .doc("x y z", "Sets the body's angular velocity (radians per second) before the next step."));
    method(Method("setJointDrive", setJointDrive, {F, F, F, F}, none, context)
               .doc("angle x y z",
                    "Drives a joint node: to the angle (degrees) about the axis with a position drive, at the "
                    "angular velocity (x, y, z) with a velocity drive."));
    method(Method("createWheelShape", createWheelShape, {F, F, F, F, F, F, F, F}, {I}, context)
               .doc("x y z radius suspensionTravel spring damper mass",
                    "Adds a wheel at the point of the dynamic or kinematic body (metres, newtons per metre, "
                    "kilograms); returns its index, 0 when refused."));
    method(Method("setWheelShapeProps", setWheelShapeProps, {I, F, F, F}, none, context)
               .doc("wheelIndex motorTorque brakeTorque steerAngle",
                    "Drives, brakes (newton metres) and steers (radians) the wheel."));
    method(Method("setWheelShapeTireFunction", setWheelShapeTireFunction, {I, B, F}, none, context)
               .doc("wheelIndex lateral stiffnessFactor",
                    "Replaces the wheel's lateral (true) or longitudinal tyre curve by the default one with this "
                    "stiffness."));
    method(Method("getWheelShapeAxleSpeed", getWheelShapeAxleSpeed, {I}, {F}, context)
               .doc("wheelIndex", "The wheel's spin in degrees per second (0 for an unknown wheel)."));
    method(Method("getWheelShapeContactPoint", getWheelShapeContactPoint, {I}, vec, context)
               .doc("wheelIndex", "Where the wheel touches the ground; nothing without contact."));
    method(Method("getWheelShapePosition", getWheelShapePosition, {I}, vec, context)
               .doc("wheelIndex", "The wheel's centre in world space."));
    method(Method("setRigidBodyType", setRigidBodyType, {S}, none, context)
               .doc("type", "\"Static\", \"Dynamic\" or \"Kinematic\"; any other text removes the rigid body."));
    method(Method("getRigidBodyType", getRigidBodyType, none, {S}, context)
               .doc("", "\"Static\", \"Dynamic\", \"Kinematic\" or \"NoRigidBody\"."));
    method(Method("setCollisionMask", setCollisionMask, {I}, none, context)
               .doc("mask", "Bodies collide when their masks share a bit; acts before the next step."));
    method(Method("getCollisionMask", getCollisionMask, none, {I}, context)
               .doc("", "The collision mask (0 without a rigid body)."));
    method(Method("setMass", setMass, {F}, none, context)
               .doc("mass", "The body's mass in kilograms (its density scaled to match)."));
    method(Method("getMass", getMass, none, {F}, context)
               .doc("", "The body's mass in kilograms (0 before it is simulated)."));
    method(Method("getCenterOfMass", getCenterOfMass, none, vec, context)
               .doc("", "The dynamic body's centre of mass in its node's frame."));
    method(Method("setCenterOfMass", setCenterOfMass, vec, none, context)
               .doc("x y z", "Places the dynamic body's centre of mass in its node's frame."));
    method(Method("setSolverIterationCount", setSolverIterationCount, {I}, none, context)
               .doc("count", "Solver iterations for the dynamic body (more: stiffer stacks and joints)."));
    // The class is registered once all its methods have been added.
    system.registerClass(tg);

    ScriptClass* joints = ScriptClassRegistry::instance().define("JointConstructor", "");
    joints->description =
        "Describes one joint between two bodies and makes it with finalize; its axes start with rotations free "
        "and translations locked.";
    // Scripts create a JointConstructor through newJointConstructor and free it through
    // deleteJointConstructor. The functions added between beginClassTable and endClassTable become
    // its methods and receive the object as their first parameter.
    system.registerClassTable("JointConstructor", "", newJointConstructor, deleteJointConstructor, context);
    system.beginClassTable("JointConstructor");
    system.addClassTableFunction("setActors", jcSetActors, {I, I}, none, "nodeId1 nodeId2",
                                 "The two bodies' nodes (one without a body joins the world).");
    system.addClassTableFunction("setJointTransforms", jcSetJointTransforms, {I, I}, none, "frameNodeId1 frameNodeId2",
                                 "Nodes whose world transforms are the joint frames of the two bodies.");
    system.addClassTableFunction("setBreakable", jcSetBreakable, {F, F}, none, "force torque",
                                 "The joint breaks above this force (newtons) or torque (newton metres).");
    system.addClassTableFunction("setRotationLimit", jcSetRotationLimit, {I, F, F}, none, "axis min max",
                                 "Limits rotation about axis 0 (x), 1 (y) or 2 (z) to min..max radians.");
    system.addClassTableFunction("setTranslationLimit", jcSetTranslationLimit, {I, B, F, F}, none,
                                 "axis limited min max", "Limits translation along the axis to min..max metres, or frees it.");
    system.addClassTableFunction("setEnableCollision", jcSetEnableCollision, {B}, none, "enabled",
                                 "Whether the two bodies collide with each other.");
    system.addClassTableFunction("finalize", jcFinalize, none, {I}, "",
                                 "Makes the joint (after the next step) and returns its id; 0 unless both bodies "
                                 "and both frames were set.");
    system.endClassTable();
}
