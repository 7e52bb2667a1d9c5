/*
 * Turns Bullet's contact manifolds into trigger and contact events. After each fixed step, scan
 * marks trigger overlaps per shape pair in m_triggers, sums contact impulses per body pair in
 * m_contacts and adds the step's time to m_simulated. Once per step() call, finish compares each
 * pair's current flags with the previous call's to choose its event, divides the summed impulses
 * by the simulated time to get forces, then resets the per-call state and drops pairs that no
 * longer touch. forget drops a body's pairs between calls.
 */
#include "physics/BulletContactTracker.h"

#include "physics/BulletBody.h"
#include "physics/BulletConversions.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>

namespace {

// A collision object that gets no contact response counts as a trigger; this is the only test scan
// uses to tell trigger objects from solid ones.
bool isTrigger(const btCollisionObject* object) {
    return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// Order-independent key with the smaller id in the high 32 bits, so (7, 3) and (3, 7) both give (3
// << 32) | 7.
uint64_t pairKey(BodyId a, BodyId b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

}  // namespace

void BulletContactTracker::scan(btDispatcher& dispatcher, float seconds) {
    m_simulated += seconds;
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        const auto* bodyA = static_cast<const BulletBody*>(a->getUserPointer());
        const auto* bodyB = static_cast<const BulletBody*>(b->getUserPointer());
        // Objects without a body pointer are skipped, as are manifolds between two objects of one
        // body.
        if (!bodyA || !bodyB || bodyA == bodyB) continue;
        const bool triggerA = isTrigger(a), triggerB = isTrigger(b);
        if (triggerA && triggerB) continue;
        if (triggerA || triggerB) {
            for (int p = 0; p < points; ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                // Only points at zero or negative distance count as overlap; points Bullet keeps
                // while the shapes are still apart do not.
                if (point.getDistance() > 0.0f) continue;
                // m_index0 and m_index1 belong to the manifold's first and second object, so each
                // index goes with its own side.
                const BulletBody& trigger = triggerA ? *bodyA : *bodyB;
                const BulletBody& other = triggerA ? *bodyB : *bodyA;
                const BulletBody::Shape* triggerShape =
                    trigger.shapeOf(triggerA ? a : b, triggerA ? point.m_index0 : point.m_index1);
                const BulletBody::Shape* otherShape =
                    other.shapeOf(triggerA ? b : a, triggerA ? point.m_index1 : point.m_index0);
                if (!triggerShape || !otherShape) continue;
                TriggerState& state =
                    m_triggers[TriggerKey{trigger.getId(), other.getId(), triggerShape->nodeId, otherShape->nodeId}];
                state.triggerNode = triggerShape->nodeId;
                state.otherShapeNode = otherShape->nodeId;
                // A single-shape body is named by its node; otherwise the touched shape's node
                // stands for the body.
                state.otherBodyNode = other.getShapes().size() == 1 ? other.getNodeId() : otherShape->nodeId;
                // The key includes both shape nodes, so each shape pair of the two bodies keeps
                // its own enter, stay and leave.
                state.now = true;
            }
            continue;
        }
        const float thresholdA = bodyA->getContactThreshold(), thresholdB = bodyB->getContactThreshold();
        // A negative threshold means the body reports no contacts; the pair is tracked when either
        // body has a threshold of zero or more.
        if (thresholdA < 0.0f && thresholdB < 0.0f) continue;
        ContactState& state = m_contacts[pairKey(bodyA->getId(), bodyB->getId())];
        const bool aFirst = bodyA->getId() < bodyB->getId();
        state.body[0] = aFirst ? bodyA->getId() : bodyB->getId();
        state.body[1] = aFirst ? bodyB->getId() : bodyA->getId();
        state.node[0] = aFirst ? bodyA->getNodeId() : bodyB->getNodeId();
        state.node[1] = aFirst ? bodyB->getNodeId() : bodyA->getNodeId();
        // The smaller of the non-negative thresholds: -1 and 2 give 2, 1 and 2 give 1.
        state.threshold = thresholdA < 0.0f ? thresholdB : (thresholdB < 0.0f ? thresholdA : std::min(thresholdA, thresholdB));
        // The impulses act on the manifold's first body: forces are given
        // for the pair's first body.
        const float sign = aFirst ? 1.0f : -1.0f;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // A point also counts once apart if the solver pushed on it this step.
            if (point.getDistance() > 0.0f && point.getAppliedImpulse() <= 0.0f) continue;
            state.contact = true;
            state.normalImpulse += fromBullet(point.m_normalWorldOnB * point.getAppliedImpulse()) * sign;
            state.frictionImpulse += fromBullet(point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                                point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                                     sign;
        }
    }
}

void BulletContactTracker::finish(std::vector<TriggerEvent>& triggers, std::vector<ContactEvent>& contacts,
                                  const std::function<bool(BodyId)>& asleep) {
    // This call's events start here; only they are sorted, and earlier entries stay in place.
    const size_t firstTrigger = triggers.size(), firstContact = contacts.size();
    for (auto it = m_triggers.begin(); it != m_triggers.end();) {
        TriggerState& s = it->second;
        // Skipping leaves `before` set, so when the pair wakes it goes on with Stay rather than a
        // new Enter.
        if (!s.now && s.before && asleep(it->first.trigger) && asleep(it->first.other)) {
            ++it;
            continue;
        }
        int status = 0;
        // now and before give Stay, now alone Enter, before alone Leave, neither no event.
        if (s.now) status = s.before ? TriggerEvent::Stay : TriggerEvent::Enter;
        else if (s.before) status = TriggerEvent::Leave;
        if (status) triggers.push_back(TriggerEvent{s.triggerNode, s.otherBodyNode, s.otherShapeNode, status});
        s.before = s.now;
        s.now = false;
        // Pairs not seen in this call are erased after their Leave.
        it = s.before ? std::next(it) : m_triggers.erase(it);
    }
    // With no time simulated, the sums are reported unchanged. Otherwise an impulse of 0.5 over
    // two steps of 1/60 s gives a force of 0.5 / (1/30) = 15.
    const float seconds = m_simulated > 0.0f ? m_simulated : 1.0f;
    for (auto it = m_contacts.begin(); it != m_contacts.end();) {
        ContactState& s = it->second;
        if (!s.contact && s.before && asleep(s.body[0]) && asleep(s.body[1])) {
            ++it;
            continue;
        }
        const Vector3 normal = s.normalImpulse / seconds, friction = s.frictionImpulse / seconds;
        // A pair with points but a normal force under its threshold counts as not touching, so it
        // ends or never starts its touch.
        const bool touching = s.contact && normal.length() >= s.threshold;
        int flags = 0;
        if (touching) flags = s.before ? ContactEvent::Touch : (ContactEvent::StartTouch | ContactEvent::Touch);
        else if (s.before) flags = ContactEvent::EndTouch;
        if (flags) {
            ContactEvent event;
            event.body[0] = s.body[0];
            event.body[1] = s.body[1];
            event.nodeId[0] = s.node[0];
            event.nodeId[1] = s.node[1];
            event.flags = flags;
            if (touching) {
                event.normalForce = normal;
                event.frictionForce = friction;
            }
            contacts.push_back(event);
        }
        // `before` keeps the reported touch, not the raw contact, so a pair under its threshold
        // gets EndTouch once.
        s.before = touching;
        s.contact = false;
        s.normalImpulse = s.frictionImpulse = Vector3();
        it = s.before ? std::next(it) : m_contacts.erase(it);
    }
    m_simulated = 0.0f;
    // The same order whatever the hash tables did.
    std::sort(triggers.begin() + firstTrigger, triggers.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
        return x.triggerNodeId != y.triggerNodeId ? x.triggerNodeId < y.triggerNodeId
                                                  : x.otherShapeNodeId < y.otherShapeNodeId;
    });
    std::sort(contacts.begin() + firstContact, contacts.end(), [](const ContactEvent& x, const ContactEvent& y) {
        return x.body[0] != y.body[0] ? x.body[0] < y.body[0] : x.body[1] < y.body[1];
    });
}

// Body ids are read from the states, not decoded from the contact keys.
void BulletContactTracker::forget(BodyId body) {
    for (auto it = m_triggers.begin(); it != m_triggers.end();)
        it = (it->first.trigger == body || it->first.other == body) ? m_triggers.erase(it) : std::next(it);
    for (auto it = m_contacts.begin(); it != m_contacts.end();)
        it = (it->second.body[0] == body || it->second.body[1] == body) ? m_contacts.erase(it) : std::next(it);
}
