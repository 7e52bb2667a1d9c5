#pragma once
#include "base/3d/Vector3.h"

// Who hears the simulation's reports, on the engine thread while results
// are fetched. Every id named still belongs to a live node.
class IPhysicsReportListener {
public:
    virtual ~IPhysicsReportListener() = default;
    // status: 1 enter, 2 leave, 4 stay.
    virtual void onTrigger(int triggerNodeId, int otherActorNodeId, int otherShapeNodeId, int status) = 0;
    // flags: 1 started touching, 2 stopped, 4 touching; forces summed
    // over the pair's contact points, acting on the first node.
    virtual void onContact(int nodeId, int otherNodeId, int flags, const Vector3& normalForce,
                           const Vector3& frictionForce) = 0;
    // True releases the broken joint; false keeps it, broken.
    virtual bool onJointBreak(int jointId, int jointNodeId, float force) = 0;
};
