#include "physics/VehicleWheel.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this speed slips are measured against it: a car at rest has
// neither infinite nor undefined slip.
constexpr float kSlipReferenceSpeed = 1.0f;
// A tyre never grips with more than this many times its load.
constexpr float kMaxGrip = 2.0f;
// Rounds of the wheels' impulses a step.
constexpr int kTirePasses = 8;

Vector3 rotateAbout(const Vector3& v, const Vector3& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + axis.cross(v) * s + axis * (axis.dot(v) * (1.0f - c));
}

Vector3 onPlane(const Vector3& v, const Vector3& normal) { return (v - normal * v.dot(normal)).normalized(); }

}  // namespace

VehicleWheel::VehicleWheel(int index, int nodeId, const Settings& settings)
    : m_index(index), m_nodeId(nodeId), m_settings(settings) {}

void VehicleWheel::setControls(float motorTorque, float brakeTorque, float steerAngle) {
    m_motorTorque = motorTorque;
    m_brakeTorque = std::fabs(brakeTorque);
    m_steerAngle = steerAngle;
}

void VehicleWheel::setTireFunction(bool lateral, const TireFunction& function) {
    (lateral ? m_lateral : m_longitudinal) = function;
}

void VehicleWheel::castRay(const IPhysicsScene& scene) {
    const Matrix4 pose = scene.getCurrentPose(m_body);
    m_up = pose.getColumn(1).normalized();
    m_attach = pose.transformPoint(m_settings.position);
    const float length = m_settings.suspensionTravel + m_settings.radius;
    m_contact = scene.raycastFiltered(m_attach, -m_up, length, m_body, scene.getCollisionMask(m_body), m_hit);
    m_current.contact = m_contact;
    if (m_contact) {
        m_current.contactPoint = m_hit.point;
        const Vector3 raised = m_hit.point + m_up * m_settings.radius;
        m_current.center = m_attach + m_up * (raised - m_attach).dot(m_up);
    } else {
        m_current.center = m_attach - m_up * m_settings.suspensionTravel;
    }
}

void VehicleWheel::applySuspension(IPhysicsScene& scene, float seconds) {
    m_load = 0.0f;
    if (!m_contact || scene.getBodyKind(m_body) != BodyKind::Dynamic) return;
    // A spring on the compression and a damper on its rate, along the
    // body's up axis.
    const Vector3 velocity = contactVelocity(scene);
    const float compression = std::max(0.0f, m_settings.suspensionTravel + m_settings.radius - m_hit.distance);
    m_load = std::max(0.0f, m_settings.spring * compression - m_settings.damper * velocity.dot(m_up));
    scene.applyImpulse(m_body, m_up * (m_load * seconds), m_hit.point);
}

Vector3 VehicleWheel::contactVelocity(const IPhysicsScene& scene) const {
    Vector3 velocity = scene.getVelocityAtPoint(m_body, m_hit.point);
    if (m_hit.body != kNoBody) velocity -= scene.getVelocityAtPoint(m_hit.body, m_hit.point);
    return velocity;
}

void VehicleWheel::beginTire(const IPhysicsScene& scene, float seconds) {
    const float radius = m_settings.radius;
    m_inertia = std::max(0.5f * m_settings.mass * radius * radius, 1e-6f);
    // The motor turns the wheel; the brake first stops its spin and holds
    // it with what is left of its torque in this step.
    m_angularVelocity += m_motorTorque / m_inertia * seconds;
    const float brakeImpulse = m_brakeTorque * seconds;
    const float stopping = std::min(std::fabs(m_angularVelocity) * m_inertia, brakeImpulse);
    m_angularVelocity -= std::copysign(stopping / m_inertia, m_angularVelocity);
    m_brakeLeft = brakeImpulse - stopping;
    m_gripping = m_contact && scene.getBodyKind(m_body) == BodyKind::Dynamic;
    m_longImpulse = m_latImpulse = 0.0f;
    if (!m_gripping) return;

    // The patch's directions and the tyre's limits for this step's slips.
    const Vector3 normal = m_hit.normal.lengthSquared() > 0.0f ? m_hit.normal : m_up;
    const Vector3 velocity = contactVelocity(scene);
    const Vector3 axle = rotateAbout(scene.getCurrentPose(m_body).getColumn(0).normalized(), m_up, m_steerAngle);
    m_forward = onPlane(axle.cross(m_up), normal);
    m_side = onPlane(axle, normal);
    const float vLong = velocity.dot(m_forward), vLat = velocity.dot(m_side);
    const float reference = std::max(std::fabs(vLong), kSlipReferenceSpeed);
    const float rim = m_angularVelocity * radius;
    m_longLimit = std::min(m_longitudinal.force((rim - vLong) / reference), kMaxGrip * m_load) * seconds;
    m_latLimit = std::min(m_lateral.force(std::atan2(std::fabs(vLat), reference)), kMaxGrip * m_load) * seconds;
}

void VehicleWheel::solveTire(IPhysicsScene& scene) {
    if (!m_gripping) return;
    const float radius = m_settings.radius;
    const Vector3& point = m_hit.point;
    // Along the rolling direction: the impulse that matches the ground to
    // the wheel's rim, within what the tyre gives for this slip. A held
    // wheel passes it to the brake, a free one takes it itself.
    const float vLong = contactVelocity(scene).dot(m_forward);
    const float rim = m_angularVelocity * radius;
    const float kBody = scene.getImpulseDenominator(m_body, point, m_forward);
    const float kWheel = radius * radius / m_inertia;
    float total = m_longImpulse + (kBody > 0.0f ? (rim - vLong) / kBody : 0.0f);
    const bool held = m_brakeLeft > 0.0f && std::fabs(total) * radius <= m_brakeLeft;
    if (!held) total = m_longImpulse + (rim - vLong) / (kBody + kWheel);
    total = std::max(-m_longLimit, std::min(m_longLimit, total));
    const float jLong = total - m_longImpulse;
    m_longImpulse = total;
    scene.applyImpulse(m_body, m_forward * jLong, point);
    if (!held) m_angularVelocity -= jLong * radius / m_inertia;

    // Across it: the impulse that would stop the sideways slide.
    const float vSide = contactVelocity(scene).dot(m_side);
    const float kSide = scene.getImpulseDenominator(m_body, point, m_side);
    float lateral = m_latImpulse + (kSide > 0.0f ? -vSide / kSide : 0.0f);
    lateral = std::max(-m_latLimit, std::min(m_latLimit, lateral));
    scene.applyImpulse(m_body, m_side * (lateral - m_latImpulse), point);
    m_latImpulse = lateral;
}

void VehicleWheelSet::add(VehicleWheel* wheel) { m_wheels.push_back(wheel); }

void VehicleWheelSet::remove(VehicleWheel* wheel) {
    m_wheels.erase(std::remove(m_wheels.begin(), m_wheels.end(), wheel), m_wheels.end());
}

void VehicleWheelSet::beforeFixedStep(float seconds) {
    for (VehicleWheel* wheel : m_wheels)
        if (wheel->getBody() != kNoBody) wheel->castRay(m_scene);
    for (VehicleWheel* wheel : m_wheels)
        if (wheel->getBody() != kNoBody) wheel->applySuspension(m_scene, seconds);
    for (VehicleWheel* wheel : m_wheels)
        if (wheel->getBody() != kNoBody) wheel->beginTire(m_scene, seconds);
    // The wheels share the body: solved in turns until their impulses
    // agree, so that no wheel's place in the list pulls the car aside.
    for (int pass = 0; pass < kTirePasses; ++pass)
        for (VehicleWheel* wheel : m_wheels)
            if (wheel->getBody() != kNoBody) wheel->solveTire(m_scene);
    for (VehicleWheel* wheel : m_wheels) wheel->endTire();
}

void VehicleWheelSet::publish() {
    for (VehicleWheel* wheel : m_wheels) wheel->publish();
}
