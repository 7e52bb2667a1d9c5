/*
 * Keeps, per callback kind, one script function and table reference per key, and turns trigger,
 * contact and joint-break reports into script calls. add replaces any earlier entry for the key,
 * and each report holds a shared copy from find through its call.
 */
#include "physics/PhysicsCallbackRegistry.h"

#include "base/util/EntityRegistry.h"
#include "script/IScriptSystem.h"

// Held by the registry and, during its call, by the caller: a callback
// that drops its own registration is still whole until it returns.
struct PhysicsCallbackRegistry::Registration {
    Registration(IScriptSystem& s, const std::string& f, int t) : scripts(s), function(f), table(t) {}
    // The script table reference is released only when the last holder, registry or in-flight
    // caller, drops the registration.
    ~Registration() { scripts.releaseReference(table); }
    IScriptSystem& scripts;
    std::string function;
    int table;
};

PhysicsCallbackRegistry::~PhysicsCallbackRegistry() = default;

void PhysicsCallbackRegistry::add(Kind kind, int key, const std::string& function, int tableReference) {
    // Assigning over an existing key drops the old registration, releasing its table reference
    // unless a call still holds it.
    m_registrations[kind][key] = std::make_shared<Registration>(m_scripts, function, tableReference);
}

void PhysicsCallbackRegistry::remove(Kind kind, int key) { m_registrations[kind].erase(key); }

bool PhysicsCallbackRegistry::has(Kind kind, int key) const { return m_registrations[kind].count(key) != 0; }

std::shared_ptr<PhysicsCallbackRegistry::Registration> PhysicsCallbackRegistry::find(Kind kind, int key) const {
    auto it = m_registrations[kind].find(key);
    return it == m_registrations[kind].end() ? nullptr : it->second;
}

void PhysicsCallbackRegistry::onTrigger(int triggerNodeId, int otherActorNodeId, int otherShapeNodeId, int status) {
    std::shared_ptr<Registration> r = find(Trigger, triggerNodeId);
    if (!r) return;
    ScriptCallFrame frame;
    frame.addInt(triggerNodeId);
    frame.addInt(otherActorNodeId);
    // The status bits become three booleans in the order enter, leave, stay. The shape's node id
    // comes last.
    frame.addBool((status & 1) != 0);
    frame.addBool((status & 2) != 0);
    frame.addBool((status & 4) != 0);
    frame.addInt(otherShapeNodeId);
    m_scripts.callFunction(r->function, frame, frame.argumentCount, 0, r->table);
}

void PhysicsCallbackRegistry::onContact(int nodeId, int otherNodeId, int flags, const Vector3& normalForce,
                                        const Vector3& frictionForce) {
    // Each side that registered hears the contact with itself first; the
    // first call may delete the other side.
    const int sides[2][2] = {{nodeId, otherNodeId}, {otherNodeId, nodeId}};
    for (const auto& side : sides) {
        // Both ids are rechecked before each side, because the first script call may have deleted
        // either node. Once one is gone, no further call is made.
        if (!EntityRegistry::instance().lookup(side[0]) || !EntityRegistry::instance().lookup(side[1])) return;
        std::shared_ptr<Registration> r = find(Contact, side[0]);
        if (!r) continue;
        ScriptCallFrame frame;
        frame.addInt(side[0]);
        frame.addInt(side[1]);
        // Only the started-touching bit reaches the script, and both forces are reduced to
        // magnitudes.
        frame.addBool((flags & 1) != 0);
        frame.addFloat(normalForce.length());
        frame.addFloat(frictionForce.length());
        m_scripts.callFunction(r->function, frame, frame.argumentCount, 0, r->table);
    }
}

// Registrations are keyed by joint id, so the joint's node id goes unused.
bool PhysicsCallbackRegistry::onJointBreak(int jointId, int, float force) {
    std::shared_ptr<Registration> r = find(JointBreak, jointId);
    if (!r) return false;
    ScriptCallFrame frame;
    frame.addInt(jointId);
    frame.addFloat(force);
    // A failed call or a non-boolean result gives false, which keeps the broken joint.
    if (!m_scripts.callFunction(r->function, frame, frame.argumentCount, 1, r->table)) return false;
    return frame.result(0).type == ScriptBoolean && frame.result(0).b;
}
