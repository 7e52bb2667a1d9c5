/*
 * Builds and drives the Bullet objects for one engine body. A body that is not moving gets one
 * zero-mass object per shape, each placed at the node pose times the shape's local pose. A moving
 * body gets a single rigid body placed at its principal inertia frame, whose collision shape is
 * one shape or a compound of its solid shapes, plus kinematic, contact-free objects for trigger
 * shapes that follow it. create adds shapes first, then objects, mass, pose, flags and materials.
 * rebuildMass recomputes mass, inertia and the compound, taking the body out of the world
 * meanwhile. Forces are queued by addForce, applied by applyPendingForces and reset by
 * clearPendingForces.
 */
#include "physics/BulletBody.h"

#include "physics/BulletConversions.h"
#include "physics/BulletCookedGeometry.h"
#include "physics/RigidPose.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSleepLinearSpeed = 0.15f;   // metres per second
constexpr float kSleepAngularSpeed = 0.14f;  // radians per second

// Rejects zero, negatives, NaN and infinities; used for sizes and density.
bool positive(float v) { return v > 0.0f && std::isfinite(v); }

PhysicsMaterial sanitized(const PhysicsMaterial& m) {
    // A negative or non-finite value gets the fallback. Restitution is also capped at 1, so 1.7
    // becomes 1 and -0.2 becomes 0.
    auto clampOr = [](float v, float fallback) { return std::isfinite(v) && v >= 0.0f ? v : fallback; };
    PhysicsMaterial out;
    out.restitution = std::min(clampOr(m.restitution, 0.0f), 1.0f);
    out.staticFriction = clampOr(m.staticFriction, 0.5f);
    out.dynamicFriction = clampOr(m.dynamicFriction, 0.5f);
    return out;
}

// A tolerant identity test, so rebuildMass can use a single shape directly when its local pose
// already matches the principal frame.
bool nearIdentity(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(b[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-6f) return false;
    return t.getOrigin().length2() < 1e-12f;
}

}  // namespace

BulletBody::BulletBody(BodyId id) : m_id(id) {}
BulletBody::~BulletBody() = default;

std::unique_ptr<BulletBody> BulletBody::create(BodyId id, const BodyDesc& desc) {
    // A non-finite pose rejects the whole body, and the caller gets null.
    if (!rigidpose::isFinite(desc.pose)) return nullptr;
    std::unique_ptr<BulletBody> body(new BulletBody(id));
    body->m_nodeId = desc.nodeId;
    body->m_kind = desc.kind;
    // A density of 0, a negative value or NaN falls back to 1.
    body->m_density = positive(desc.density) ? desc.density : 1.0f;
    body->m_mask = desc.collisionMask;
    body->m_collision = desc.collision;
    // An explicit centre counts only when all three coordinates are finite; otherwise rebuildMass
    // uses the computed centre.
    body->m_explicitCenter = desc.explicitCenterOfMass && std::isfinite(desc.centerOfMass.x) &&
                             std::isfinite(desc.centerOfMass.y) && std::isfinite(desc.centerOfMass.z);
    body->m_explicitCenterOfMass = desc.centerOfMass;
    // The kind is set above because addShape reads isMoving(). Invalid shapes are skipped, and
    // with none left no body is made.
    for (const ShapeDesc& shape : desc.shapes) body->addShape(shape);
    if (body->m_shapes.empty()) return nullptr;
    // A body made only of triggers builds its mass and shape from all of them; otherwise triggers
    // stay out of the rigid body.
    body->m_allTrigger = std::all_of(body->m_shapes.begin(), body->m_shapes.end(),
                                     [](const Shape& s) { return s.trigger; });
    const Matrix4 pose = rigidpose::rigidPart(desc.pose);

    if (!body->isMoving()) {
        for (size_t i = 0; i < body->m_shapes.size(); ++i) {
            Shape& shape = body->m_shapes[i];
            // Mass 0 makes each object static in Bullet. The user pointer and index let a contact
            // be traced back to this body and shape i.
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.shape);
            auto object = std::make_unique<btRigidBody>(info);
            object->setWorldTransform(toBullet(Matrix4::affineProduct(pose, shape.localPose)));
            object->setUserPointer(body.get());
            object->setUserIndex(static_cast<int>(i));
            shape.object = object.get();
            body->m_objects.push_back(std::move(object));
        }
    } else {
        // The first shape is only a placeholder: rebuildMass below sets the real collision shape
        // and mass.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, body->m_shapes.front().shape);
        // Slow bodies (a swinging pendulum, a rolling ball) keep moving:
        // a body sleeps only once it is nearly still.
        info.m_linearSleepingThreshold = kSleepLinearSpeed;
        info.m_angularSleepingThreshold = kSleepAngularSpeed;
        auto object = std::make_unique<btRigidBody>(info);
        object->setUserPointer(body.get());
        object->setUserIndex(0);
        body->m_objects.push_back(std::move(object));
        // Trigger shapes beside solid ones get objects of their own that
        // follow the body: a body reacts to contacts as a whole.
        if (!body->m_allTrigger) {
            for (size_t i = 0; i < body->m_shapes.size(); ++i) {
                Shape& shape = body->m_shapes[i];
                if (!shape.trigger) continue;
                auto trigger = std::make_unique<btCollisionObject>();
                trigger->setCollisionShape(shape.shape);
                trigger->setUserPointer(body.get());
                trigger->setUserIndex(static_cast<int>(i));
                // Keeps each follower awake whatever the body's own sleep state.
                trigger->setActivationState(DISABLE_DEACTIVATION);
                shape.object = trigger.get();
                body->m_triggerObjects.push_back(std::move(trigger));
            }
        }
        body->rebuildMass(nullptr);
        // The pose comes after the mass, because setNodePose offsets it by the principal frame
        // that rebuildMass computes.
        body->setNodePose(pose, true);
    }
    body->setSolverIterations(desc.solverIterations);
    body->applyFlags();
    for (const Shape& shape : body->m_shapes) {
        if (shape.object) body->applyMaterial(*shape.object, shape.material);
        // A shape with different static and dynamic friction marks the body; applyMaterial gives
        // Bullet only the static value.
        if (shape.material.staticFriction != shape.material.dynamicFriction) body->m_twoFrictions = true;
    }
    // The moving body's rigid object belongs to no shape, so it takes the material of its first
    // main shape.
    if (body->isMoving()) body->applyMaterial(body->main(), body->m_shapes[body->m_mainShapes.front()].material);
    return body;
}

bool BulletBody::addShape(const ShapeDesc& desc) {
    // Returns false and adds nothing for a non-finite pose or an invalid size or type.
    if (!rigidpose::isFinite(desc.localPose)) return false;
    Shape shape;
    shape.nodeId = desc.nodeId;
    shape.material = sanitized(desc.material);
    shape.trigger = desc.trigger;
    shape.localPose = rigidpose::rigidPart(desc.localPose);
    // A non-positive or non-finite skin width leaves the box on its default margin.
    const float skin = positive(desc.skinWidth) ? desc.skinWidth : 0.0f;
    MassProperties mass;
    switch (desc.type) {
        case ShapeDesc::Type::Box: {
            const Vector3& h = desc.halfExtents;
            if (!positive(h.x) || !positive(h.y) || !positive(h.z)) return false;
            auto box = std::make_unique<btBoxShape>(toBullet(h));
            // The margin is the skin or 0.04, but at most half the smallest half extent. Half
            // extents 0.1, 0.02 and 0.3 with no skin give min(0.04, 0.01) = 0.01.
            box->setMargin(std::min(skin > 0.0f ? skin : 0.04f, 0.5f * std::min(h.x, std::min(h.y, h.z))));
            shape.shape = box.get();
            m_ownedShapes.push_back(std::move(box));
            // Masses here are unit-density volumes: half extents 1, 1, 1 give a box of volume 8.
            mass = MassProperties::ofBox(h, 8.0f * h.x * h.y * h.z);
            break;
        }
        case ShapeDesc::Type::Sphere: {
            if (!positive(desc.radius)) return false;
            auto sphere = std::make_unique<btSphereShape>(desc.radius);
            shape.shape = sphere.get();
            m_ownedShapes.push_back(std::move(sphere));
            mass = MassProperties::ofSphere(desc.radius, 4.0f / 3.0f * kPi * desc.radius * desc.radius * desc.radius);
            break;
        }
        case ShapeDesc::Type::Capsule: {
            if (!positive(desc.radius) || !positive(desc.height)) return false;
            auto capsule = std::make_unique<btCapsuleShape>(desc.radius, desc.height);
            shape.shape = capsule.get();
            m_ownedShapes.push_back(std::move(capsule));
            const float r = desc.radius;
            // A cylinder of the given height plus a full sphere of radius r: πr²h + 4/3·πr³.
            mass = MassProperties::ofCapsule(r, desc.height, kPi * r * r * (desc.height + 4.0f / 3.0f * r));
            break;
        }
        case ShapeDesc::Type::Cooked: {
            auto cooked = std::dynamic_pointer_cast<BulletCookedGeometry>(desc.cooked);
            if (!cooked) return false;
            // Moving bodies collide through convex hulls only.
            if (isMoving() && cooked->getKind() != BulletCookedGeometry::Kind::Convex) return false;
            shape.shape = cooked->getShape();
            mass = cooked->getMassProperties();
            if (cooked->getKind() == BulletCookedGeometry::Kind::HeightField)
                shape.localPose = Matrix4::affineProduct(shape.localPose, Matrix4::translation(cooked->getShapeOffset()));
            // Holding the cooked geometry keeps the shape pointer taken from it valid for the
            // body's life.
            m_cooked.push_back(cooked);
            break;
        }
    }
    // Mass properties are moved into the node frame once here, so rebuildMass can sum them
    // directly.
    shape.mass = mass.transformed(shape.localPose);
    m_shapes.push_back(shape);
    return true;
}

void BulletBody::rebuildMass(btDiscreteDynamicsWorld* world) {
    // The shapes that make the rigid body itself.
    std::vector<int> parts;
    for (size_t i = 0; i < m_shapes.size(); ++i)
        if (m_allTrigger || !m_shapes[i].trigger) parts.push_back(static_cast<int>(i));
    MassProperties total;
    for (int i : parts) {
        const Shape& s = m_shapes[i];
        // Solid shapes scale by density. Triggers in an all-trigger body weigh 1 each, whatever
        // their size.
        total.add(s.trigger ? s.mass.withMass(1.0f) : s.mass.withMass(s.mass.mass * m_density));
    }
    // A zero, negative or NaN total falls back to a sphere of radius 0.5 and mass 1, so the body
    // still has mass.
    if (!(total.mass > 0.0f) || !std::isfinite(total.mass)) total = MassProperties::ofSphere(0.5f, 1.0f);
    const Vector3 center = m_explicitCenter ? m_explicitCenterOfMass : total.center;
    float inertia[9];
    total.inertiaAbout(center, inertia);
    Matrix4 axes;
    Vector3 moments;
    // The tensor about the centre is diagonalised. Its axes and the centre form the principal
    // frame in which the rigid body is placed.
    principalAxes(inertia, axes, moments);
    axes.setTranslation(center);
    // Each moment is raised to at least a millionth of the mass, so a mass of 2 gives a floor of
    // 2e-6 and thin shapes still resist rotation.
    const float floor = 1e-6f * total.mass;
    moments = Vector3(std::max(moments.x, floor), std::max(moments.y, floor), std::max(moments.z, floor));

    const bool inWorld = m_inWorld && world;
    Matrix4 nodePose;
    // The node pose is read before m_principal changes and restored after, so the node stays put
    // while the body's frame moves.
    if (!m_objects.empty()) nodePose = getNodePose();
    if (inWorld) removeFrom(*world);

    m_principal = toBullet(axes);
    const btTransform toBody = m_principal.inverse();
    btCollisionShape* collisionShape = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    // A single part already at the principal frame is used as it is. Otherwise a compound holds
    // each part at its pose relative to that frame.
    if (parts.size() == 1 && nearIdentity(toBody * toBullet(m_shapes[parts[0]].localPose))) {
        collisionShape = m_shapes[parts[0]].shape;
    } else {
        // With more than 8 children, the compound enables its dynamic AABB tree.
        compound = std::make_unique<btCompoundShape>(parts.size() > 8);
        for (int i : parts) compound->addChildShape(toBody * toBullet(m_shapes[i].localPose), m_shapes[i].shape);
        collisionShape = compound.get();
    }
    btRigidBody& body = main();
    body.setCollisionShape(collisionShape);
    // The old compound is released only after the body points at the new shape.
    m_compound = std::move(compound);
    // This maps each compound child index to its shape index, for shapeOf.
    m_mainShapes = parts;
    m_mass = total.mass;
    m_inertia = moments;
    applyMassToBody();
    if (!m_objects.empty()) setNodePose(nodePose, true);
    if (inWorld) addTo(*world);
}

void BulletBody::applyMassToBody() {
    btRigidBody& body = main();
    // Only dynamic bodies get mass. Kinematic ones get zero mass and inertia, so forces do not
    // move them.
    if (m_kind == BodyKind::Dynamic) body.setMassProps(m_mass, toBullet(m_inertia));
    else body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.updateInertiaTensor();
}

void BulletBody::applyFlags() {
    for (const auto& object : m_objects) {
        // Clears only the three flags this method manages and keeps any others.
        int flags = object->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                    btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                                    btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        if (m_kind == BodyKind::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        const int index = object->getUserIndex();
        // A static body has one object per shape, so each shape's own trigger flag applies. A
        // moving body's single object is a trigger only when every shape is.
        const bool trigger = isMoving() ? m_allTrigger : m_shapes[index].trigger;
        if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        // Compound children of different materials: the contact callback
        // picks each child's own.
        if (isMoving() && m_compound) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        object->setCollisionFlags(flags);
        // Kinematic objects never sleep. A body turned dynamic again is allowed to sleep.
        if (m_kind == BodyKind::Kinematic) object->forceActivationState(DISABLE_DEACTIVATION);
        else if (m_kind == BodyKind::Dynamic && object->getActivationState() == DISABLE_DEACTIVATION)
            object->forceActivationState(ACTIVE_TAG);
    }
    for (const auto& trigger : m_triggerObjects)
        trigger->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

// A group of 0 fails Bullet's default group-and-mask test, so a body with collision off pairs with
// nothing.
int BulletBody::filterGroup() const { return m_collision ? static_cast<int>(m_mask) : 0; }

void BulletBody::addTo(btDiscreteDynamicsWorld& world) {
    // Adding twice is ignored, as is removing a body that is not in the world.
    if (m_inWorld) return;
    for (const auto& object : m_objects) world.addRigidBody(object.get(), filterGroup(), -1);
    for (const auto& trigger : m_triggerObjects) world.addCollisionObject(trigger.get(), filterGroup(), -1);
    m_inWorld = true;
}

void BulletBody::removeFrom(btDiscreteDynamicsWorld& world) {
    if (!m_inWorld) return;
    for (const auto& trigger : m_triggerObjects) world.removeCollisionObject(trigger.get());
    for (const auto& object : m_objects) world.removeRigidBody(object.get());
    m_inWorld = false;
}

// Static objects and trigger followers carry their shape index in the user index. The moving
// body's object goes through m_mainShapes, and a child index out of range counts as child 0.
const BulletBody::Shape* BulletBody::shapeOf(const btCollisionObject* object, int childIndex) const {
    int index = object ? object->getUserIndex() : 0;
    if (m_compound && object == m_objects.front().get()) {
        if (childIndex < 0 || childIndex >= static_cast<int>(m_mainShapes.size())) childIndex = 0;
        index = m_mainShapes[childIndex];
    } else if (isMoving() && object == m_objects.front().get() && !m_mainShapes.empty()) {
        index = m_mainShapes[0];
    }
    // Null when the index lies outside the shape list.
    if (index < 0 || index >= static_cast<int>(m_shapes.size())) return nullptr;
    return &m_shapes[index];
}

Matrix4 BulletBody::getNodePose() const {
    if (isMoving()) return fromBullet(main().getWorldTransform() * m_principal.inverse());
    // A static body's first object belongs to shape 0, so removing that shape's local pose gives
    // the node.
    return Matrix4::affineProduct(fromBullet(main().getWorldTransform()), rigidpose::inverse(m_shapes[0].localPose));
}

void BulletBody::setNodePose(const Matrix4& pose, bool resetInterpolation) {
    const btTransform node = toBullet(pose);
    if (isMoving()) {
        const btTransform t = node * m_principal;
        btRigidBody& body = main();
        body.setWorldTransform(t);
        if (resetInterpolation) {
            // Resetting the interpolation state means Bullet's smoothed pose starts at the new
            // pose, not blended from the old one.
            body.setInterpolationWorldTransform(t);
            body.setInterpolationLinearVelocity(body.getLinearVelocity());
            body.setInterpolationAngularVelocity(body.getAngularVelocity());
        }
        syncTriggerObjects();
        return;
    }
    for (size_t i = 0; i < m_objects.size(); ++i) {
        // Each static object finds its own shape's local pose through its user index.
        const btTransform t = node * toBullet(m_shapes[m_objects[i]->getUserIndex()].localPose);
        m_objects[i]->setWorldTransform(t);
        m_objects[i]->setInterpolationWorldTransform(t);
    }
}

void BulletBody::setKinematicGoal(const Matrix4& pose) {
    // moveKinematicTowardsGoal(0.5) then puts the origin halfway between start and goal and slerps
    // the rotation halfway.
    m_goalStart = main().getWorldTransform();
    m_goal = toBullet(pose) * m_principal;
    m_hasGoal = true;
}

void BulletBody::moveKinematicTowardsGoal(float fraction) {
    if (!m_hasGoal) return;
    btTransform t;
    t.setOrigin(m_goalStart.getOrigin().lerp(m_goal.getOrigin(), fraction));
    t.setRotation(m_goalStart.getRotation().slerp(m_goal.getRotation(), fraction));
    main().setWorldTransform(t);
    syncTriggerObjects();
}

void BulletBody::finishKinematicGoal() { m_hasGoal = false; }

void BulletBody::syncTriggerObjects() {
    if (m_triggerObjects.empty()) return;
    // Recovers the node frame from the rigid body, then places each trigger at its local pose
    // within it.
    const btTransform node = main().getWorldTransform() * m_principal.inverse();
    for (const auto& trigger : m_triggerObjects)
        trigger->setWorldTransform(node * toBullet(m_shapes[trigger->getUserIndex()].localPose));
}

void BulletBody::setKind(BodyKind kind, btDiscreteDynamicsWorld& world) {
    // Only moving bodies change kind, and never to static, which needs objects built differently.
    if (!isMoving() || kind == BodyKind::Static || kind == m_kind) return;
    const bool inWorld = m_inWorld;
    if (inWorld) removeFrom(world);
    m_kind = kind;
    applyMassToBody();
    applyFlags();
    // Velocities are zeroed and any goal dropped, so the new kind starts at rest.
    main().setLinearVelocity(btVector3(0, 0, 0));
    main().setAngularVelocity(btVector3(0, 0, 0));
    m_hasGoal = false;
    if (inWorld) addTo(world);
    // Woken so the change takes effect even on a sleeping body.
    main().activate(true);
}

void BulletBody::setCollision(uint32_t mask, bool enabled, btDiscreteDynamicsWorld& world) {
    m_mask = mask;
    m_collision = enabled;
    // Taken out and put back: the broadphase drops the pairs the old
    // filter allowed and finds the new ones, also for a sleeping body.
    if (m_inWorld) {
        removeFrom(world);
        addTo(world);
    }
    if (isMoving()) main().activate(true);
}

void BulletBody::setMaterial(const PhysicsMaterial& material) {
    const PhysicsMaterial m = sanitized(material);
    // One material now covers every shape, so this single check decides m_twoFrictions.
    m_twoFrictions = m.staticFriction != m.dynamicFriction;
    for (Shape& shape : m_shapes) {
        shape.material = m;
        if (shape.object) applyMaterial(*shape.object, m);
    }
    // The moving body's rigid object belongs to no shape, so it is given the material here.
    applyMaterial(main(), m);
}

void BulletBody::applyMaterial(btCollisionObject& object, const PhysicsMaterial& material) const {
    object.setFriction(material.staticFriction);
    object.setRestitution(material.restitution);
}

void BulletBody::setDensity(float density, btDiscreteDynamicsWorld& world) {
    // Density matters only for moving bodies; invalid values are ignored.
    if (!positive(density) || !isMoving()) return;
    m_density = density;
    rebuildMass(&world);
    main().activate(true);
}

void BulletBody::setCenterOfMass(const Vector3& center, btDiscreteDynamicsWorld& world) {
    if (!isMoving()) return;
    m_explicitCenter = true;
    m_explicitCenterOfMass = center;
    rebuildMass(&world);
    main().activate(true);
}

float BulletBody::getMass() const { return isMoving() ? m_mass : 0.0f; }

Vector3 BulletBody::fromPrincipal() const { return fromBullet(m_principal.getOrigin()); }

void BulletBody::setSolverIterations(int iterations) {
    // The value is kept in the rigid body's second user index, clamped to 1 to 255: 0 becomes 1,
    // and 1000 becomes 255.
    main().setUserIndex2(std::max(1, std::min(iterations, 255)));
}

void BulletBody::addForce(const Vector3& force, const Vector3& point, bool impulse) {
    if (!isMoving()) return;
    const btVector3 f = toBullet(force);
    // Torque is taken about the centre of mass. A force (0,0,10) at 1 unit along x from the centre
    // adds torque (0,-10,0).
    const btVector3 r = toBullet(point) - main().getCenterOfMassPosition();
    if (impulse) {
        m_impulse += f;
        m_angularImpulse += r.cross(f);
    } else {
        m_force += f;
        m_torque += r.cross(f);
    }
    m_hasForces = true;
}

void BulletBody::applyPendingForces(bool firstStep) {
    // Static bodies never queue anything. A kinematic body's queue is kept until
    // clearPendingForces.
    if (!m_hasForces || m_kind != BodyKind::Dynamic) return;
    btRigidBody& body = main();
    body.activate(true);
    body.applyCentralForce(m_force);
    body.applyTorque(m_torque);
    // Forces go in on every call, while impulses go in only on the first step, so one queued
    // impulse counts once however many steps follow.
    if (firstStep) {
        body.applyCentralImpulse(m_impulse);
        body.applyTorqueImpulse(m_angularImpulse);
    }
}

void BulletBody::clearPendingForces() {
    m_hasForces = false;
    m_force = m_torque = m_impulse = m_angularImpulse = btVector3(0, 0, 0);
}
