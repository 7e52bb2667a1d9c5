/*
 * Binds a physics scene to scenegraph nodes. Script calls are only validated here and queued as
 * commands keyed by node, joint, wheel or controller id. Each frameStep fetches the previous
 * step's results (waiting for the worker when it runs in parallel), delivers reports, creates,
 * updates and removes objects, and then starts the next step. The scene is touched only between
 * fetch and simulate, or by queries that first wait for the step. Objects are found through
 * m_objects by node id and through m_byBody by body id. Joints and wheels draw their ids from one
 * shared counter.
 */
#include "physics/ScenegraphPhysicsContext.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "physics/CharacterController.h"
#include "physics/IPhysicsProfiler.h"
#include "physics/IPhysicsReportListener.h"
#include "physics/IPhysicsScene.h"
#include "physics/PhysicsJointObject.h"
#include "physics/PhysicsRBObject.h"
#include "physics/PhysicsStepThread.h"
#include "physics/RigidPose.h"
#include "physics/VehicleWheel.h"
#include "platform/Platform.h"
#include "platform/Sockets.h"
#include "scenegraph/RawTransformGroup.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace physicsflags;

// Owned by m_joints under its id. The handle stays 0 until createJointNow has the scene make the
// joint. From then on it is the key of m_jointByHandle, which maps break events back to this id.
struct JointRecord {
    int id = 0;
    JointSetup setup;
    JointHandle handle = 0;
};

namespace {

constexpr float kPi = 3.14159265358979f;
// Extra time run per frame at the most, in milliseconds.
constexpr float kMaxExtraTime = 1000.0f;

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Id 0 stands for no node, such as the world side of an event, so it counts as alive. Any other id
// must still be registered.
bool nodeAlive(int id) { return id == 0 || EntityRegistry::instance().lookup(id) != nullptr; }

// Null when the id is no longer registered or the entity is not a node.
RawTransformGroup* nodeById(int id) {
    Entity* e = EntityRegistry::instance().lookup(id);
    return e && e->hasClassBits(Node::kClassBit) ? asRawTransformGroup(static_cast<Node*>(e)) : nullptr;
}

// The node's world pose as it is after a change its listeners are told
// about now (its cached world matrix is refreshed only afterwards).
Matrix4 currentWorldPose(RawTransformGroup& node) {
    const Matrix4* parent = node.getParentWorldTransform();
    // A root node's local matrix is already its world pose.
    return parent ? Matrix4::affineProduct(*parent, node.getLocalTransform()) : node.getLocalTransform();
}

// Places a node at a world pose through its local matrix, marked as the
// simulation's own change.
void writeNodePose(RawTransformGroup& node, const Matrix4& world) {
    Matrix4 local = world;
    if (const Matrix4* parent = node.getParentWorldTransform()) {
        Matrix4 inverse;
        // A parent matrix without an inverse leaves the node where it is.
        if (!parent->inverseAffine(inverse)) return;
        local = Matrix4::affineProduct(inverse, world);
    }
    node.setLocalTransform(local, ScenegraphPhysicsContext::kSimulationMarker);
}

// Like writeNodePose, but only the translation is replaced: the node's local rotation and scale
// stay as they are.
void writeNodeTranslation(RawTransformGroup& node, const Vector3& world) {
    Vector3 local = world;
    if (const Matrix4* parent = node.getParentWorldTransform()) {
        Matrix4 inverse;
        if (!parent->inverseAffine(inverse)) return;
        local = inverse.transformPoint(world);
    }
    Matrix4 m = node.getLocalTransform();
    m.setTranslation(local);
    node.setLocalTransform(m, ScenegraphPhysicsContext::kSimulationMarker);
}

template <typename T>
void eraseValue(std::vector<T>& list, const T& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Converts counter ticks to milliseconds. For example, 3,000 ticks at 1,000,000 ticks a second
// give 3 ms.
double millisecondsSince(uint64_t start) {
    return static_cast<double>(platform::getPerformanceCounter() - start) * 1000.0 /
           static_cast<double>(platform::getPerformanceFrequency());
}

}  // namespace

// Opens a profiler section and times the stats zone of a phase.
class ScenegraphPhysicsContext::ProfileScope {
public:
    ProfileScope(ScenegraphPhysicsContext& context, IPhysicsProfiler::Section section, PhysicsStats::ZoneId zone)
        : m_context(context), m_section(section), m_zone(zone), m_start(platform::getPerformanceCounter()) {
        if (m_context.m_profiler) m_context.m_profiler->beginSection(section);
    }
    ~ProfileScope() {
        if (m_context.m_profiler) m_context.m_profiler->endSection(m_section);
        m_context.m_stats.addZoneTime(m_zone, millisecondsSince(m_start));
    }

private:
    ScenegraphPhysicsContext& m_context;
    IPhysicsProfiler::Section m_section;
    PhysicsStats::ZoneId m_zone;
    uint64_t m_start;
};

bool ScenegraphPhysicsContext::CookKey::operator==(const CookKey& o) const {
    // Geometry is compared by address, so two Geometry objects holding equal data are cooked
    // separately. Scale values must match bit for bit.
    return geometry == o.geometry && skinWidth == o.skinWidth && convex == o.convex &&
           std::memcmp(scale, o.scale, sizeof scale) == 0;
}

size_t ScenegraphPhysicsContext::CookKeyHash::operator()(const CookKey& k) const {
    // Every field the comparison uses feeds the hash, so keys that compare equal always hash
    // equal.
    size_t h = std::hash<const void*>()(k.geometry) ^ (k.convex ? 0x9e3779b9u : 0u);
    for (float f : k.scale) h = h * 31 + std::hash<float>()(f);
    return h ^ std::hash<float>()(k.skinWidth);
}

// Scene settings are taken from the config. The wheel set listens to every step, and the worker
// thread starts waiting on this scene at once.
ScenegraphPhysicsContext::ScenegraphPhysicsContext(const PhysicsConfig& config) : m_config(config) {
    IPhysicsScene::Settings settings;
    settings.gravity = config.gravity;
    settings.timeStep = config.timeStep;
    settings.maxSteps = config.maxIterations;
    settings.boundsMin = config.worldBoundsMin;
    settings.boundsMax = config.worldBoundsMax;
    m_scene = createPhysicsScene(settings);
    m_wheelSet = std::make_unique<VehicleWheelSet>(*m_scene);
    m_scene->addStepListener(m_wheelSet.get());
    m_thread = std::make_unique<PhysicsStepThread>(*m_scene);
}

ScenegraphPhysicsContext::~ScenegraphPhysicsContext() {
    // Waits for any running step before anything it may touch is torn down.
    stop();
    // Attachments outlive the context when their nodes do (scripts'
    // nodes go last): they keep their settings only.
    for (auto& entry : m_objects) entry.second->forgetContext();
    for (auto& entry : m_jointObjects) entry.second->forgetContext();
    m_controllers.clear();
    // Resetting here joins the worker inside the destructor body, before any member is destroyed.
    m_thread.reset();
}

void ScenegraphPhysicsContext::setDebugLines(DebugLineList* lines) { m_debugLines = lines; }

void ScenegraphPhysicsContext::setTimeScale(float scale) {
    // A scale of 0 is accepted. It freezes the simulation, because simulate() skips steps of no
    // time while the other phases still run.
    if (std::isfinite(scale) && scale >= 0.0f) m_timeScale = scale;
    else logger() << "Physics: simulatePhysicsTimeScale ignored, the scale must be a number of 0 or more\n";
}

void ScenegraphPhysicsContext::addExtraTime(float milliseconds) {
    // Negative or non-finite amounts are dropped without a message. Valid amounts accumulate until
    // the next physicsUpdate.
    if (!std::isfinite(milliseconds) || milliseconds < 0.0f) return;
    m_extraTime += milliseconds;
}

// ---- the frame ------------------------------------------------------------------

void ScenegraphPhysicsContext::physicsUpdate(float milliseconds) {
    if (m_stopped) return;
    if (m_extraTime > 0.0f) {
        if (m_extraTime > kMaxExtraTime) {
            logger() << "Physics: extraUpdatePhysics runs " << kMaxExtraTime << " ms a frame at the most, "
                     << (m_extraTime - kMaxExtraTime) << " ms dropped\n";
            m_extraTime = kMaxExtraTime;
        }
        // Extra time runs as whole steps of twice the configured time step, and any remainder is
        // dropped. For example, with a time step of 1/60 s a step is about 33.3 ms, so 120 ms of
        // extra time gives 3 steps and the last 20 ms are lost. Each step is a full frameStep, so
        // it is also multiplied by the time scale.
        const float step = m_config.timeStep * 1000.0f * 2.0f;
        const int steps = static_cast<int>(m_extraTime / step);
        m_extraTime = 0.0f;
        for (int i = 0; i < steps; ++i) frameStep(step);
    }
    frameStep(milliseconds);
}

// Each frame fetches the step started last frame first, blocking if it still runs. The scene is
// changed only while no step runs, and the new step is started last, so a parallel step overlaps
// the rest of the engine's frame.
void ScenegraphPhysicsContext::frameStep(float milliseconds) {
    if (m_stopped) return;
    ProfileScope whole(*this, IPhysicsProfiler::Physics, PhysicsStats::ZoneStep);
    // A non-finite frame time becomes 0: every phase still runs but no step is started.
    const float scaled = std::isfinite(milliseconds) ? m_timeScale * milliseconds : 0.0f;
    {
        ProfileScope scope(*this, IPhysicsProfiler::FetchResults, PhysicsStats::ZoneFetch);
        fetch();
    }
    {
        // Debug rendering adds to the fetch zone, and ZoneStep wraps every phase, so the zones
        // overlap rather than add up.
        ProfileScope scope(*this, IPhysicsProfiler::DebugRendering, PhysicsStats::ZoneFetch);
        debugRendering();
    }
    {
        ProfileScope scope(*this, IPhysicsProfiler::CreateNewObjects, PhysicsStats::ZoneCreate);
        createObjects();
    }
    {
        ProfileScope scope(*this, IPhysicsProfiler::Update, PhysicsStats::ZoneUpdate);
        updateObjects();
    }
    {
        ProfileScope scope(*this, IPhysicsProfiler::RemoveObjects, PhysicsStats::ZoneRemove);
        removeObjects();
    }
    // Counts are read after the remove phase, so they include this frame's creations and removals.
    if (m_stats.requested) {
        PhysicsSceneStats stats;
        m_scene->getStats(stats);
        m_stats.update(stats);
    }
    // The request flag is cleared before connecting, so the connection is tried once per request,
    // between steps.
    if (m_connectRemoteDebugger) {
        m_connectRemoteDebugger = false;
        connectRemoteDebugger();
    }
    simulate(scaled);
}

void ScenegraphPhysicsContext::stop() {
    // Any running step is waited for first. After that, physicsUpdate and frameStep do nothing,
    // and queued commands stay queued.
    waitForStep();
    m_stopped = true;
}

void ScenegraphPhysicsContext::waitForStep() {
    // The result is stored only for a step handed to the worker. A step run on this thread set
    // m_stepOk in simulate().
    if (m_thread->isBusy()) m_stepOk = m_thread->wait();
}

void ScenegraphPhysicsContext::simulate(float milliseconds) {
    // m_running keeps a second step from starting before fetch() collects the first. The !(x > 0)
    // form also rejects NaN. Clearing m_haveResults stops writeBack from writing poses until this
    // step's results are fetched.
    if (m_running || !m_simulate || !(milliseconds > 0.0f)) return;
    const uint64_t start = platform::getPerformanceCounter();
    m_running = true;
    m_haveResults = false;
    // Only the step on this thread is timed into ZoneSimulate. The worker's step time is not added
    // to any zone here.
    if (m_parallel) {
        m_thread->start(milliseconds / 1000.0f);
    } else {
        m_stepOk = PhysicsStepThread::stepSafely(*m_scene, milliseconds / 1000.0f);
        m_stats.addZoneTime(PhysicsStats::ZoneSimulate, millisecondsSince(start));
    }
}

void ScenegraphPhysicsContext::fetch() {
    // Nothing to collect when no step was started, for example when the time was 0 or the
    // simulation was off.
    if (!m_running) return;
    waitForStep();
    m_running = false;
    if (!m_stepOk) {
        // The step's results are not to be trusted: the frame goes on
        // without them.
        logger() << "Physics: Crash\n";
        return;
    }
    m_haveResults = true;
    // Velocities are copied only for bodies the scene reports as moved. The other objects keep
    // their last values.
    for (BodyId body : m_scene->getMovedBodies()) {
        auto it = m_byBody.find(body);
        if (it == m_byBody.end()) continue;
        it->second->linearVelocity = m_scene->getLinearVelocity(body);
        it->second->angularVelocity = m_scene->getAngularVelocity(body);
    }
    // Reports come after velocities and wheels are published, so callbacks read this step's
    // values.
    m_wheelSet->publish();
    deliverReports();
}

void ScenegraphPhysicsContext::deliverReports() {
    // Without a listener, events are neither read nor delivered.
    if (!m_reports) return;
    // Callbacks may delete nodes or call any physics function (which
    // queues): every id is looked up again before each call.
    for (const TriggerEvent& e : m_scene->getTriggerEvents()) {
        if (!nodeAlive(e.triggerNodeId) || !nodeAlive(e.otherBodyNodeId) || !nodeAlive(e.otherShapeNodeId)) continue;
        // Masking with 7 keeps only the Enter, Leave and Stay bits (1, 2, 4).
        m_reports->onTrigger(e.triggerNodeId, e.otherBodyNodeId, e.otherShapeNodeId, e.status & 7);
    }
    for (const ContactEvent& e : m_scene->getContactEvents()) {
        if (!nodeAlive(e.nodeId[0]) || !nodeAlive(e.nodeId[1])) continue;
        m_reports->onContact(e.nodeId[0], e.nodeId[1], e.flags, e.normalForce, e.frictionForce);
    }
    // A break event is traced from handle to joint id, to record, to joint node. Any missing link
    // skips the event.
    for (const JointBreakEvent& e : m_scene->getJointBreakEvents()) {
        auto it = m_jointByHandle.find(e.joint);
        if (it == m_jointByHandle.end()) continue;
        const int jointId = it->second;
        auto record = m_joints.find(jointId);
        if (record == m_joints.end()) continue;
        const int jointNode = record->second->setup.jointNode;
        if (!nodeAlive(jointNode)) continue;
        // A listener that returns true has the joint released in this same frame's remove phase,
        // which runs after fetch.
        if (m_reports->onJointBreak(jointId, jointNode, e.force)) m_jointReleaseQueue.push_back(jointId);
    }
}

void ScenegraphPhysicsContext::debugRendering() {
    if (m_debugLines) m_scene->debugDraw(*m_debugLines);
}

// ---- attachments -----------------------------------------------------------------

void ScenegraphPhysicsContext::attach(PhysicsRBObject& object) { m_objects[object.getNode().getId()] = &object; }

void ScenegraphPhysicsContext::detach(PhysicsRBObject& object) {
    const int nodeId = object.getNode().getId();
    auto it = m_objects.find(nodeId);
    // The entry is erased only while it still points to this object, so a newer attachment on the
    // same node is kept.
    if (it != m_objects.end() && it->second == &object) m_objects.erase(it);
    eraseValue(m_kinematic, &object);
    eraseValue(m_dirtyObjects, &object);
    // Its wheels go with it.
    for (auto w = m_wheels.begin(); w != m_wheels.end();) {
        if (w->second->getNodeId() == nodeId) {
            // Wheels leave the wheel set at once. An index still in m_wheelCreateQueue is skipped
            // there because the map entry is gone.
            m_wheelSet->remove(w->second.get());
            w = m_wheels.erase(w);
        } else {
            ++w;
        }
    }
    releaseBodyOf(object);
}

void ScenegraphPhysicsContext::attach(PhysicsJointObject& object) { m_jointObjects[object.getNode().getId()] = &object; }

void ScenegraphPhysicsContext::detach(PhysicsJointObject& object) {
    auto it = m_jointObjects.find(object.getNode().getId());
    if (it != m_jointObjects.end() && it->second == &object) m_jointObjects.erase(it);
    if (object.getJointId()) removeJoint(object.getJointId());
}

void ScenegraphPhysicsContext::releaseBodyOf(PhysicsRBObject& object) {
    // The body is only queued here, and the scene releases it in removeObjects. The object becomes
    // bodiless at once, with zero mass and velocities, and m_byBody forgets it so fetch and
    // writeBack skip the body.
    const BodyId body = object.getBody();
    if (body == kNoBody) return;
    m_byBody.erase(body);
    m_releaseQueue.push_back(body);
    object.setBody(kNoBody);
    eraseValue(m_kinematic, &object);
    object.mass = 0.0f;
    object.linearVelocity = object.angularVelocity = Vector3();
}

PhysicsRBObject* ScenegraphPhysicsContext::findObject(int nodeId) const {
    auto it = m_objects.find(nodeId);
    return it == m_objects.end() ? nullptr : it->second;
}

PhysicsJointObject* ScenegraphPhysicsContext::findJointObject(int nodeId) const {
    auto it = m_jointObjects.find(nodeId);
    return it == m_jointObjects.end() ? nullptr : it->second;
}

void ScenegraphPhysicsContext::queueCreate(PhysicsRBObject& object) {
    // The queued flag keeps a single queue entry per object. The queue holds node ids, so an
    // object detached before createObjects is skipped there.
    if (object.isQueued() || object.getBody() != kNoBody || !object.makesBody()) return;
    object.setQueued(true);
    m_createQueue.push_back(object.getNode().getId());
}

void ScenegraphPhysicsContext::queueCreate(PhysicsJointObject& object) {
    if (object.isQueued() || object.getJointId()) return;
    object.setQueued(true);
    m_jointObjectQueue.push_back(object.getNode().getId());
}

void ScenegraphPhysicsContext::noteTeleport(PhysicsRBObject& object) {
    // Only non-kinematic objects with a body are teleported, because kinematic ones follow their
    // nodes in updateObjects anyway. Repeated calls before the update phase overwrite the pose but
    // queue the id once.
    if (object.getBody() == kNoBody || object.getKind() == BodyKind::Kinematic) return;
    object.teleportPose = rigidpose::rigidPart(currentWorldPose(object.getNode()));
    if (!object.teleportPending) m_teleports.push_back(object.getNode().getId());
    object.teleportPending = true;
}

// ---- the create phase ---------------------------------------------------------------

void ScenegraphPhysicsContext::createObjects() {
    if (!m_createQueue.empty()) {
        // The queue is swapped into scratch space, so calls made while it is processed queue new
        // work rather than changing the list being walked.
        m_scratchIds.swap(m_createQueue);
        for (int nodeId : m_scratchIds) {
            PhysicsRBObject* object = findObject(nodeId);
            if (!object || !object->isQueued()) continue;
            object->setQueued(false);
            // The body is checked again, because the object may have got one or stopped making one
            // since it was queued.
            if (object->getBody() == kNoBody && object->makesBody()) createBody(*object);
        }
        m_scratchIds.clear();
    }
    if (!m_jointObjectQueue.empty()) {
        m_scratchIds.swap(m_jointObjectQueue);
        for (int nodeId : m_scratchIds) {
            PhysicsJointObject* object = findJointObject(nodeId);
            if (!object || !object->isQueued()) continue;
            object->setQueued(false);
            JointSetup setup = object->getSetup();
            RawTransformGroup& node = object->getNode();
            // Its parent's body, and the body of its first child that has one.
            if (RawTransformGroup* parent = asRawTransformGroup(node.getParent())) setup.actorNode[0] = parent->getId();
            for (Node* child : node.getChildren()) {
                RawTransformGroup* c = asRawTransformGroup(child);
                PhysicsRBObject* body = c ? asRigidBodyObject(c->getPhysicsObject()) : nullptr;
                if (body && body->makesBody()) {
                    setup.actorNode[1] = c->getId();
                    break;
                }
            }
            // Both joint frames start at the joint node's own world pose.
            setup.frameNode[0] = setup.frameNode[1] = node.getId();
            setup.jointNode = node.getId();
            // The new joint goes to m_jointCreateQueue, which is processed just below, so joint
            // objects get their joints in the same call.
            object->setJointId(createJoint(setup));
        }
        m_scratchIds.clear();
    }
    if (!m_jointCreateQueue.empty()) {
        m_scratchIds.swap(m_jointCreateQueue);
        for (int id : m_scratchIds) {
            auto it = m_joints.find(id);
            // A handle other than 0 means the joint was already made, so it is not made twice.
            if (it != m_joints.end() && it->second->handle == 0) createJointNow(*it->second);
        }
        m_scratchIds.clear();
    }
    // Bodies were created above in this call, so a wheel queued in the same frame as its body
    // finds that body.
    if (!m_wheelCreateQueue.empty()) {
        for (int index : m_wheelCreateQueue) {
            auto it = m_wheels.find(index);
            if (it == m_wheels.end()) continue;
            PhysicsRBObject* object = findObject(it->second->getNodeId());
            if (!object || object->getBody() == kNoBody) {
                RawTransformGroup* node = nodeById(it->second->getNodeId());
                logger() << "Physics: wheel shape " << index << " not made, object "
                         << (node ? node->getName() : std::string("(deleted)")) << " has no body\n";
                // A wheel without a body is dropped for good, not retried.
                m_wheels.erase(it);
                continue;
            }
            it->second->setBody(object->getBody());
            m_wheelSet->add(it->second.get());
        }
        m_wheelCreateQueue.clear();
    }
    if (!m_controllerCreateQueue.empty()) {
        for (int id : m_controllerCreateQueue) {
            auto it = m_controllers.find(id);
            if (it == m_controllers.end() || !it->second->getNode()) continue;
            CharacterController& controller = *it->second;
            // The controller starts at the node's cached world translation. On failure it is only
            // logged and stays in m_controllers.
            if (!controller.create(*m_scene, controller.getNode()->getWorldTransform().getTranslation()))
                logger() << "Physics: createCCT failed, object " << controller.getNode()->getName() << "\n";
        }
        m_controllerCreateQueue.clear();
    }
}

// Each failure leaves the object bodiless and unqueued, so nothing retries until queueCreate is
// called again.
void ScenegraphPhysicsContext::createBody(PhysicsRBObject& object) {
    RawTransformGroup& node = object.getNode();
    const Matrix4& world = node.getWorldTransform();
    if (!rigidpose::isFinite(world)) {
        logger() << "Physics: " << node.getName() << " failed. The node's transform is not a number.\n";
        return;
    }
    const BodyKind kind = object.getKind();
    BodyDesc desc;
    if (const auto& field = object.getHeightField()) {
        // The rigid pose drops scale and height fields are not rescaled, so terrain must be
        // unscaled, whatever its kind.
        if (!rigidpose::hasUnitScale(world)) {
            logger() << "Physics: " << node.getName() << " failed. Scale not allowed for terrain.\n";
            return;
        }
        ShapeDesc shape;
        shape.type = ShapeDesc::Type::Cooked;
        shape.cooked = m_scene->cookHeightField(*field);
        if (!shape.cooked) {
            logger() << "Physics: " << node.getName() << " failed. Bad height field.\n";
            return;
        }
        shape.material = object.getSettings().material;
        shape.nodeId = node.getId();
        desc.shapes.push_back(shape);
    } else {
        // Static bodies may be scaled, because the scale is baked into their cooked points. Moving
        // bodies may not.
        if (kind != BodyKind::Static && !rigidpose::hasUnitScale(world)) {
            logger() << "Physics: " << node.getName() << " failed. Scale not allowed for kinematic or dynamic objects.\n";
            return;
        }
        if (!collectShapes(object, desc)) return;
    }
    const PhysicsRBObject::Settings& settings = object.getSettings();
    desc.kind = kind;
    desc.pose = rigidpose::rigidPart(world);
    desc.density = settings.density;
    desc.explicitCenterOfMass = (object.getFlags() & kExplicitCenterOfMass) != 0;
    desc.centerOfMass = object.getExplicitCenterOfMass();
    desc.solverIterations = settings.solverIterations;
    desc.collision = (object.getFlags() & kCollision) != 0;
    desc.collisionMask = settings.collisionMask;
    desc.nodeId = node.getId();
    const BodyId body = m_scene->createBody(desc);
    if (body == kNoBody) return;
    object.setBody(body);
    // The description was built from the current settings, so pending dirty bits are already
    // applied. An entry still in m_dirtyObjects then finds none.
    object.clearDirty(~0u);
    m_byBody[body] = &object;
    // A mass asked for before the body existed is reached by scaling density. For example, density
    // 1 giving mass 20 with 50 asked for becomes density 1 × 50 / 20 = 2.5.
    if (object.requestedMass > 0.0f) {
        const float mass = m_scene->getMass(body);
        if (mass > 0.0f) {
            object.settings().density *= object.requestedMass / mass;
            m_scene->setDensity(body, object.settings().density);
        }
        object.requestedMass = 0.0f;
    }
    // A negative threshold means no contact report, which is what removeContactReport queues.
    if (object.contactThreshold >= 0.0f) m_scene->setContactReport(body, object.contactThreshold);
    object.mass = m_scene->getMass(body);
    object.centerOfMass = m_scene->getCenterOfMass(body);
    if (kind == BodyKind::Kinematic) {
        // The full world matrix, scale included, is kept, and updateObjects compares it against
        // the node's matrix to spot movement.
        object.kinematicTarget = world;
        m_kinematic.push_back(&object);
    }
    if (kind != BodyKind::Static) markIndependentAncestors(node);
}

bool ScenegraphPhysicsContext::collectShapes(PhysicsRBObject& object, BodyDesc& desc) {
    RawTransformGroup& node = object.getNode();
    // The body pose is the rigid part of the node's world matrix. Every shape is placed relative
    // to it, compound children included.
    const Matrix4 bodyPose = rigidpose::rigidPart(node.getWorldTransform());
    const bool moving = object.getKind() != BodyKind::Static;
    const float skin = object.getSettings().skinWidth;
    addGeometryShapes(node, bodyPose, moving, skin, object, desc);
    if (object.getFlags() & kCompound) {
        // Compound children below, through plain groups, but not into
        // nodes that are bodies of their own.
        std::vector<Node*> pending(node.getChildren().rbegin(), node.getChildren().rend());
        while (!pending.empty()) {
            RawTransformGroup* child = asRawTransformGroup(pending.back());
            pending.pop_back();
            if (!child) continue;
            PhysicsRBObject* part = asRigidBodyObject(child->getPhysicsObject());
            // A part that makes its own body is skipped together with its whole subtree. Parts
            // without kCompoundChild add nothing but are walked through.
            if (part && part->makesBody()) continue;
            if (part && (part->getFlags() & kCompoundChild)) addGeometryShapes(*child, bodyPose, moving, skin, *part, desc);
            for (auto it = child->getChildren().rbegin(); it != child->getChildren().rend(); ++it) pending.push_back(*it);
        }
    }
    // No geometry found means no body. This case is not logged unless a shape failed to cook.
    return !desc.shapes.empty();
}

void ScenegraphPhysicsContext::addGeometryShapes(RawTransformGroup& shapeNode, const Matrix4& bodyPose, bool moving,
                                                 float skinWidth, const PhysicsRBObject& settingsOf, BodyDesc& desc) {
    Shape* shape = asShape(&shapeNode);
    Geometry* geometry = shape ? shape->getGeometry() : nullptr;
    const TriangleSetData* data = geometry ? geometry->getSourceData() : nullptr;
    // Positions are flat xyz floats, so fewer than three means not even one vertex, and the node
    // adds no shape.
    if (!data || data->positions.size() < 3) return;
    // The shape's world matrix relative to the body pose is split into a rigid local pose and a
    // scale baked into the cooked points.
    const Matrix4 relative = Matrix4::affineProduct(rigidpose::inverse(bodyPose), shapeNode.getWorldTransform());
    if (!rigidpose::isFinite(relative)) return;
    const Matrix4 scale = rigidpose::scalePart(relative);
    // Trigger shapes are volumes (their hulls) even on static bodies: a
    // mesh surface would lose a body once it is wholly inside.
    const bool trigger = (settingsOf.getFlags() & kTrigger) != 0;
    const bool convex = moving || trigger;
    CookKey key{};
    key.geometry = geometry;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) key.scale[column * 3 + row] = scale.m[column * 4 + row];
    // Triangle meshes are cooked without a skin width, so they share cache entries whatever skin
    // the object asks for.
    key.skinWidth = convex ? skinWidth : 0.0f;
    key.convex = convex;
    std::shared_ptr<ICookedGeometry> cooked;
    auto found = m_cooked.find(key);
    if (found != m_cooked.end()) {
        cooked = found->second.cooked;
    } else {
        // A third of the position floats, one per vertex. Only the 3x3 scale is applied, since the
        // rigid part goes into localPose.
        std::vector<Vector3> points(data->positions.size() / 3);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = scale.transformDirection(
                Vector3(data->positions[i * 3], data->positions[i * 3 + 1], data->positions[i * 3 + 2]));
        cooked = convex ? m_scene->cookConvexMesh(points, skinWidth) : m_scene->cookTriangleMesh(points, data->indices);
        // The entry holds a reference to the geometry, so the address in its key stays valid while
        // the entry lives. Failed cooks are not cached and are tried again next time.
        if (cooked) m_cooked.emplace(key, Cooked{RefPtr<Geometry>(geometry), cooked});
    }
    if (!cooked) {
        logger() << "Physics: " << shapeNode.getName() << " failed. Too many vertices or bad geometry.\n";
        return;
    }
    const PhysicsRBObject::Settings& settings = settingsOf.getSettings();
    ShapeDesc s;
    s.type = ShapeDesc::Type::Cooked;
    s.cooked = cooked;
    s.localPose = rigidpose::rigidPart(relative);
    s.material = settings.material;
    s.skinWidth = skinWidth;
    s.trigger = trigger;
    s.nodeId = shapeNode.getId();
    desc.shapes.push_back(s);
}

void ScenegraphPhysicsContext::markIndependentAncestors(RawTransformGroup& node) {
    // Every ancestor that makes a body is flagged, not just the nearest one. The flag is never
    // cleared here.
    for (Node* p = node.getParent(); p; p = p->getParent()) {
        RawTransformGroup* group = asRawTransformGroup(p);
        PhysicsRBObject* object = group ? asRigidBodyObject(group->getPhysicsObject()) : nullptr;
        if (object && object->makesBody()) object->setFlags(object->getFlags() | kIndependentChildren);
    }
}

void ScenegraphPhysicsContext::createJointNow(JointRecord& record) {
    JointDesc desc = record.setup.desc;
    for (int i = 0; i < 2; ++i) {
        // A node without a body joins the world.
        PhysicsRBObject* object = record.setup.actorNode[i] ? findObject(record.setup.actorNode[i]) : nullptr;
        // An actor node that is unset, has no object, or has no body yet is joined to the world.
        desc.body[i] = object ? object->getBody() : kNoBody;
        RawTransformGroup* frame = nodeById(record.setup.frameNode[i]);
        if (!frame) {
            logger() << "Physics: joint " << record.id << " failed, its frame node is gone\n";
            // The record stays in m_joints with handle 0 and is not queued again.
            return;
        }
        // Frames are read from the nodes' cached world matrices when the joint is made, not when
        // it was asked for.
        desc.frame[i] = frame->getWorldTransform();
    }
    desc.projection = record.setup.projection;
    desc.projectionDistance = record.setup.projectionDistance;
    desc.projectionAngle = record.setup.projectionAngle;
    desc.nodeId = record.setup.jointNode;
    record.handle = m_scene->createJoint(desc);
    if (record.handle == 0) {
        logger() << "Physics: joint " << record.id << " failed, neither of its bodies can move\n";
        return;
    }
    m_jointByHandle[record.handle] = record.id;
}

// ---- the update phase ----------------------------------------------------------------

void ScenegraphPhysicsContext::updateObjects() {
    // Poses scripts gave bodies: taken at the call, applied before the
    // write-back so that it writes them, not the simulated ones.
    for (int nodeId : m_teleports) {
        PhysicsRBObject* object = findObject(nodeId);
        if (!object || !object->teleportPending) continue;
        object->teleportPending = false;
        if (object->getBody() != kNoBody && object->getKind() != BodyKind::Kinematic)
            m_scene->setPose(object->getBody(), object->teleportPose);
    }
    m_teleports.clear();
    // Kinematic bodies follow their nodes.
    for (PhysicsRBObject* object : m_kinematic) {
        const Matrix4& world = object->getNode().getWorldTransform();
        // Unchanged nodes send no new target, which keeps the scene from being touched every
        // frame.
        if (world == object->kinematicTarget) continue;
        object->kinematicTarget = world;
        m_scene->setKinematicTarget(object->getBody(), rigidpose::rigidPart(world));
    }
    if (!m_dirtyObjects.empty()) {
        // The list is swapped out before the loop. applyDirtySettings clears the dirty bits, so a
        // later markSettingsDirty lists the object again.
        std::vector<PhysicsRBObject*> dirty;
        dirty.swap(m_dirtyObjects);
        for (PhysicsRBObject* object : dirty) applyDirtySettings(*object);
    }
    for (const VelocityCommand& c : m_velocities) {
        PhysicsRBObject* object = findObject(c.nodeId);
        // Commands for objects without a body are dropped, not kept for later.
        if (!object || object->getBody() == kNoBody) continue;
        if (c.angular) m_scene->setAngularVelocity(object->getBody(), c.velocity);
        else m_scene->setLinearVelocity(object->getBody(), c.velocity);
    }
    m_velocities.clear();
    for (const ForceCommand& c : m_forces) {
        PhysicsRBObject* object = findObject(c.nodeId);
        if (!object || object->getBody() == kNoBody) continue;
        Vector3 force = c.force, point = c.point;
        if (c.local) {
            // Local values are turned into world space with the body's pose as it is now, after
            // any teleport above.
            const Matrix4 pose = m_scene->getPose(object->getBody());
            force = pose.transformDirection(force);
            point = pose.transformPoint(point);
        }
        m_scene->addForce(object->getBody(), force, point, c.impulse);
    }
    m_forces.clear();
    for (const ContactReportCommand& c : m_contactReports) {
        PhysicsRBObject* object = findObject(c.nodeId);
        if (!object) continue;
        object->contactThreshold = c.threshold;
        // The threshold is kept on the object even without a body, so createBody applies it later.
        if (object->getBody() != kNoBody) m_scene->setContactReport(object->getBody(), c.threshold);
    }
    m_contactReports.clear();
    for (const LimitCommand& c : m_limits) {
        auto it = m_joints.find(c.jointId);
        if (it == m_joints.end()) continue;
        (c.rotation ? it->second->setup.desc.rotation : it->second->setup.desc.translation)[c.axis] = c.limit;
        if (it->second->handle) m_scene->setJointAxis(it->second->handle, c.rotation, c.axis, c.limit);
    }
    m_limits.clear();
    for (const FrameCommand& c : m_frames) {
        auto it = m_joints.find(c.jointId);
        // Frame commands for joints not yet made are dropped.
        if (it != m_joints.end() && it->second->handle) m_scene->setJointFrame(it->second->handle, c.actor, c.frame);
    }
    m_frames.clear();
    for (const DriveCommand& c : m_drives) {
        auto it = m_joints.find(c.jointId);
        if (it == m_joints.end() || !it->second->handle) continue;
        if (it->second->setup.desc.positionDrive) {
            // The angle is in degrees. A zero axis leaves the matrix default-constructed. For
            // example, axis z at 90° maps x (1,0,0) to (0,1,0).
            const Vector3 axis = c.axis.normalized();
            Matrix4 rotation;
            if (axis.lengthSquared() > 0.0f) {
                // Rotation by the angle about the axis (Rodrigues).
                const float a = c.angle * kPi / 180.0f, cs = std::cos(a), sn = std::sin(a);
                for (int column = 0; column < 3; ++column) {
                    Vector3 e;
                    e[column] = 1.0f;
                    rotation.setColumn(column, e * cs + axis.cross(e) * sn + axis * (axis.dot(e) * (1.0f - cs)));
                }
            }
            m_scene->setJointDriveOrientation(it->second->handle, rotation);
        } else {
            // A velocity drive takes the axis vector itself as the target velocity, and the angle
            // is not used.
            m_scene->setJointDriveVelocity(it->second->handle, c.axis);
        }
    }
    m_drives.clear();
    for (const WheelControl& c : m_wheelControls) {
        auto it = m_wheels.find(c.wheel);
        if (it == m_wheels.end()) continue;
        it->second->setControls(c.motor, c.brake, c.steer);
        // Waking the body makes a sleeping vehicle react to new controls.
        if (it->second->getBody() != kNoBody) m_scene->wake(it->second->getBody());
    }
    m_wheelControls.clear();
    for (const TireCommand& c : m_tireFunctions) {
        auto it = m_wheels.find(c.wheel);
        if (it == m_wheels.end()) continue;
        // Only the stiffness is set, and the other tire function fields keep their defaults.
        TireFunction function;
        function.stiffnessFactor = c.stiffness;
        it->second->setTireFunction(c.lateral, function);
    }
    m_tireFunctions.clear();
    updateControllers();
    writeBack();
}

void ScenegraphPhysicsContext::applyDirtySettings(PhysicsRBObject& object) {
    // All bits are cleared up front. On the paths that rebuild the body, the remaining bits need
    // no applying, because createBody reads the current settings.
    const uint32_t dirty = object.getDirty();
    object.clearDirty(~0u);
    const BodyId body = object.getBody();
    if (dirty & physicsdirty::kKind) {
        const bool wasStatic = body != kNoBody && m_scene->getBodyKind(body) == BodyKind::Static;
        // Changing to or from static rebuilds the body. A change between dynamic and kinematic is
        // made in place below.
        if (!object.makesBody() || (body != kNoBody && (wasStatic || object.getKind() == BodyKind::Static))) {
            // To or from static (or no body at all): a new body.
            releaseBodyOf(object);
            if (object.makesBody()) queueCreate(object);
            return;
        }
        if (body == kNoBody) {
            queueCreate(object);
            return;
        }
        m_scene->setBodyKind(body, object.getKind());
        eraseValue(m_kinematic, &object);
        // A body that becomes kinematic starts following its node from the node's current world
        // matrix.
        if (object.getKind() == BodyKind::Kinematic) {
            object.kinematicTarget = object.getNode().getWorldTransform();
            m_kinematic.push_back(&object);
        }
    }
    if (body == kNoBody) return;  // the body takes the settings when it is made
    // The skin width is baked into cooked convex hulls, so only a new body picks up a change.
    if (dirty & physicsdirty::kSkinWidth) {
        releaseBodyOf(object);
        queueCreate(object);
        return;
    }
    const PhysicsRBObject::Settings& settings = object.getSettings();
    if (dirty & physicsdirty::kCollisionMask) m_scene->setCollisionMask(body, settings.collisionMask);
    if (dirty & physicsdirty::kCollision) m_scene->setCollisionEnabled(body, (object.getFlags() & kCollision) != 0);
    if (dirty & physicsdirty::kMaterial) m_scene->setMaterial(body, settings.material);
    if (dirty & physicsdirty::kDensity) m_scene->setDensity(body, settings.density);
    if (dirty & physicsdirty::kCenterOfMass) m_scene->setCenterOfMass(body, object.getExplicitCenterOfMass());
    if (dirty & physicsdirty::kSolverIterations) m_scene->setSolverIterations(body, settings.solverIterations);
    // Mass and centre of mass are read back, because density, shapes or centre changes alter them.
    object.mass = m_scene->getMass(body);
    object.centerOfMass = m_scene->getCenterOfMass(body);
}

void ScenegraphPhysicsContext::updateControllers() {
    for (auto& entry : m_controllers) {
        CharacterController& controller = *entry.second;
        // Teleports use the node's freshly computed world pose rather than its cached matrix.
        if (!controller.getNode() || controller.getBody() == kNoBody || !controller.isTeleportPending()) continue;
        controller.clearTeleport();
        controller.teleport(*m_scene, currentWorldPose(*controller.getNode()).getTranslation());
    }
    if (m_controllerMoves.empty()) return;
    for (const ControllerMove& move : m_controllerMoves) {
        auto it = m_controllers.find(move.id);
        if (it == m_controllers.end() || it->second->getBody() == kNoBody) continue;
        // Moves are applied in the order they were queued. A controller moved twice is written
        // twice below, and the last position wins.
        it->second->move(*m_scene, move.displacement, move.mask);
        m_movedControllers.push_back(move.id);
    }
    m_controllerMoves.clear();
    // The nodes show where the moves ended.
    for (int id : m_movedControllers) {
        auto it = m_controllers.find(id);
        if (it != m_controllers.end() && it->second->getNode())
            writeNodeTranslation(*it->second->getNode(), it->second->getPosition());
    }
    m_movedControllers.clear();
}

void ScenegraphPhysicsContext::writeBack() {
    // Poses are written once per fetched step. A failed or skipped step leaves this false, so
    // nodes keep their poses.
    if (!m_haveResults) return;
    m_haveResults = false;
    for (BodyId body : m_scene->getMovedBodies()) {
        auto it = m_byBody.find(body);
        if (it == m_byBody.end()) continue;
        writeNodePose(it->second->getNode(), m_scene->getPose(body));
    }
}

// ---- the remove phase ------------------------------------------------------------------

void ScenegraphPhysicsContext::removeObjects() {
    // Joints are released before the bodies they may connect, in the same remove phase.
    for (int id : m_jointReleaseQueue) {
        auto it = m_joints.find(id);
        if (it == m_joints.end()) continue;
        if (it->second->handle) {
            m_scene->releaseJoint(it->second->handle);
            m_jointByHandle.erase(it->second->handle);
        }
        m_joints.erase(it);
    }
    m_jointReleaseQueue.clear();
    for (BodyId body : m_releaseQueue) m_scene->releaseBody(body);
    m_releaseQueue.clear();
    for (int id : m_controllerReleaseQueue) {
        auto it = m_controllers.find(id);
        if (it == m_controllers.end()) continue;
        it->second->release(*m_scene);
        m_controllers.erase(it);
    }
    m_controllerReleaseQueue.clear();
    // Collision geometry no body uses any more (and its mesh) goes, now
    // and then.
    if (++m_framesSinceCookCleanup >= 60) {
        m_framesSinceCookCleanup = 0;
        for (auto it = m_cooked.begin(); it != m_cooked.end();)
            it = it->second.cooked.use_count() == 1 ? m_cooked.erase(it) : std::next(it);
    }
}

// ---- bodies ---------------------------------------------------------------------------

void ScenegraphPhysicsContext::markSettingsDirty(PhysicsRBObject& object, uint32_t bits) {
    // The object is listed only when it had no dirty bits, which keeps it from being listed once
    // per call.
    if (object.getDirty() == 0) m_dirtyObjects.push_back(&object);
    object.markDirty(bits);
}

void ScenegraphPhysicsContext::addForce(PhysicsRBObject& object, const Vector3& force, const Vector3& point,
                                        bool local, bool impulse) {
    if (!finite(force) || !finite(point)) {
        logger() << "Physics: " << (impulse ? "addImpulse" : "addForce") << " ignored, object "
                 << object.getNode().getName() << ": the values must be finite\n";
        return;
    }
    // Stored by node id and applied in the update phase, so an object detached before then is
    // skipped.
    m_forces.push_back(ForceCommand{object.getNode().getId(), force, point, local, impulse});
}

void ScenegraphPhysicsContext::setVelocity(PhysicsRBObject& object, const Vector3& velocity, bool angular) {
    if (!finite(velocity)) {
        logger() << "Physics: " << (angular ? "setAngularVelocity" : "setLinearVelocity") << " ignored, object "
                 << object.getNode().getName() << ": the values must be finite\n";
        return;
    }
    m_velocities.push_back(VelocityCommand{object.getNode().getId(), velocity, angular});
}

void ScenegraphPhysicsContext::setKind(PhysicsRBObject& object, uint32_t kindFlags) {
    const uint32_t flags = object.getFlags();
    // kindFlags 0 means no body kind. Any other kind also sets kRigidBody. Nothing changes when
    // both already match.
    if ((flags & kKindMask) == kindFlags && (kindFlags == 0 || (flags & kRigidBody))) return;
    object.setFlags((flags & ~kKindMask) | kindFlags | (kindFlags ? kRigidBody : 0));
    markSettingsDirty(object, physicsdirty::kKind);
}

void ScenegraphPhysicsContext::setCollisionMask(PhysicsRBObject& object, uint32_t mask) {
    object.settings().collisionMask = mask;
    markSettingsDirty(object, physicsdirty::kCollisionMask);
}

bool ScenegraphPhysicsContext::setMass(PhysicsRBObject& object, float mass) {
    const std::string& name = object.getNode().getName();
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        logger() << "Physics: setMass failed, object " << name << ": the mass must be a positive number\n";
        return false;
    }
    // Objects that are not moving bodies fail without a message.
    if (!object.isMovingBody()) return false;
    if (object.getBody() == kNoBody) {
        // Given to the body when it is made.
        object.requestedMass = mass;
        return true;
    }
    if (!(object.mass > 0.0f)) {
        logger() << "Physics: setMass failed, object " << name << ": the body has no mass to scale\n";
        return false;
    }
    // Density is rescaled to reach the mass. For example, mass 20 at density 2 with 50 asked for
    // gives 50 / (20 / 2) = 5.
    object.settings().density = mass / (object.mass / object.getSettings().density);
    markSettingsDirty(object, physicsdirty::kDensity);
    return true;
}

void ScenegraphPhysicsContext::setCenterOfMass(PhysicsRBObject& object, const Vector3& center) {
    if (!finite(center)) {
        logger() << "Physics: setCenterOfMass ignored, object " << object.getNode().getName()
                 << ": the values must be finite\n";
        return;
    }
    object.setExplicitCenterOfMass(center);
    markSettingsDirty(object, physicsdirty::kCenterOfMass);
}

void ScenegraphPhysicsContext::setSolverIterations(PhysicsRBObject& object, int iterations) {
    // Clamped to 1..255: 0 becomes 1 and 300 becomes 255.
    object.settings().solverIterations = std::max(1, std::min(iterations, 255));
    markSettingsDirty(object, physicsdirty::kSolverIterations);
}

void ScenegraphPhysicsContext::addContactReport(PhysicsRBObject& object, float threshold) {
    // Non-positive or NaN thresholds become 0, because -1 is kept for removal.
    const float t = std::isfinite(threshold) && threshold > 0.0f ? threshold : 0.0f;
    m_contactReports.push_back(ContactReportCommand{object.getNode().getId(), t});
}

void ScenegraphPhysicsContext::removeContactReport(PhysicsRBObject& object) {
    m_contactReports.push_back(ContactReportCommand{object.getNode().getId(), -1.0f});
}

// ---- joints ------------------------------------------------------------------------------

int ScenegraphPhysicsContext::createJoint(const JointSetup& setup) {
    auto record = std::make_unique<JointRecord>();
    // The counter is shared with wheels, so a joint id never equals a wheel index.
    record->id = m_nextJointOrWheel++;
    record->setup = setup;
    const int id = record->id;
    // The record exists at once, so limits and frames can be queued before the joint is made.
    m_joints.emplace(id, std::move(record));
    m_jointCreateQueue.push_back(id);
    return id;
}

void ScenegraphPhysicsContext::removeJoint(int jointId) {
    // Only queued. A repeated call finds the record already gone in removeObjects and is skipped.
    if (m_joints.count(jointId)) m_jointReleaseQueue.push_back(jointId);
}

void ScenegraphPhysicsContext::setJointLimit(int jointId, bool rotation, int axis, const JointAxis& limit) {
    if (axis < 0 || axis > 2 || !m_joints.count(jointId)) return;
    m_limits.push_back(LimitCommand{jointId, rotation, axis, limit});
}

void ScenegraphPhysicsContext::setJointFrame(int jointId, int actor, int frameNodeId) {
    RawTransformGroup* frame = nodeById(frameNodeId);
    if (!frame || !m_joints.count(jointId)) return;
    // The frame node's world matrix is taken at the call, not when the command is applied.
    m_frames.push_back(FrameCommand{jointId, actor, frame->getWorldTransform()});
}

int ScenegraphPhysicsContext::getJointId(int jointNodeId) const {
    const PhysicsJointObject* object = findJointObject(jointNodeId);
    return object ? object->getJointId() : 0;
}

void ScenegraphPhysicsContext::setJointDrive(int jointNodeId, float angleDegrees, const Vector3& axis) {
    // The joint is found through its joint node's attachment, not by joint id.
    const int id = getJointId(jointNodeId);
    if (!id) return;
    if (!std::isfinite(angleDegrees) || !finite(axis)) {
        logger() << "Physics: setJointDrive ignored: the values must be finite\n";
        return;
    }
    m_drives.push_back(DriveCommand{id, angleDegrees, axis});
}

// ---- wheels ---------------------------------------------------------------------------------

int ScenegraphPhysicsContext::createWheel(PhysicsRBObject& object, const Vector3& position, float radius,
                                          float suspensionTravel, float spring, float damper, float mass) {
    const std::string& name = object.getNode().getName();
    if (!object.isMovingBody()) {
        logger() << "Physics: enqueueCreateWheelShape failed, object " << name << " is not dynamic or kinematic\n";
        return 0;
    }
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        logger() << "Physics: enqueueCreateWheelShape failed, object " << name << ": wheel mass must be positive\n";
        return 0;
    }
    if (!finite(position) || !std::isfinite(radius) || !std::isfinite(suspensionTravel) || !std::isfinite(spring) ||
        !std::isfinite(damper)) {
        logger() << "Physics: enqueueCreateWheelShape failed, object " << name << ": the values must be finite\n";
        return 0;
    }
    VehicleWheel::Settings settings;
    settings.position = position;
    // A non-positive radius becomes 1, and negative suspension, spring and damper values become 0.
    // No body is needed yet, because the wheel waits in the create queue.
    settings.radius = radius > 0.0f ? radius : 1.0f;
    settings.suspensionTravel = std::max(0.0f, suspensionTravel);
    settings.spring = std::max(0.0f, spring);
    settings.damper = std::max(0.0f, damper);
    settings.mass = mass;
    const int index = m_nextJointOrWheel++;
    m_wheels.emplace(index, std::make_unique<VehicleWheel>(index, object.getNode().getId(), settings));
    m_wheelCreateQueue.push_back(index);
    return index;
}

bool ScenegraphPhysicsContext::setWheelControls(int nodeId, int wheel, float motorTorque, float brakeTorque,
                                                float steerAngle) {
    auto it = m_wheels.find(wheel);
    // The index must belong to this node's wheel.
    if (it == m_wheels.end() || it->second->getNodeId() != nodeId) {
        RawTransformGroup* node = nodeById(nodeId);
        logger() << "Physics: wheel shape not found, object " << (node ? node->getName() : std::string())
                 << " wheelShapeIndex " << wheel << "\n";
        logger() << "Physics: enqueueControlWheelShape failed, wheel shape with index " << wheel << " doesn't exist\n";
        return false;
    }
    if (!std::isfinite(motorTorque) || !std::isfinite(brakeTorque) || !std::isfinite(steerAngle)) {
        logger() << "Physics: setWheelShapeProps ignored, wheel shape " << wheel << ": the values must be finite\n";
        return false;
    }
    m_wheelControls.push_back(WheelControl{wheel, motorTorque, brakeTorque, steerAngle});
    return true;
}

void ScenegraphPhysicsContext::setWheelTireFunction(int nodeId, int wheel, bool lateral, float stiffnessFactor) {
    const VehicleWheel* w = findWheel(nodeId, wheel);
    if (!w || !std::isfinite(stiffnessFactor) || stiffnessFactor < 0.0f) return;
    m_tireFunctions.push_back(TireCommand{wheel, lateral, stiffnessFactor});
}

const VehicleWheel* ScenegraphPhysicsContext::findWheel(int nodeId, int wheel) const {
    auto it = m_wheels.find(wheel);
    return it != m_wheels.end() && it->second->getNodeId() == nodeId ? it->second.get() : nullptr;
}

// ---- character controllers -----------------------------------------------------------------

int ScenegraphPhysicsContext::createController(RawTransformGroup& node, float radius, float height, float stepOffset,
                                               float slopeLimitDegrees, float skinWidth, uint32_t mask,
                                               float seconds) {
    if (!(radius > 0.0f) || !(height > 0.0f) || !std::isfinite(radius) || !std::isfinite(height) ||
        !std::isfinite(stepOffset) || !std::isfinite(slopeLimitDegrees) || !std::isfinite(skinWidth)) {
        logger() << "Physics: createCCT failed, object " << node.getName()
                 << ": radius and height must be positive numbers\n";
        return -1;
    }
    CharacterController::Settings settings;
    settings.radius = radius;
    settings.height = height;
    settings.stepOffset = std::max(0.0f, stepOffset);
    // Kept as a cosine after clamping to 0..90 degrees: 45° gives about 0.707, and 90° gives 0.
    settings.slopeLimit = std::cos(std::max(0.0f, std::min(slopeLimitDegrees, 90.0f)) * kPi / 180.0f);
    // A skin width of 0 or less takes the configured default.
    settings.skinWidth = skinWidth > 0.0f ? skinWidth : m_config.defaultSkinWidth;
    settings.collisionMask = mask;
    settings.seconds = seconds;
    const int id = m_nextController++;
    m_controllers.emplace(id, std::make_unique<CharacterController>(id, node, *this, settings));
    m_controllerCreateQueue.push_back(id);
    return id;
}

void ScenegraphPhysicsContext::moveController(int id, const Vector3& displacement, uint32_t mask) {
    if (!m_controllers.count(id)) return;
    if (!finite(displacement)) {
        logger() << "Physics: moveCCT ignored, controller " << id << ": the values must be finite\n";
        return;
    }
    m_controllerMoves.push_back(ControllerMove{id, displacement, mask});
}

void ScenegraphPhysicsContext::removeController(int id) {
    // Repeated calls queue the id once.
    if (m_controllers.count(id) &&
        std::find(m_controllerReleaseQueue.begin(), m_controllerReleaseQueue.end(), id) == m_controllerReleaseQueue.end())
        m_controllerReleaseQueue.push_back(id);
}

bool ScenegraphPhysicsContext::getControllerFlags(int id, int& flags) const {
    auto it = m_controllers.find(id);
    if (it == m_controllers.end()) return false;
    flags = it->second->getFlags();
    return true;
}

void ScenegraphPhysicsContext::forgetControllerNode(int id) { removeController(id); }

// ---- queries ------------------------------------------------------------------------------------

void ScenegraphPhysicsContext::raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                          std::vector<RayHit>& hits) {
    // Waits so that the query never runs while the worker steps. The result is kept in m_stepOk,
    // so the later fetch still sees it.
    waitForStep();
    m_scene->raycastAll(origin, direction, maxDistance, hits);
}

bool ScenegraphPhysicsContext::raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance,
                                              RayHit& hit) {
    waitForStep();
    return m_scene->raycastClosest(origin, direction, maxDistance, hit);
}

void ScenegraphPhysicsContext::overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds) {
    waitForStep();
    m_scene->overlapSphere(center, radius, nodeIds);
}

void ScenegraphPhysicsContext::overlapBox(const Matrix4& pose, const Vector3& halfExtents, std::vector<int>& nodeIds) {
    waitForStep();
    m_scene->overlapBox(pose, halfExtents, nodeIds);
}

// ---- the remote debugger -------------------------------------------------------------------------

void ScenegraphPhysicsContext::connectRemoteDebugger() {
    // Only the connection is made: this simulation library speaks no
    // remote debugger protocol, so it is closed again at once.
    const std::string& host = m_config.remoteDebuggerHost;
    const int port = m_config.remoteDebuggerPort;
    bool connected = false;
    if (platform::startSockets()) {
        const platform::SocketHandle socket = platform::createTcpSocket();
        if (socket != platform::kInvalidSocket) {
            // Tries to connect with a one-second deadline. The socket is closed whether or not the
            // connection was made.
            connected = platform::connectSocket(socket, host, static_cast<uint16_t>(port),
                                                platform::deadlineAfterMilliseconds(1000)) ==
                        platform::SocketStatus::Ok;
            platform::closeSocket(socket);
        }
    }
    logger() << "  Physics Visual Remote Debugger (VRD): " << (connected ? "connected" : "connection failed") << " ("
             << host << ":" << port << ")\n";
}
