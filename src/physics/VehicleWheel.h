#pragma once
#include "physics/IPhysicsScene.h"
#include "physics/TireFunction.h"

#include <vector>

// A wheel of a vehicle body: a suspension ray along the body's -y axis,
// a spring and damper holding the body up, and tyre forces from the
// slip of the contact patch (longitudinal along the rolling direction,
// the body's +z turned by the steer angle; lateral across it). The wheel
// spins with its own inertia, driven by the motor torque and held by the
// brake torque.
class VehicleWheel {
public:
    struct Settings {
        Vector3 position;            // in the body's node frame
        float radius = 1.0f;
        float suspensionTravel = 0.0f;
        float spring = 0.0f, damper = 0.0f;
        float mass = 1.0f;
    };
    // What the engine thread reads, copied after each step.
    struct State {
        bool contact = false;
        Vector3 contactPoint;
        Vector3 center;              // world
        float axleSpeed = 0.0f;      // radians per second
    };

    VehicleWheel(int index, int nodeId, const Settings& settings);

    int getIndex() const { return m_index; }
    int getNodeId() const { return m_nodeId; }
    BodyId getBody() const { return m_body; }
    void setBody(BodyId body) { m_body = body; }
    const Settings& getSettings() const { return m_settings; }
    void setControls(float motorTorque, float brakeTorque, float steerAngle);
    void setTireFunction(bool lateral, const TireFunction& function);
    const TireFunction& getTireFunction(bool lateral) const { return lateral ? m_lateral : m_longitudinal; }

    // Within a fixed step, each for every wheel before the next: the
    // suspension ray, the spring and damper, then the tyre: its spin and
    // limits, rounds of impulses (accumulated within the limits) and the
    // axle speed.
    void castRay(const IPhysicsScene& scene);
    void applySuspension(IPhysicsScene& scene, float seconds);
    void beginTire(const IPhysicsScene& scene, float seconds);
    void solveTire(IPhysicsScene& scene);
    void endTire() { m_current.axleSpeed = m_angularVelocity; }
    bool hasContact() const { return m_contact; }
    // After the step.
    void publish() { m_published = m_current; }
    const State& getState() const { return m_published; }

private:
    int m_index;
    int m_nodeId;
    BodyId m_body = kNoBody;
    Settings m_settings;
    TireFunction m_lateral, m_longitudinal;
    float m_motorTorque = 0.0f, m_brakeTorque = 0.0f, m_steerAngle = 0.0f;
    float m_angularVelocity = 0.0f;
    Vector3 contactVelocity(const IPhysicsScene& scene) const;

    // Ray results of the current fixed step.
    bool m_contact = false;
    float m_load = 0.0f;  // the suspension's force, newtons
    RayHit m_hit;
    Vector3 m_up, m_attach;
    // Tyre state of the current fixed step.
    bool m_gripping = false;
    float m_inertia = 1.0f, m_brakeLeft = 0.0f;
    Vector3 m_forward, m_side;
    float m_longLimit = 0.0f, m_latLimit = 0.0f;
    float m_longImpulse = 0.0f, m_latImpulse = 0.0f;
    State m_current, m_published;
};

// Every wheel of the world, stepped with the simulation.
class VehicleWheelSet : public IPhysicsStepListener {
public:
    explicit VehicleWheelSet(IPhysicsScene& scene) : m_scene(scene) {}
    void add(VehicleWheel* wheel);
    void remove(VehicleWheel* wheel);
    bool empty() const { return m_wheels.empty(); }
    void beforeFixedStep(float seconds) override;
    void publish();

private:
    IPhysicsScene& m_scene;
    std::vector<VehicleWheel*> m_wheels;
};
