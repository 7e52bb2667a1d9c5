#pragma once
// Which pairs touch, step after step: trigger overlaps (enter, stay,
// leave) and the contacts of bodies that report them (start, touch, end
// with the summed normal and friction forces). A pair counts for a
// step() call when it touched in any of its fixed steps; its forces are
// the impulses of those steps divided by the time they simulated.

#include "physics/PhysicsTypes.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class BulletBody;
class btDispatcher;

class BulletContactTracker {
public:
    // After each fixed step of `seconds`.
    void scan(btDispatcher& dispatcher, float seconds);
    // At the end of a step() call that took steps: the events of the
    // call, and the pairs become the previous ones. Pairs of bodies that
    // sleep (`asleep`: true for bodies that never move) are not tested
    // while they sleep: they keep touching, without events.
    void finish(std::vector<TriggerEvent>& triggers, std::vector<ContactEvent>& contacts,
                const std::function<bool(BodyId)>& asleep);
    // A released body's pairs go without events.
    void forget(BodyId body);

private:
    struct TriggerKey {
        BodyId trigger, other;
        int triggerShape, otherShape;
        bool operator==(const TriggerKey& o) const {
            return trigger == o.trigger && other == o.other && triggerShape == o.triggerShape &&
                   otherShape == o.otherShape;
        }
    };
    struct TriggerKeyHash {
        size_t operator()(const TriggerKey& k) const {
            return (size_t(k.trigger) * 73856093u) ^ (size_t(k.other) * 19349663u) ^
                   (size_t(k.triggerShape) * 83492791u) ^ size_t(k.otherShape);
        }
    };
    struct TriggerState {
        int triggerNode = 0, otherBodyNode = 0, otherShapeNode = 0;
        bool now = false;   // touched during the current call
        bool before = false;
    };
    struct ContactState {
        BodyId body[2];
        int node[2];
        Vector3 normalImpulse, frictionImpulse;
        float threshold = 0.0f;
        bool contact = false;  // points touched during the current call
        bool before = false;   // reported as touching in the previous call
    };

    std::unordered_map<TriggerKey, TriggerState, TriggerKeyHash> m_triggers;
    std::unordered_map<uint64_t, ContactState> m_contacts;
    float m_simulated = 0.0f;
};
