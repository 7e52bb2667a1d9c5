#pragma once
// Ray casts, overlap tests and capsule sweeps over a Bullet world, in
// the engine's terms: hits name the node of the shape they met.

#include "physics/PhysicsTypes.h"

#include <vector>

class btCollisionWorld;
class btRigidBody;

class BulletQueries {
public:
    explicit BulletQueries(btCollisionWorld& world);
    ~BulletQueries();

    void raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, std::vector<RayHit>& hits) const;
    // `ignore` and `mask` filter like the character controller and the
    // wheels need (0 mask: no filter); false without a hit.
    bool raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance, const btRigidBody* ignore,
                        uint32_t mask, bool filterMask, RayHit& hit) const;
    void overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds) const;
    void overlapBox(const Matrix4& pose, const Vector3& halfExtents, std::vector<int>& nodeIds) const;
    SweepHit sweepCapsule(float radius, float height, const Vector3& from, const Vector3& to,
                          const btRigidBody* ignore, uint32_t mask) const;
    Vector3 capsulePenetration(float radius, float height, const Vector3& center, const btRigidBody* ignore,
                               uint32_t mask) const;

    // Rays and sweeps stop this far at the most.
    static constexpr float kMaxDistance = 1e6f;

    struct RayEntry;

private:
    btCollisionWorld& m_world;
    // The hits of the last all-hits ray, kept so that rays allocate
    // nothing once warm (queries run on the engine thread only).
    mutable std::vector<RayEntry> m_rayEntries;
};
