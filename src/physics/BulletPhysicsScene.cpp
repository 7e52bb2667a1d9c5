/*
 * Implements the physics scene on Bullet's discrete dynamics world, which it owns together with
 * its collision configuration, dispatcher, broadphase, mask-based pair filter and a solver that
 * sets per-group iterations and exact restitution. Bodies and joints live in maps keyed by id, and
 * lists alongside them hold the ones that need work in each step: moving bodies, bodies with
 * queued forces, kinematic goals and joints. step turns accumulated time into fixed substeps; each
 * substep advances kinematic goals, forces, triggers, listeners and frictions, steps the world,
 * then checks joint breaking and projection and scans contacts. Counters of reporting bodies and
 * two-friction bodies let step skip contact tracking and the friction choice when nothing needs
 * them. Queries go to a BulletQueries object built over the same world.
 */
#include "physics/BulletPhysicsScene.h"

#include "base/util/Log.h"
#include "physics/BulletBody.h"
#include "physics/BulletConversions.h"
#include "physics/BulletCookedGeometry.h"
#include "physics/BulletJoint.h"
#include "physics/BulletQueries.h"
#include "physics/RigidPose.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Objects flagged for no contact response are triggers: they overlap and report, but never push.
bool isTrigger(const btCollisionObject* object) {
    return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// Two shapes collide exactly when their collision masks (kept as the
// proxies' filter groups) share a bit. Bodies that cannot move never meet
// each other, except through a trigger.
class MaskFilter : public btOverlapFilterCallback {
public:
    // The filter groups hold collision masks: masks 0b0101 and 0b0100 share a bit and make a pair,
    // while 0b01 and 0b10 do not.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterGroup) == 0) return false;
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        // A static or kinematic trigger still pairs with other non-moving bodies, so it can report
        // kinematic bodies entering it.
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() && !isTrigger(a) && !isTrigger(b))
            return false;
        return true;
    }
};

// Every group of bodies solved together gets the most iterations any of
// its bodies asks for; bouncing contacts bounce with their restitution.
class EngineSolver : public btSequentialImpulseConstraintSolver {
public:
    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
        // Bullet lets a contact close its remaining gap within the bounce
        // and corrects shallow penetration by adding velocity: both change
        // the speed a restitution gives. A bouncing contact gets exactly
        // its restitution; the gap stays, penetration is pushed out apart.
        for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i) {
            btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
            const auto* point = static_cast<const btManifoldPoint*>(c.m_originalContactPoint);
            if (!point || point->m_combinedRestitution <= 0.0f) continue;
            const btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            const btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            // The approach speed along the normal is worked out from the solver bodies'
            // velocities, including the impulse of external forces, for use in the restitution
            // curve.
            const btScalar approach = c.m_contactNormal1.dot(a.m_linearVelocity + a.m_externalForceImpulse) +
                                      c.m_relpos1CrossNormal.dot(a.m_angularVelocity) +
                                      c.m_contactNormal2.dot(b.m_linearVelocity + b.m_externalForceImpulse) +
                                      c.m_relpos2CrossNormal.dot(b.m_angularVelocity);
            // A restitution curve of zero or less means the approach is below the bounce
            // threshold. The contact is then not bouncing and keeps Bullet's usual correction.
            if (restitutionCurve(approach, point->m_combinedRestitution, info.m_restitutionVelocityThreshold) <= 0.0f)
                continue;
            // A positive value means the points are still apart by more than the slop. For
            // example, a distance of 0.01 with zero slop at a time step of 1/60 adds 0.6 times the
            // inverse Jacobian diagonal, which cancels the speed Bullet added to close that gap.
            const btScalar penetration = point->getDistance() + info.m_linearSlop;
            if (penetration > 0.0f) {
                c.m_rhs += penetration / info.m_timeStep * c.m_jacDiagABInv;
            } else if (info.m_splitImpulse && penetration > info.m_splitImpulsePenetrationThreshold) {
                c.m_rhs += penetration * info.m_erp / info.m_timeStep * c.m_jacDiagABInv;
                c.m_rhsPenetration = -penetration * info.m_erp2 / info.m_timeStep * c.m_jacDiagABInv;
            }
        }
    }

    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* drawer, btDispatcher* dispatcher) override {
        // The user index 2 of each body holds the solver iterations it asks for. The count starts
        // at 1, so a group of bodies asking for 0 still gets one iteration. For example, bodies
        // asking for 4 and 12 give the whole group 12 iterations.
        int iterations = 1;
        for (int i = 0; i < numBodies; ++i) iterations = std::max(iterations, bodies[i]->getUserIndex2());
        // When the count equals the global setting, the info is passed through without a copy.
        if (iterations == info.m_numIterations)
            return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds,
                                                                   constraints, numConstraints, info, drawer,
                                                                   dispatcher);
        btContactSolverInfo local(info);
        local.m_numIterations = iterations;
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                               numConstraints, local, drawer, dispatcher);
    }
};

// The user pointer of each collision object is its BulletBody. shapeOf maps the object and the
// child index to a shape. The result is null when the object has no body or the index matches no
// shape.
const PhysicsMaterial* materialOf(const btCollisionObject* object, int index) {
    const auto* body = static_cast<const BulletBody*>(object->getUserPointer());
    const BulletBody::Shape* shape = body ? body->shapeOf(object, index) : nullptr;
    return shape ? &shape->material : nullptr;
}

// Materials combine as the average of the two.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return 0.5f * (a->getFriction() + b->getFriction());
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return 0.5f * (a->getRestitution() + b->getRestitution());
}

// Compound children each bring their own material.
bool childMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int indexA,
                    const btCollisionObjectWrapper* b, int, int indexB) {
    const PhysicsMaterial* ma = materialOf(a->getCollisionObject(), indexA);
    const PhysicsMaterial* mb = materialOf(b->getCollisionObject(), indexB);
    const float fa = ma ? ma->staticFriction : a->getCollisionObject()->getFriction();
    const float fb = mb ? mb->staticFriction : b->getCollisionObject()->getFriction();
    const float ra = ma ? ma->restitution : a->getCollisionObject()->getRestitution();
    const float rb = mb ? mb->restitution : b->getCollisionObject()->getRestitution();
    point.m_combinedFriction = 0.5f * (fa + fb);
    point.m_combinedRestitution = 0.5f * (ra + rb);
    return true;
}

template <typename T>
void eraseValue(std::vector<T*>& list, T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::unique_ptr<IPhysicsScene> createPhysicsScene(const IPhysicsScene::Settings& settings) {
    return std::make_unique<BulletPhysicsScene>(settings);
}

// The test !(timeStep > 0) also catches NaN, so a zero, negative or NaN step becomes 1/60.
// maxSteps is at least 1, so a step call can always make progress.
BulletPhysicsScene::BulletPhysicsScene(const Settings& settings) : m_settings(settings) {
    if (!(m_settings.timeStep > 0.0f) || !std::isfinite(m_settings.timeStep)) m_settings.timeStep = 1.0f / 60.0f;
    m_settings.maxSteps = std::max(1, m_settings.maxSteps);
    m_configuration = std::make_unique<btDefaultCollisionConfiguration>();
    m_dispatcher = std::make_unique<btCollisionDispatcher>(m_configuration.get());
    m_broadphase = std::make_unique<btDbvtBroadphase>();
    m_filter = std::make_unique<MaskFilter>();
    // The filter is put on the pair cache before the world is built over the broadphase, so no
    // pair is ever made without it.
    m_broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_filter.get());
    m_solver = std::make_unique<EngineSolver>();
    m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                                        m_configuration.get());
    m_world->setGravity(toBullet(m_settings.gravity));
    // Bounding boxes of bodies that do not move are updated when they are
    // moved, not every step.
    m_world->setForceUpdateAllAabbs(false);
    m_queries = std::make_unique<BulletQueries>(*m_world);
    // These are global Bullet callbacks, shared by every world in the process.
    gContactAddedCallback = childMaterials;
    gCalculateCombinedFrictionCallback = averageFriction;
    gCalculateCombinedRestitutionCallback = averageRestitution;
    const float huge = 3.0e38f;
    // Bounds count as finite when any component lies inside plus or minus 3e38. With all six
    // components at the extreme values, stopBodiesOutsideBounds is skipped.
    m_finiteBounds = m_settings.boundsMin.x > -huge || m_settings.boundsMin.y > -huge || m_settings.boundsMin.z > -huge ||
                     m_settings.boundsMax.x < huge || m_settings.boundsMax.y < huge || m_settings.boundsMax.z < huge;
}

BulletPhysicsScene::~BulletPhysicsScene() {
    // Joints first: they point at bodies.
    for (auto& entry : m_joints) m_world->removeConstraint(&entry.second->constraint());
    m_joints.clear();
    // Each body takes itself out of the world before its map entry destroys it.
    for (auto& entry : m_bodies) entry.second->removeFrom(*m_world);
    m_bodies.clear();
}

// ---- geometry ------------------------------------------------------------------

std::shared_ptr<ICookedGeometry> BulletPhysicsScene::cookConvexMesh(const std::vector<Vector3>& points,
                                                                    float skinWidth) {
    return BulletCookedGeometry::cookConvex(points, skinWidth);
}

std::shared_ptr<ICookedGeometry> BulletPhysicsScene::cookTriangleMesh(const std::vector<Vector3>& points,
                                                                      const std::vector<uint32_t>& indices) {
    return BulletCookedGeometry::cookMesh(points, indices);
}

std::shared_ptr<ICookedGeometry> BulletPhysicsScene::cookHeightField(const HeightFieldDesc& desc) {
    return BulletCookedGeometry::cookHeightField(desc);
}

// ---- bodies --------------------------------------------------------------------

BulletBody* BulletPhysicsScene::find(BodyId body) const {
    auto it = m_bodies.find(body);
    return it == m_bodies.end() ? nullptr : it->second.get();
}

// A null result means a query ignores no body.
const btRigidBody* BulletPhysicsScene::mainOf(BodyId body) const {
    const BulletBody* b = find(body);
    return b ? &b->main() : nullptr;
}

void BulletPhysicsScene::countReporting(const BulletBody& body, int sign) {
    int reporting = body.getContactThreshold() >= 0.0f ? 1 : 0;
    for (const BulletBody::Shape& shape : body.getShapes()) reporting += shape.trigger ? 1 : 0;
    m_reporting += sign * reporting;
    m_twoFrictions += sign * (body.hasTwoFrictions() ? 1 : 0);
}

BodyId BulletPhysicsScene::createBody(const BodyDesc& desc) {
    // The id is only used up when creation succeeds, so a failed create leaves m_nextBody
    // unchanged.
    const BodyId id = m_nextBody;
    std::unique_ptr<BulletBody> body = BulletBody::create(id, desc);
    if (!body) return kNoBody;
    ++m_nextBody;
    body->addTo(*m_world);
    // Only bodies that move join m_moving, which is the list step walks to track activity, sync
    // triggers and check bounds.
    if (body->isMoving()) m_moving.push_back(body.get());
    countReporting(*body, 1);
    m_bodies.emplace(id, std::move(body));
    return id;
}

void BulletPhysicsScene::releaseBody(BodyId id) {
    BulletBody* body = find(id);
    if (!body) return;
    // Joints holding the body go with it.
    for (size_t i = 0; i < m_jointList.size();) {
        if (m_jointList[i]->connects(id)) releaseJoint(m_jointList[i]->getId());
        else ++i;
    }
    body->removeFrom(*m_world);
    m_tracker.forget(id);
    countReporting(*body, -1);
    // The body is removed from every per-step list before the map entry destroys it, so step never
    // reaches a freed pointer.
    eraseValue(m_moving, body);
    eraseValue(m_forced, body);
    eraseValue(m_kinematicGoals, body);
    m_outsideBounds.erase(id);
    m_bodies.erase(id);
}

void BulletPhysicsScene::setBodyKind(BodyId id, BodyKind kind) {
    BulletBody* body = find(id);
    if (!body) return;
    body->setKind(kind, *m_world);
    // A goal set while the body was kinematic would move it in the next step, so it is dropped.
    if (kind != BodyKind::Kinematic) eraseValue(m_kinematicGoals, body);
}

Matrix4 BulletPhysicsScene::getPose(BodyId id) const {
    const BulletBody* body = find(id);
    // Unknown ids give a default matrix.
    return body ? body->getNodePose() : Matrix4();
}

void BulletPhysicsScene::updateAabbs(BulletBody& body) {
    for (const auto& object : body.getObjects()) m_world->updateSingleAabb(object.get());
    for (const auto& object : body.getTriggerObjects()) m_world->updateSingleAabb(object.get());
}

void BulletPhysicsScene::setPose(BodyId id, const Matrix4& pose) {
    BulletBody* body = find(id);
    if (!body || !rigidpose::isFinite(pose)) return;
    // A direct pose replaces any pending kinematic goal, so the next step does not pull the body
    // back towards that goal.
    body->setNodePose(rigidpose::rigidPart(pose), true);
    if (body->hasKinematicGoal()) {
        body->finishKinematicGoal();
        eraseValue(m_kinematicGoals, body);
    }
    // Bounding boxes are refreshed by hand, because automatic updates are off for bodies that do
    // not move.
    updateAabbs(*body);
    if (body->isMoving()) body->main().activate(true);
}

// The goal is reached over the next step call, as a fraction of the way per substep. It is ignored
// for bodies that are not kinematic and for non-finite poses.
void BulletPhysicsScene::setKinematicTarget(BodyId id, const Matrix4& pose) {
    BulletBody* body = find(id);
    if (!body || body->getKind() != BodyKind::Kinematic || !rigidpose::isFinite(pose)) return;
    body->setKinematicGoal(rigidpose::rigidPart(pose));
    if (std::find(m_kinematicGoals.begin(), m_kinematicGoals.end(), body) == m_kinematicGoals.end())
        m_kinematicGoals.push_back(body);
}

Vector3 BulletPhysicsScene::getLinearVelocity(BodyId id) const {
    const BulletBody* body = find(id);
    // Static and unknown bodies report zero velocity.
    return body && body->isMoving() ? fromBullet(body->main().getLinearVelocity()) : Vector3();
}

Vector3 BulletPhysicsScene::getAngularVelocity(BodyId id) const {
    const BulletBody* body = find(id);
    return body && body->isMoving() ? fromBullet(body->main().getAngularVelocity()) : Vector3();
}

void BulletPhysicsScene::setLinearVelocity(BodyId id, const Vector3& v) {
    BulletBody* body = find(id);
    // Only dynamic bodies take velocities. Non-finite vectors are rejected, and the body is woken
    // so a sleeping body moves.
    if (!body || body->getKind() != BodyKind::Dynamic || !finite(v)) return;
    body->main().setLinearVelocity(toBullet(v));
    body->main().activate(true);
}

void BulletPhysicsScene::setAngularVelocity(BodyId id, const Vector3& v) {
    BulletBody* body = find(id);
    if (!body || body->getKind() != BodyKind::Dynamic || !finite(v)) return;
    body->main().setAngularVelocity(toBullet(v));
    body->main().activate(true);
}

void BulletPhysicsScene::addForce(BodyId id, const Vector3& force, const Vector3& point, bool impulse) {
    BulletBody* body = find(id);
    if (!body || body->getKind() != BodyKind::Dynamic || !finite(force) || !finite(point)) return;
    // A body is added to m_forced only when its first force is queued, so it appears there once.
    // The forces are applied during the next step.
    if (!body->hasPendingForces()) m_forced.push_back(body);
    body->addForce(force, point, impulse);
}

bool BulletPhysicsScene::isSleeping(BodyId id) const {
    const BulletBody* body = find(id);
    // False for unknown, static and kinematic bodies.
    return body && body->isMoving() && !body->main().isActive();
}

void BulletPhysicsScene::wake(BodyId id) {
    BulletBody* body = find(id);
    if (body && body->isMoving()) body->main().activate(true);
}

void BulletPhysicsScene::setCollisionMask(BodyId id, uint32_t mask) {
    BulletBody* body = find(id);
    if (!body) return;
    // Changes the mask and keeps the current enabled state.
    body->setCollision(mask, body->isCollisionEnabled(), *m_world);
}

void BulletPhysicsScene::setCollisionEnabled(BodyId id, bool enabled) {
    BulletBody* body = find(id);
    if (body) body->setCollision(body->getCollisionMask(), enabled, *m_world);
}

void BulletPhysicsScene::setMaterial(BodyId id, const PhysicsMaterial& material) {
    BulletBody* body = find(id);
    if (!body) return;
    // The material can change trigger or two-friction state, so the counters are removed and added
    // again around the change.
    countReporting(*body, -1);
    body->setMaterial(material);
    countReporting(*body, 1);
}

void BulletPhysicsScene::setDensity(BodyId id, float density) {
    if (BulletBody* body = find(id)) body->setDensity(density, *m_world);
}

float BulletPhysicsScene::getMass(BodyId id) const {
    const BulletBody* body = find(id);
    return body ? body->getMass() : 0.0f;
}

Vector3 BulletPhysicsScene::getCenterOfMass(BodyId id) const {
    const BulletBody* body = find(id);
    return body ? body->getCenterOfMass() : Vector3();
}

void BulletPhysicsScene::setCenterOfMass(BodyId id, const Vector3& center) {
    BulletBody* body = find(id);
    if (body && finite(center)) body->setCenterOfMass(center, *m_world);
}

void BulletPhysicsScene::setSolverIterations(BodyId id, int iterations) {
    if (BulletBody* body = find(id)) body->setSolverIterations(iterations);
}

void BulletPhysicsScene::setContactReport(BodyId id, float threshold) {
    BulletBody* body = find(id);
    if (!body) return;
    countReporting(*body, -1);
    // A non-finite threshold becomes -1, which countReporting reads as not reporting.
    body->setContactThreshold(std::isfinite(threshold) ? threshold : -1.0f);
    countReporting(*body, 1);
}

Vector3 BulletPhysicsScene::getVelocityAtPoint(BodyId id, const Vector3& point) const {
    const BulletBody* body = find(id);
    if (!body || !body->isMoving()) return Vector3();
    const btRigidBody& b = body->main();
    // Bullet wants the point relative to the centre of mass, not to the origin of the world.
    return fromBullet(b.getVelocityInLocalPoint(toBullet(point) - b.getCenterOfMassPosition()));
}

float BulletPhysicsScene::getImpulseDenominator(BodyId id, const Vector3& point, const Vector3& direction) const {
    const BulletBody* body = find(id);
    // Zero for bodies that are not dynamic.
    if (!body || body->getKind() != BodyKind::Dynamic) return 0.0f;
    return body->main().computeImpulseDenominator(toBullet(point), toBullet(direction));
}

void BulletPhysicsScene::applyImpulse(BodyId id, const Vector3& impulse, const Vector3& point) {
    BulletBody* body = find(id);
    // Unlike addForce, the impulse changes the velocity at once and is not queued.
    if (!body || body->getKind() != BodyKind::Dynamic || !finite(impulse)) return;
    btRigidBody& b = body->main();
    b.applyImpulse(toBullet(impulse), toBullet(point) - b.getCenterOfMassPosition());
}

BodyKind BulletPhysicsScene::getBodyKind(BodyId id) const {
    const BulletBody* body = find(id);
    // Unknown ids read as static.
    return body ? body->getKind() : BodyKind::Static;
}

uint32_t BulletPhysicsScene::getCollisionMask(BodyId id) const {
    const BulletBody* body = find(id);
    return body ? body->getCollisionMask() : 0;
}

// ---- joints ------------------------------------------------------------------------

BulletJoint* BulletPhysicsScene::findJoint(JointHandle joint) const {
    auto it = m_joints.find(joint);
    return it == m_joints.end() ? nullptr : it->second.get();
}

JointHandle BulletPhysicsScene::createJoint(const JointDesc& desc) {
    // The handle m_nextJoint is passed before it is known that the joint will be made. It is only
    // used up on success, and 0 means no joint.
    std::unique_ptr<BulletJoint> joint = BulletJoint::create(m_nextJoint, desc, find(desc.body[0]), find(desc.body[1]));
    if (!joint) return 0;
    const JointHandle id = m_nextJoint++;
    // The second argument turns off collision between the two linked bodies when the joint does
    // not collide.
    m_world->addConstraint(&joint->constraint(), !joint->collides());
    m_jointList.push_back(joint.get());
    m_joints.emplace(id, std::move(joint));
    return id;
}

void BulletPhysicsScene::releaseJoint(JointHandle id) {
    BulletJoint* joint = findJoint(id);
    if (!joint) return;
    // The constraint leaves the world before the map entry destroys it.
    m_world->removeConstraint(&joint->constraint());
    eraseValue(m_jointList, joint);
    m_joints.erase(id);
}

void BulletPhysicsScene::setJointAxis(JointHandle id, bool rotation, int axis, const JointAxis& limit) {
    if (BulletJoint* joint = findJoint(id)) joint->setAxis(rotation, axis, limit);
}

void BulletPhysicsScene::setJointFrame(JointHandle id, int body, const Matrix4& frame) {
    if (BulletJoint* joint = findJoint(id)) joint->setFrame(body, frame);
}

void BulletPhysicsScene::setJointDriveOrientation(JointHandle id, const Matrix4& orientation) {
    if (BulletJoint* joint = findJoint(id)) joint->setDriveOrientation(orientation);
}

void BulletPhysicsScene::setJointDriveVelocity(JointHandle id, const Vector3& velocity) {
    if (BulletJoint* joint = findJoint(id)) joint->setDriveVelocity(velocity);
}

bool BulletPhysicsScene::isJointBroken(JointHandle id) const {
    const BulletJoint* joint = findJoint(id);
    return joint && joint->isBroken();
}

// ---- stepping ----------------------------------------------------------------------

void BulletPhysicsScene::addStepListener(IPhysicsStepListener* listener) {
    // Adding the same listener twice has no effect.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void BulletPhysicsScene::removeStepListener(IPhysicsStepListener* listener) { eraseValue(m_listeners, listener); }

int BulletPhysicsScene::step(float seconds) {
    // Event lists are cleared on every call, even one that takes no step, so after each call they
    // describe only that call.
    m_triggerEvents.clear();
    m_contactEvents.clear();
    m_jointBreakEvents.clear();
    m_moved.clear();
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return 0;
    const double h = m_settings.timeStep;
    m_accumulator += seconds;
    // A call of exactly a step's time takes its step, whatever the last
    // bits of the sum say.
    const double due = std::floor(m_accumulator / h + 1e-6);
    int steps = 0;
    if (due >= m_settings.maxSteps) {
        // Time beyond the last step a call may take is dropped.
        steps = m_settings.maxSteps;
        // With maxSteps 4, h = 1/60 and 0.1 s due, 6 steps are due: 4 are taken and the time of
        // all 6 is removed, which leaves 0. The max with zero guards against the epsilon leaving a
        // tiny negative remainder.
        m_accumulator = std::max(0.0, m_accumulator - due * h);
    } else {
        steps = static_cast<int>(due);
        m_accumulator = std::max(0.0, m_accumulator - steps * h);
    }
    if (steps == 0) return 0;

    // Activity is recorded before stepping, so a body that falls asleep during this call still
    // counts as moved.
    for (BulletBody* body : m_moving) body->wasActive = body->main().isActive();
    const float fixed = static_cast<float>(h);
    for (int i = 0; i < steps; ++i) {
        // With 3 steps, kinematic goals are moved to 1/3, 2/3 and the full way.
        const float fraction = static_cast<float>(i + 1) / static_cast<float>(steps);
        for (BulletBody* body : m_kinematicGoals) body->moveKinematicTowardsGoal(fraction);
        // The flag is true only on the first substep of the call.
        for (BulletBody* body : m_forced) body->applyPendingForces(i == 0);
        for (BulletBody* body : m_moving)
            if (!body->getTriggerObjects().empty()) body->syncTriggerObjects();
        for (IPhysicsStepListener* listener : m_listeners) listener->beforeFixedStep(fixed);
        if (m_twoFrictions > 0) chooseFrictions();
        // With maxSubSteps 0, Bullet steps exactly this time once, without its own accumulator or
        // interpolation.
        m_world->stepSimulation(fixed, 0, fixed);
        // Breaking is checked before projection, and project skips broken joints, so a joint that
        // breaks in this substep is not snapped back.
        for (BulletJoint* joint : m_jointList) {
            float force = 0.0f;
            if (joint->checkBreak(force)) m_jointBreakEvents.push_back(JointBreakEvent{joint->getId(), force});
            joint->project();
        }
        // Contacts are scanned in every substep, and only when some body reports contacts or has a
        // trigger.
        if (m_reporting > 0) m_tracker.scan(*m_dispatcher, fixed);
    }
    // Goals are reached by the last substep, so they are finished and the list is emptied.
    for (BulletBody* body : m_kinematicGoals) body->finishKinematicGoal();
    m_kinematicGoals.clear();
    for (BulletBody* body : m_forced) body->clearPendingForces();
    m_forced.clear();
    if (m_reporting > 0)
        m_tracker.finish(m_triggerEvents, m_contactEvents, [this](BodyId id) {
            const BulletBody* body = find(id);
            return body && (!body->isMoving() || !body->main().isActive());
        });
    if (m_finiteBounds) stopBodiesOutsideBounds();
    // A dynamic body is reported as moved when it was active at the start or at the end of the
    // call.
    for (BulletBody* body : m_moving)
        if (body->getKind() == BodyKind::Dynamic && (body->wasActive || body->main().isActive()))
            m_moved.push_back(body->getId());
    return steps;
}

// Runs before the world step, so it works on the manifolds of the last step. It replaces the
// combined friction of each contact that involves a body with two frictions.
void BulletPhysicsScene::chooseFrictions() {
    constexpr float kSlidingSpeed = 0.02f;  // metres per second
    const int count = m_dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* manifold = m_dispatcher->getManifoldByIndexInternal(i);
        const auto* a = static_cast<const BulletBody*>(manifold->getBody0()->getUserPointer());
        const auto* b = static_cast<const BulletBody*>(manifold->getBody1()->getUserPointer());
        if (!a || !b || (!a->hasTwoFrictions() && !b->hasTwoFrictions())) continue;
        const auto* ra = btRigidBody::upcast(manifold->getBody0());
        const auto* rb = btRigidBody::upcast(manifold->getBody1());
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            btManifoldPoint& point = manifold->getContactPoint(p);
            btVector3 v(0, 0, 0);
            // v is the velocity of A's contact point minus that of B's. Taking away its part along
            // the normal leaves the sliding speed.
            if (ra) v += ra->getVelocityInLocalPoint(point.getPositionWorldOnA() - ra->getCenterOfMassPosition());
            if (rb) v -= rb->getVelocityInLocalPoint(point.getPositionWorldOnB() - rb->getCenterOfMassPosition());
            const btVector3 tangential = v - point.m_normalWorldOnB * v.dot(point.m_normalWorldOnB);
            // For example, a tangential speed of 0.03 m/s is above 0.02, so the contact uses the
            // average dynamic friction; at 0.01 m/s it uses static friction.
            const bool sliding = tangential.length2() > kSlidingSpeed * kSlidingSpeed;
            const PhysicsMaterial* ma = materialOf(manifold->getBody0(), point.m_index0);
            const PhysicsMaterial* mb = materialOf(manifold->getBody1(), point.m_index1);
            // Points without a material on both sides keep the friction set when the contact was
            // added.
            if (!ma || !mb) continue;
            point.m_combinedFriction = 0.5f * (sliding ? ma->dynamicFriction + mb->dynamicFriction
                                                       : ma->staticFriction + mb->staticFriction);
        }
    }
}

void BulletPhysicsScene::stopBodiesOutsideBounds() {
    const Vector3& lo = m_settings.boundsMin;
    const Vector3& hi = m_settings.boundsMax;
    for (BulletBody* body : m_moving) {
        // Only active dynamic bodies are checked; the bounds include their edges.
        if (body->getKind() != BodyKind::Dynamic || !body->main().isActive()) continue;
        const btVector3& p = body->main().getCenterOfMassPosition();
        if (p.x() >= lo.x && p.y() >= lo.y && p.z() >= lo.z && p.x() <= hi.x && p.y() <= hi.y && p.z() <= hi.z)
            continue;
        // A body that left the world would fall for ever: it stops there.
        btRigidBody& b = body->main();
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        // Forcing sleep keeps the body from falling again while it stays at rest.
        b.forceActivationState(ISLAND_SLEEPING);
        // The set makes the message appear once per body; releaseBody removes the id again.
        if (m_outsideBounds.insert(body->getId()).second)
            logger() << "Physics: body of node " << body->getNodeId() << " left the world bounds and was stopped\n";
    }
}

// ---- queries ------------------------------------------------------------------------

void BulletPhysicsScene::raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                    std::vector<RayHit>& hits) const {
    m_queries->raycastAll(origin, direction, maxDistance, hits);
}

bool BulletPhysicsScene::raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance,
                                        RayHit& hit) const {
    // Unfiltered: no ignored body, mask 0, and filtering off.
    return m_queries->raycastClosest(origin, direction, maxDistance, nullptr, 0, false, hit);
}

bool BulletPhysicsScene::raycastFiltered(const Vector3& origin, const Vector3& direction, float maxDistance,
                                         BodyId ignore, uint32_t mask, RayHit& hit) const {
    return m_queries->raycastClosest(origin, direction, maxDistance, mainOf(ignore), mask, true, hit);
}

void BulletPhysicsScene::overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds) const {
    m_queries->overlapSphere(center, radius, nodeIds);
}

void BulletPhysicsScene::overlapBox(const Matrix4& pose, const Vector3& halfExtents, std::vector<int>& nodeIds) const {
    m_queries->overlapBox(pose, halfExtents, nodeIds);
}

SweepHit BulletPhysicsScene::sweepCapsule(float radius, float height, const Vector3& from, const Vector3& to,
                                          BodyId ignore, uint32_t mask) const {
    return m_queries->sweepCapsule(radius, height, from, to, mainOf(ignore), mask);
}

Vector3 BulletPhysicsScene::capsulePenetration(float radius, float height, const Vector3& center, BodyId ignore,
                                               uint32_t mask) const {
    return m_queries->capsulePenetration(radius, height, center, mainOf(ignore), mask);
}

// ---- diagnostics ----------------------------------------------------------------------

void BulletPhysicsScene::getStats(PhysicsSceneStats& stats) const {
    // Every counter is reset first, so stats carry nothing over from earlier calls.
    stats = PhysicsSceneStats();
    std::set<int> islands;
    for (const auto& entry : m_bodies) {
        const BulletBody& body = *entry.second;
        switch (body.getKind()) {
            case BodyKind::Static: ++stats.staticBodies; break;
            case BodyKind::Kinematic: ++stats.kinematicBodies; break;
            case BodyKind::Dynamic:
                ++stats.dynamicBodies;
                if (body.main().isActive()) {
                    ++stats.activeDynamicBodies;
                    // Islands are counted as the distinct island tags of active dynamic bodies, so
                    // sleeping islands are left out.
                    islands.insert(body.main().getIslandTag());
                }
                break;
        }
        for (const BulletBody::Shape& shape : body.getShapes()) {
            if (shape.trigger) ++stats.triggerShapes;
            switch (shape.shape->getShapeType()) {
                case CONVEX_HULL_SHAPE_PROXYTYPE: ++stats.convexShapes; break;
                case TRIANGLE_MESH_SHAPE_PROXYTYPE: ++stats.meshShapes; break;
                case TERRAIN_SHAPE_PROXYTYPE: ++stats.heightFieldShapes; break;
                // Every shape type not listed counts as a primitive.
                default: ++stats.primitiveShapes; break;
            }
        }
    }
    stats.islands = static_cast<int>(islands.size());
    for (const BulletJoint* joint : m_jointList) {
        ++stats.joints;
        if (joint->isBroken()) ++stats.brokenJoints;
    }
    stats.pairs = m_broadphase->getOverlappingPairCache()->getNumOverlappingPairs();
}

void BulletPhysicsScene::debugDraw(DebugLineList& lines) {
    // The drawer is attached only for this call, so the world never draws into a line list after
    // this call returns.
    m_drawer.setTarget(&lines);
    m_world->setDebugDrawer(&m_drawer);
    m_world->debugDrawWorld();
    m_world->setDebugDrawer(nullptr);
    m_drawer.setTarget(nullptr);
}
