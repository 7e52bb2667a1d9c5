/*
 * Links a joint node's setup to the physics context. The object registers with the context on
 * construction, unregisters on destruction, and only queues creation when it is added to the
 * world. Copies share the context and setup but start with joint id 0 and no queue entry.
 */
#include "physics/PhysicsJointObject.h"

#include "scenegraph/RawTransformGroup.h"

PhysicsJointObject::PhysicsJointObject(RawTransformGroup& node, ScenegraphPhysicsContext* context,
                                       const JointSetup& setup)
    : m_node(node), m_context(context), m_setup(setup) {
    if (m_context) m_context->attach(*this);
}

PhysicsJointObject::~PhysicsJointObject() {
    if (m_context) m_context->detach(*this);
}

PhysicsObject* PhysicsJointObject::createCopy(RawTransformGroup& copyNode) const {
    return new PhysicsJointObject(copyNode, m_context, m_setup);
}

void PhysicsJointObject::addToWorld() {
    if (m_context) m_context->queueCreate(*this);
}
