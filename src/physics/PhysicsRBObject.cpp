/*
 * Connects a rigid-body attachment to its node and context. The constructor sets the flags,
 * listens to the node's transform changes and registers with the context. The destructor undoes
 * both through the stored node reference, so the node must still exist when the object is
 * destroyed. Flag tests decide the body's kind and whether it makes a body of its own.
 */
#include "physics/PhysicsRBObject.h"

#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/RawTransformGroup.h"

using namespace physicsflags;

PhysicsRBObject::PhysicsRBObject(RawTransformGroup& node, ScenegraphPhysicsContext* context, uint32_t flags,
                                 const Settings& settings)
    : m_node(node), m_context(context), m_settings(settings) {
    setFlags(flags);
    node.addTransformListener(this);
    if (m_context) m_context->attach(*this);
}

PhysicsRBObject::~PhysicsRBObject() {
    m_node.removeTransformListener(this);
    if (m_context) m_context->detach(*this);
}

PhysicsObject* PhysicsRBObject::createCopy(RawTransformGroup& copyNode) const {
    // The copy drops kIndependentChildren and starts with no body id and no queue entry. The
    // explicit centre of mass, the height field and the requested mass are carried over.
    auto* copy = new PhysicsRBObject(copyNode, m_context, getFlags() & ~kIndependentChildren, m_settings);
    copy->m_centerOfMass = m_centerOfMass;
    copy->m_heightField = m_heightField;
    copy->requestedMass = requestedMass;
    return copy;
}

void PhysicsRBObject::addToWorld() {
    if (m_context) m_context->queueCreate(*this);
}

bool PhysicsRBObject::isDynamicRigidBody() const {
    return (getFlags() & kRigidBody) && (getFlags() & kDynamic);
}

void PhysicsRBObject::actionPerformed(Entity*, ActionEvent event, int argument1, int) {
    if (event != kTransformChangedEvent || !m_context) return;
    // Pose write-backs carrying kSimulationMarker are ignored, so only poses set from elsewhere
    // are noted as teleports.
    if (static_cast<uint32_t>(argument1) == ScenegraphPhysicsContext::kSimulationMarker) return;
    m_context->noteTeleport(*this);
}

BodyKind PhysicsRBObject::getKind() const {
    // Static is tested before dynamic. An object with neither bit reports Kinematic, even when it
    // has no kind bit at all.
    if (getFlags() & kStatic) return BodyKind::Static;
    if (getFlags() & kDynamic) return BodyKind::Dynamic;
    return BodyKind::Kinematic;
}

bool PhysicsRBObject::isMovingBody() const { return makesBody() && (getFlags() & (kDynamic | kKinematic)); }

bool PhysicsRBObject::makesBody() const {
    const uint32_t f = getFlags();
    // kRigidBody | kDynamic makes a body. Adding kCompoundChild does not, and neither does having
    // no kind bit.
    return (f & kRigidBody) && (f & kKindMask) && !(f & kCompoundChild);
}

void PhysicsRBObject::setExplicitCenterOfMass(const Vector3& center) {
    m_centerOfMass = center;
    setFlags(getFlags() | kExplicitCenterOfMass);
}

// Null for joint objects and any other attachment type.
PhysicsRBObject* asRigidBodyObject(PhysicsObject* object) { return dynamic_cast<PhysicsRBObject*>(object); }
