#pragma once
// One joint of the Bullet scene: a six-degree-of-freedom constraint set
// up as the description's locked, limited and free axes, with drives and
// breaking thresholds.

#include "physics/PhysicsTypes.h"

#include <memory>

class BulletBody;
class btGeneric6DofSpring2Constraint;
class btRigidBody;
struct btJointFeedback;

class BulletJoint {
public:
    // Null when neither body can move.
    static std::unique_ptr<BulletJoint> create(JointHandle id, const JointDesc& desc, BulletBody* a, BulletBody* b);
    ~BulletJoint();

    JointHandle getId() const { return m_id; }
    btGeneric6DofSpring2Constraint& constraint() const { return *m_constraint; }
    bool collides() const { return m_desc.collision; }
    bool connects(BodyId body) const { return m_desc.body[0] == body || m_desc.body[1] == body; }

    void setAxis(bool rotation, int axis, const JointAxis& limit);
    void setFrame(int body, const Matrix4& worldFrame);
    void setDriveOrientation(const Matrix4& orientation);
    void setDriveVelocity(const Vector3& velocity);

    bool isBroken() const { return m_broken; }
    // After a step, with projection on: a joint whose locked translation
    // drifted further than the projection distance, or whose locked
    // rotation further than the projection angle, has its moving body put
    // back where the joint holds it.
    void project();
    // After a step: breaks the joint (it stops acting) when the force or
    // torque it carried passed its thresholds; returns the force then.
    bool checkBreak(float& force);

private:
    BulletJoint();
    void applyDrives();

    JointHandle m_id = 0;
    JointDesc m_desc;
    btRigidBody* m_bodies[2] = {nullptr, nullptr};
    std::unique_ptr<btGeneric6DofSpring2Constraint> m_constraint;
    std::unique_ptr<btJointFeedback> m_feedback;
    Vector3 m_driveAngles;
    Vector3 m_driveVelocity;
    bool m_broken = false;
};
