#pragma once
#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/PhysicsObject.h"

// A joint node of a scene file: it joins its parent's body and the body
// of its first child with a body (a missing one is the world), its own
// world transform giving the joint frame of both.
class PhysicsJointObject : public PhysicsObject {
public:
    PhysicsJointObject(RawTransformGroup& node, ScenegraphPhysicsContext* context, const JointSetup& setup);
    ~PhysicsJointObject() override;

    PhysicsObject* createCopy(RawTransformGroup& copyNode) const override;
    void addToWorld() override;

    RawTransformGroup& getNode() const { return m_node; }
    const JointSetup& getSetup() const { return m_setup; }
    int getJointId() const { return m_jointId; }
    void setJointId(int id) { m_jointId = id; }
    bool isQueued() const { return m_queued; }
    void setQueued(bool queued) { m_queued = queued; }
    void forgetContext() { m_context = nullptr; }

private:
    RawTransformGroup& m_node;
    ScenegraphPhysicsContext* m_context;
    JointSetup m_setup;
    int m_jointId = 0;
    bool m_queued = false;
};
