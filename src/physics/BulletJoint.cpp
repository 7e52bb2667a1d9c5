/*
 * Builds each joint as a Bullet six-axis spring constraint between the main rigid bodies of two
 * scene bodies, or between one body and Bullet's fixed body. create converts the world joint
 * frames into each body's local space, applies every axis limit through setAxis, and then sets up
 * the drives. setAxis and the drive setters keep the description and the Bullet constraint in
 * step, and applyDrives rebuilds all motor and spring state from those stored values. After each
 * world step the scene calls checkBreak, which reads the feedback that Bullet fills, and then
 * project.
 */
#include "physics/BulletJoint.h"

#include "physics/BulletBody.h"
#include "physics/BulletConversions.h"
#include "physics/RigidPose.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btMotionState.h>

#include <algorithm>
#include <cmath>

namespace {

// The middle angle of the x-y-z order must stay within a quarter turn.
constexpr float kMaxSwingY = 1.5f;

// Replaces NaN and infinities so that no non-finite value reaches a Bullet limit or drive.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

BulletJoint::BulletJoint() = default;
BulletJoint::~BulletJoint() = default;

// A missing body stands for the fixed world body. The joint is only refused when neither side can
// move: for example, one unknown body and one dynamic body give a joint to the world.
std::unique_ptr<BulletJoint> BulletJoint::create(JointHandle id, const JointDesc& desc, BulletBody* a, BulletBody* b) {
    const bool aMoves = a && a->isMoving(), bMoves = b && b->isMoving();
    if (!aMoves && !bMoves) return nullptr;
    std::unique_ptr<BulletJoint> joint(new BulletJoint());
    joint->m_id = id;
    joint->m_desc = desc;
    // The joint keeps Bullet's rigid bodies, not the scene bodies. The scene releases joints
    // before the bodies they connect.
    joint->m_bodies[0] = a ? &a->main() : &btTypedConstraint::getFixedBody();
    joint->m_bodies[1] = b ? &b->main() : &btTypedConstraint::getFixedBody();
    btTransform frames[2];
    for (int i = 0; i < 2; ++i) {
        // A frame with non-finite entries falls back to a default matrix rather than poisoning the
        // constraint.
        const Matrix4 frame = rigidpose::isFinite(desc.frame[i]) ? rigidpose::rigidPart(desc.frame[i]) : Matrix4();
        // Bullet wants each frame relative to its own body, so the world frame is multiplied by
        // the inverse of that body's current world transform.
        frames[i] = joint->m_bodies[i]->getWorldTransform().inverse() * toBullet(frame);
    }
    // XYZ rotation order, which matches the Euler decomposition in setDriveOrientation and the
    // clamp on the middle axis in setAxis.
    joint->m_constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*joint->m_bodies[0], *joint->m_bodies[1],
                                                                           frames[0], frames[1], RO_XYZ);
    // The feedback is owned here, because the constraint only keeps a pointer to it; Bullet writes
    // the applied force and torque into it each step.
    joint->m_feedback = std::make_unique<btJointFeedback>();
    joint->m_constraint->setJointFeedback(joint->m_feedback.get());
    for (int axis = 0; axis < 3; ++axis) {
        joint->setAxis(true, axis, desc.rotation[axis]);
        joint->setAxis(false, axis, desc.translation[axis]);
    }
    // The drive targets start at zero angles and zero velocity until a setter changes them.
    joint->applyDrives();
    return joint;
}

// Stores the new limit in the description first, because project reads which axes are locked from
// there.
void BulletJoint::setAxis(bool rotation, int axis, const JointAxis& limit) {
    if (axis < 0 || axis > 2) return;
    (rotation ? m_desc.rotation : m_desc.translation)[axis] = limit;
    float lo = 0.0f, hi = 0.0f;
    switch (limit.motion) {
        case JointAxis::Motion::Locked: break;
        case JointAxis::Motion::Limited:
            // Swapped bounds are put back in order: a minimum of 2 and a maximum of -0.5 give lo
            // -0.5 and hi 2. Non-finite bounds become 0.
            lo = finiteOr(std::min(limit.min, limit.max), 0.0f);
            hi = finiteOr(std::max(limit.min, limit.max), 0.0f);
            // For example, a rotation limit of -0.5 to 2 on axis 1 becomes -0.5 to 1.5, just under
            // a quarter turn. This keeps the XYZ decomposition away from its singular point.
            if (rotation && axis == 1) {
                lo = std::max(lo, -kMaxSwingY);
                hi = std::min(hi, kMaxSwingY);
            }
            break;
        case JointAxis::Motion::Free:
            // A lower limit above the upper one frees the axis.
            lo = 1.0f;
            hi = -1.0f;
            break;
    }
    // Bullet numbers translation axes 0 to 2 and rotation axes 3 to 5. A locked axis keeps lo = hi
    // = 0.
    m_constraint->setLimit(rotation ? 3 + axis : axis, lo, hi);
}

// Body 0 or 1 only; non-finite frames are ignored. The other side's frame offset is passed back
// unchanged.
void BulletJoint::setFrame(int body, const Matrix4& worldFrame) {
    if (body < 0 || body > 1 || !rigidpose::isFinite(worldFrame)) return;
    const btTransform local = m_bodies[body]->getWorldTransform().inverse() * toBullet(rigidpose::rigidPart(worldFrame));
    if (body == 0) m_constraint->setFrames(local, m_constraint->getFrameOffsetB());
    else m_constraint->setFrames(m_constraint->getFrameOffsetA(), local);
}

void BulletJoint::setDriveOrientation(const Matrix4& orientation) {
    btVector3 angles;
    // The drive orientation is split into X, Y and Z angles, which become the spring equilibrium
    // points of the three rotational axes.
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(toBullet(orientation).getBasis(), angles);
    m_driveAngles = fromBullet(angles);
    applyDrives();
}

void BulletJoint::setDriveVelocity(const Vector3& velocity) {
    m_driveVelocity = velocity;
    applyDrives();
}

// Only the rotational axes (Bullet indices 3 to 5) are driven. Each axis gets either a spring or a
// motor, never both, and the unused mode is switched off first.
void BulletJoint::applyDrives() {
    // A force limit of zero or less, or a non-finite one, counts as effectively unlimited.
    const float forceLimit = m_desc.driveForceLimit > 0.0f && std::isfinite(m_desc.driveForceLimit)
                                 ? m_desc.driveForceLimit
                                 : 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
        const int index = 3 + axis;
        const bool on = m_desc.drive[axis];
        if (m_desc.positionDrive) {
            m_constraint->enableMotor(index, false);
            m_constraint->enableSpring(index, on);
            if (!on) continue;
            // Negative or non-finite stiffness and damping clamp to 0, which leaves a spring that
            // pulls with no force.
            m_constraint->setStiffness(index, std::max(0.0f, finiteOr(m_desc.driveSpring, 0.0f)));
            m_constraint->setDamping(index, std::max(0.0f, finiteOr(m_desc.driveDamping, 0.0f)));
            m_constraint->setEquilibriumPoint(index, finiteOr(m_driveAngles[axis], 0.0f));
        } else {
            m_constraint->enableSpring(index, false);
            m_constraint->enableMotor(index, on);
            if (!on) continue;
            // Bullet's motors turn the first body against the second: the
            // velocity asked for is the second body's.
            m_constraint->setTargetVelocity(index, -finiteOr(m_driveVelocity[axis], 0.0f));
            m_constraint->setMaxMotorForce(index, forceLimit);
        }
    }
    // A change to the drives does nothing to a sleeping body, so every non-static body is woken.
    for (btRigidBody* body : m_bodies)
        if (!body->isStaticObject()) body->activate(true);
}

void BulletJoint::project() {
    if (!m_desc.projection || m_broken) return;
    // The joint is only projected when all three translation axes, or all three rotation axes, are
    // locked. A partly free joint has no single pose to snap to.
    auto locked = [](const JointAxis* axes) {
        return axes[0].motion == JointAxis::Motion::Locked && axes[1].motion == JointAxis::Motion::Locked &&
               axes[2].motion == JointAxis::Motion::Locked;
    };
    const bool holdPlace = locked(m_desc.translation), holdTurn = locked(m_desc.rotation);
    if (!holdPlace && !holdTurn) return;
    // The second body follows the first, unless it cannot move.
    const int moved = m_bodies[1]->isStaticOrKinematicObject() ? 0 : 1;
    if (m_bodies[moved]->isStaticOrKinematicObject()) return;
    // The calculated transforms are the joint frame in world space as seen from each body. When
    // the joint is held, the two should match.
    m_constraint->calculateTransforms();
    const btTransform& frameA = m_constraint->getCalculatedTransformA();
    const btTransform& frameB = m_constraint->getCalculatedTransformB();
    const btTransform& target = moved == 1 ? frameA : frameB;
    btTransform frame = moved == 1 ? frameB : frameA;
    bool changed = false;
    if (holdTurn) {
        // Shortest-path angle between the two frames' orientations, compared in radians with the
        // projection angle.
        const btQuaternion difference = target.getRotation() * frame.getRotation().inverse();
        const btScalar angle = difference.getAngleShortestPath();
        if (std::isfinite(angle) && angle > m_desc.projectionAngle) {
            // Only the basis changes here, so the position check below still measures the frame's
            // original origin.
            frame.setBasis(target.getBasis());
            changed = true;
        }
    }
    if (holdPlace && (target.getOrigin() - frame.getOrigin()).length() > m_desc.projectionDistance) {
        frame.setOrigin(target.getOrigin());
        changed = true;
    }
    if (!changed) return;
    const btTransform& offset = moved == 1 ? m_constraint->getFrameOffsetB() : m_constraint->getFrameOffsetA();
    // The frame equals the body transform times the body's frame offset, so the corrected body
    // pose is the frame times the offset's inverse.
    const btTransform pose = frame * offset.inverse();
    btRigidBody& body = *m_bodies[moved];
    body.setCenterOfMassTransform(pose);
    // The interpolation transform and the motion state are set as well, so anything reading the
    // body's pose sees the corrected one and not the old one.
    body.setInterpolationWorldTransform(pose);
    if (body.getMotionState()) body.getMotionState()->setWorldTransform(pose);
}

bool BulletJoint::checkBreak(float& force) {
    if (m_broken || !m_desc.breakable) return false;
    // The load is read as the force and torque applied to body A in the last step.
    const float f = m_feedback->m_appliedForceBodyA.length();
    const float t = m_feedback->m_appliedTorqueBodyA.length();
    // A non-finite threshold becomes the largest float, so in practice only the other quantity can
    // break the joint.
    const float maxForce = std::isfinite(m_desc.breakForce) ? m_desc.breakForce : 3.4028235e38f;
    const float maxTorque = std::isfinite(m_desc.breakTorque) ? m_desc.breakTorque : 3.4028235e38f;
    if (f <= maxForce && t <= maxTorque) return false;
    m_broken = true;
    // The constraint stays in the world, but disabled. The joint keeps its handle and still counts
    // in the stats as broken.
    m_constraint->setEnabled(false);
    // Bodies resting on the joint are woken so they react to losing it.
    for (btRigidBody* body : m_bodies)
        if (!body->isStaticObject()) body->activate(true);
    force = f;
    return true;
}
