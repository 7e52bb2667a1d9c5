/*
 * Runs ray casts, sphere and box overlaps, capsule sweeps and capsule penetration tests against a
 * Bullet world through small callback types. It turns Bullet's results into the engine's RayHit,
 * SweepHit, node-id lists and push vectors. Each callback picks which objects count in
 * needsCollision and what to keep in addSingleResult. The shared filter drops the ignored body,
 * triggers and, when asked, bodies whose collision mask shares no bit with the query mask. Hits
 * are mapped back through each object's user pointer as its BulletBody; objects or shapes that map
 * to none are dropped.
 */
#include "physics/BulletQueries.h"

#include "physics/BulletBody.h"
#include "physics/BulletConversions.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Objects with no contact response count as triggers: all-hits rays and every query that goes
// through filtered pass over them.
bool isTrigger(const btCollisionObject* object) {
    return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// A null object gives null; otherwise this is the object's user pointer, which is null when unset.
const BulletBody* bodyOf(const btCollisionObject* object) {
    return object ? static_cast<const BulletBody*>(object->getUserPointer()) : nullptr;
}

// The shape a ray met: compounds name their child in the shape info.
const BulletBody::Shape* rayShape(const btCollisionWorld::LocalRayResult& result) {
    const BulletBody* body = bodyOf(result.m_collisionObject);
    if (!body) return nullptr;
    // Bodies that are not compounds, and compounds without shape info, use child 0.
    const int child = body->isCompound() && result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : 0;
    return body->shapeOf(result.m_collisionObject, child);
}

// What the controller's and the wheels' casts skip.
bool filtered(const btCollisionObject* object, const btRigidBody* ignore, uint32_t mask, bool filterMask) {
    // Returns true to keep an object; the ignored object itself and triggers always go.
    if (object == ignore || isTrigger(object)) return false;
    const BulletBody* body = bodyOf(object);
    // Also drops other collision objects that belong to the same BulletBody as the ignored one.
    if (ignore && body && body == bodyOf(ignore)) return false;
    // Objects without a body pass the mask test. With filterMask set and a mask of 0, every object
    // that has a body is dropped, since nothing shares a bit with 0.
    if (filterMask && body && (body->getCollisionMask() & mask) == 0) return false;
    return true;
}

}  // namespace

// A shape an all-hits ray met, at its nearest.
struct BulletQueries::RayEntry {
    const btCollisionObject* object;
    const BulletBody::Shape* shape;
    float fraction;
    btVector3 normal;
};

namespace {

struct AllHits : btCollisionWorld::RayResultCallback {
    using Entry = BulletQueries::RayEntry;
    // Clears the shared vector on entry, so each ray starts empty while the capacity from earlier
    // rays stays.
    explicit AllHits(std::vector<Entry>& found) : entries(found) { entries.clear(); }
    std::vector<Entry>& entries;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Only triggers are left out: no ignore body and no mask apply to all-hits rays.
        // Overriding also replaces Bullet's own group and mask check.
        return !isTrigger(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const BulletBody::Shape* shape = rayShape(result);
        // Hits that map to no shape are dropped. Returning m_closestHitFraction unchanged keeps
        // the ray at full length, so Bullet goes on reporting hits beyond this one.
        if (!shape) return m_closestHitFraction;
        // Normals not yet in world space are rotated by the object's world basis; they are
        // normalized later, in raycastAll.
        const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                    : result.m_collisionObject->getWorldTransform().getBasis() *
                                                          result.m_hitNormalLocal;
        // One hit per shape: its nearest.
        for (Entry& e : entries) {
            if (e.object == result.m_collisionObject && e.shape == shape) {
                if (result.m_hitFraction < e.fraction) {
                    e.fraction = result.m_hitFraction;
                    e.normal = normal;
                }
                return m_closestHitFraction;
            }
        }
        entries.push_back(Entry{result.m_collisionObject, shape, result.m_hitFraction, normal});
        // Setting m_collisionObject makes hasHit() report true. It ends up naming the last new
        // shape met, not the nearest.
        m_collisionObject = result.m_collisionObject;
        return m_closestHitFraction;
    }
};

struct ClosestHit : btCollisionWorld::RayResultCallback {
    const btRigidBody* ignore = nullptr;
    uint32_t mask = 0;
    bool filterMask = false;
    const BulletBody::Shape* shape = nullptr;
    btVector3 normal;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // filterMask is passed as given, so the caller chooses whether the mask applies.
        return filtered(static_cast<const btCollisionObject*>(proxy->m_clientObject), ignore, mask, filterMask);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const BulletBody::Shape* met = rayShape(result);
        // A hit whose shape cannot be found leaves shape unset, so raycastClosest reports no hit
        // unless another shape is met.
        if (!met) return m_closestHitFraction;
        shape = met;
        m_collisionObject = result.m_collisionObject;
        // Lowering m_closestHitFraction to this hit makes Bullet report only nearer hits
        // afterwards, so the last stored hit is the nearest.
        m_closestHitFraction = result.m_hitFraction;
        normal = normalInWorldSpace ? result.m_hitNormalLocal
                                    : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        return result.m_hitFraction;
    }
};

// Every shape touching or inside the query object, each once.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* query = nullptr;
    std::vector<std::pair<const btCollisionObject*, const BulletBody::Shape*>> found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Only the query object itself is skipped: triggers, masks and Bullet's own filter groups
        // do not apply to overlaps.
        return static_cast<const btCollisionObject*>(proxy->m_clientObject) != query;
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override {
        // Only touching or penetrating points count (distance at most 0); points that are near but
        // apart are ignored.
        if (point.getDistance() > 0.0f) return 0.0f;
        const bool queryIsA = a->getCollisionObject() == query;
        const btCollisionObject* other = queryIsA ? b->getCollisionObject() : a->getCollisionObject();
        const BulletBody* body = bodyOf(other);
        if (!body) return 0.0f;
        // The child index comes from whichever side is not the query, so the children of a
        // compound resolve to their own shapes.
        const BulletBody::Shape* shape = body->shapeOf(other, queryIsA ? indexB : indexA);
        if (!shape) return 0.0f;
        const auto entry = std::make_pair(other, shape);
        // Several contact points on one shape give duplicate pairs; the linear search keeps the
        // first, so each shape appears once, in the order first met.
        if (std::find(found.begin(), found.end(), entry) == found.end()) found.push_back(entry);
        return 0.0f;
    }
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    const btRigidBody* ignore = nullptr;
    uint32_t mask = 0;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // The mask filter is always on for sweeps.
        return filtered(static_cast<const btCollisionObject*>(proxy->m_clientObject), ignore, mask, true);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        // A surface the capsule moves away from (it starts touching it)
        // does not stop it.
        const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                    : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                          result.m_hitNormalLocal;
        // Example: moving along (1,0,0), a wall ahead with normal (-1,0,0) gives -1 and is kept. A
        // surface behind with normal (1,0,0) gives 1 and is skipped, as is a surface grazed at a
        // dot of 0.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f) return m_closestHitFraction;
        // Kept hits go to the base callback, which records the closest one.
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

struct PenetrationCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* query = nullptr;
    const btRigidBody* ignore = nullptr;
    uint32_t mask = 0;
    btVector3 push{0, 0, 0};
    // Starts at 0, so points at distance 0 or more never count; only penetration does.
    btScalar deepest = 0.0f;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != query && filtered(object, ignore, mask, true);
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const btScalar depth = -point.getDistance();
        // Only the single deepest point is kept, not a sum; any other overlaps are left to a later
        // call.
        if (depth <= deepest) return 0.0f;
        deepest = depth;
        // The normal points from the second object to the first.
        const btVector3 direction = a->getCollisionObject() == query ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        // Example: a depth of 0.05 with direction (0,1,0) gives a push of (0,0.05,0), which moves
        // the capsule out along that normal.
        push = direction * depth;
        return 0.0f;
    }
};

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

BulletQueries::BulletQueries(btCollisionWorld& world) : m_world(world) {}
BulletQueries::~BulletQueries() = default;

void BulletQueries::raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                               std::vector<RayHit>& hits) const {
    hits.clear();
    // Clamped so that a huge or infinite maxDistance still gives a finite ray end.
    const float distance = std::min(maxDistance, kMaxDistance);
    const btVector3 from = toBullet(origin), to = toBullet(origin + direction * distance);
    AllHits callback(m_rayEntries);
    m_world.rayTest(from, to, callback);
    // Sorted by fraction so that hits come nearest first.
    std::sort(callback.entries.begin(), callback.entries.end(),
              [](const AllHits::Entry& a, const AllHits::Entry& b) { return a.fraction < b.fraction; });
    for (const AllHits::Entry& e : callback.entries) {
        RayHit hit;
        hit.nodeId = e.shape->nodeId;
        // Distances scale with the length of direction. With a direction of length 2 and
        // maxDistance 10, the ray ends 20 units away, and a hit at fraction 0.5 gets distance 5
        // while lying 10 units from the origin. For a unit direction the two agree.
        hit.distance = e.fraction * distance;
        hit.point = origin + direction * hit.distance;
        // A zero normal is passed through as it is, because normalizing it would divide by zero.
        hit.normal = fromBullet(e.normal.length2() > 0.0f ? e.normal.normalized() : e.normal);
        if (const BulletBody* body = bodyOf(e.object)) hit.body = body->getId();
        hits.push_back(hit);
    }
}

bool BulletQueries::raycastClosest(const Vector3& origin, const Vector3& direction, float maxDistance,
                                   const btRigidBody* ignore, uint32_t mask, bool filterMask, RayHit& hit) const {
    const float distance = std::min(maxDistance, kMaxDistance);
    ClosestHit callback;
    callback.ignore = ignore;
    callback.mask = mask;
    callback.filterMask = filterMask;
    m_world.rayTest(toBullet(origin), toBullet(origin + direction * distance), callback);
    // shape decides, not hasHit: it is set only for hits that map to a shape.
    if (!callback.shape) return false;
    hit.nodeId = callback.shape->nodeId;
    hit.distance = callback.m_closestHitFraction * distance;
    hit.point = origin + direction * hit.distance;
    hit.normal = fromBullet(callback.normal.length2() > 0.0f ? callback.normal.normalized() : callback.normal);
    const BulletBody* body = bodyOf(callback.m_collisionObject);
    hit.body = body ? body->getId() : kNoBody;
    return true;
}

namespace {
void collectOverlaps(btCollisionWorld& world, btCollisionObject& object, std::vector<int>& nodeIds) {
    OverlapCollector collector;
    collector.query = &object;
    world.contactTest(&object, collector);
    // nodeIds is cleared after the test and filled in first-met order. A node id can repeat when
    // several shapes carry the same node.
    nodeIds.clear();
    for (const auto& entry : collector.found) nodeIds.push_back(entry.second->nodeId);
}
}  // namespace

void BulletQueries::overlapSphere(const Vector3& center, float radius, std::vector<int>& nodeIds) const {
    nodeIds.clear();
    // !(radius >= 0) rejects NaN as well as negative radii; such input returns an empty list.
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !finite(center)) return;
    // A zero radius becomes 1e-4, so a point query still has a shape.
    btSphereShape shape(std::max(radius, 1e-4f));
    // The object lives on the stack and is never added to the world; contactTest tests it against
    // the world's objects.
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBullet(center)));
    collectOverlaps(m_world, object, nodeIds);
}

void BulletQueries::overlapBox(const Matrix4& pose, const Vector3& h, std::vector<int>& nodeIds) const {
    nodeIds.clear();
    // Only the half extents are checked, not the pose.
    if (!(h.x >= 0.0f && h.y >= 0.0f && h.z >= 0.0f) || !finite(h)) return;
    const Vector3 extents(std::max(h.x, 1e-4f), std::max(h.y, 1e-4f), std::max(h.z, 1e-4f));
    btBoxShape shape(toBullet(extents));
    // btBoxShape keeps its margin inside the given extents, so the margin is held to half the
    // smallest extent and to at most 0.04. Example: extents (0.01,1,1) give a margin of 0.005.
    shape.setMargin(std::min(0.04f, 0.5f * std::min(extents.x, std::min(extents.y, extents.z))));
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(toBullet(pose));
    collectOverlaps(m_world, object, nodeIds);
}

SweepHit BulletQueries::sweepCapsule(float radius, float height, const Vector3& from, const Vector3& to,
                                     const btRigidBody* ignore, uint32_t mask) const {
    SweepHit result;
    // btCapsuleShape lies along its local Y axis, and the identity rotations keep it upright.
    // height is the distance between the two hemisphere centres, caps not included.
    btCapsuleShape shape(radius, height);
    const btTransform start(btQuaternion::getIdentity(), toBullet(from));
    const btTransform end(btQuaternion::getIdentity(), toBullet(to));
    SweepCallback callback(start.getOrigin(), end.getOrigin());
    callback.ignore = ignore;
    callback.mask = mask;
    // An allowed penetration of 0 reports hits from first touch.
    m_world.convexSweepTest(&shape, start, end, callback, 0.0f);
    // Without a hit, the default-constructed SweepHit is returned.
    if (!callback.hasHit()) return result;
    result.hit = true;
    // fraction runs from 0 at from to 1 at to.
    result.fraction = callback.m_closestHitFraction;
    result.point = fromBullet(callback.m_hitPointWorld);
    result.normal = fromBullet(callback.m_hitNormalWorld.length2() > 0.0f ? callback.m_hitNormalWorld.normalized()
                                                                          : callback.m_hitNormalWorld);
    return result;
}

Vector3 BulletQueries::capsulePenetration(float radius, float height, const Vector3& center,
                                          const btRigidBody* ignore, uint32_t mask) const {
    btCapsuleShape shape(radius, height);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBullet(center)));
    PenetrationCollector collector;
    collector.query = &object;
    collector.ignore = ignore;
    collector.mask = mask;
    m_world.contactTest(&object, collector);
    // Zero when nothing penetrates, since push starts at zero.
    return fromBullet(collector.push);
}
