#pragma once

class Entity;

// Event kinds handed to action listeners; codes are only compared for
// equality.
enum class ActionEvent : int {
    EntityDeleted = 1,
    TimerFired,
    Trigger,
    Contact,
    JointBreak,
    ParticleEmitted,
    ParticleDied,
    AnimationEvent,
};

// One-operation notification interface.
class ActionListener {
public:
    virtual ~ActionListener() = default;
    virtual void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) = 0;
};
