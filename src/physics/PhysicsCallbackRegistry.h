#pragma once
#include "physics/IPhysicsReportListener.h"

#include <memory>
#include <string>
#include <unordered_map>

class IScriptSystem;

// The script functions registered for trigger, contact and joint-break
// reports, called with the report's values. A registration names a
// global function, or a function of a table.
class PhysicsCallbackRegistry : public IPhysicsReportListener {
public:
    explicit PhysicsCallbackRegistry(IScriptSystem& scripts) : m_scripts(scripts) {}
    ~PhysicsCallbackRegistry() override;

    enum Kind { Trigger, Contact, JointBreak, KindCount };
    // Replaces an earlier registration of the same key (node or joint id);
    // the registry keeps `tableReference` and releases it when done.
    void add(Kind kind, int key, const std::string& function, int tableReference);
    void remove(Kind kind, int key);
    bool has(Kind kind, int key) const;
    IScriptSystem& scripts() const { return m_scripts; }

    void onTrigger(int triggerNodeId, int otherActorNodeId, int otherShapeNodeId, int status) override;
    void onContact(int nodeId, int otherNodeId, int flags, const Vector3& normalForce,
                   const Vector3& frictionForce) override;
    bool onJointBreak(int jointId, int jointNodeId, float force) override;

private:
    struct Registration;
    std::shared_ptr<Registration> find(Kind kind, int key) const;

    IScriptSystem& m_scripts;
    std::unordered_map<int, std::shared_ptr<Registration>> m_registrations[KindCount];
};
