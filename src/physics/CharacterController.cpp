/*
 * Moves a kinematic capsule through the physics scene by sweeps and keeps its own position in
 * m_position. move first pushes the capsule out of overlaps. moveOnce then lifts it by the step
 * offset, slides it sideways along what it meets and lowers it again. If that leaves it higher on
 * ground too steep to walk, the move is redone from the start without the step offset. The final
 * position goes to the body as a kinematic target, and the controller also listens to its scene
 * graph node for deletion and transform changes.
 */
#include "physics/CharacterController.h"

#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/RawTransformGroup.h"

#include <algorithm>
#include <cmath>

namespace {

const Vector3 kUp(0.0f, 1.0f, 0.0f);

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CharacterController::CharacterController(int id, RawTransformGroup& node, ScenegraphPhysicsContext& context,
                                         const Settings& settings)
    : m_id(id), m_nodeId(node.getId()), m_node(&node), m_context(context), m_settings(settings) {
    // The destructor removes both listeners only while m_node is set; actionPerformed clears it
    // when the node is deleted, so a deleted node is never touched.
    node.addTransformListener(this);
    node.addDeleteListener(this);
}

CharacterController::~CharacterController() {
    if (m_node) {
        m_node->removeTransformListener(this);
        m_node->removeDeleteListener(this);
    }
}

// Body and capsule both carry the node id, so query hits on the capsule report this node.
// m_position is set even when creation fails; the return value tells which case happened.
bool CharacterController::create(IPhysicsScene& scene, const Vector3& position) {
    BodyDesc desc;
    desc.kind = BodyKind::Kinematic;
    desc.pose = Matrix4::translation(position);
    desc.collisionMask = m_settings.collisionMask;
    desc.nodeId = m_nodeId;
    ShapeDesc capsule;
    capsule.type = ShapeDesc::Type::Capsule;
    capsule.radius = m_settings.radius;
    capsule.height = m_settings.height;
    capsule.skinWidth = m_settings.skinWidth;
    capsule.nodeId = m_nodeId;
    desc.shapes.push_back(capsule);
    m_body = scene.createBody(desc);
    m_position = position;
    return m_body != kNoBody;
}

void CharacterController::release(IPhysicsScene& scene) {
    if (m_body != kNoBody) scene.releaseBody(m_body);
    // Resetting to kNoBody makes a second call do nothing and makes move return 0.
    m_body = kNoBody;
}

void CharacterController::teleport(IPhysicsScene& scene, const Vector3& position) {
    // Non-finite positions are ignored, leaving the controller where it was.
    if (!finite(position)) return;
    m_position = position;
    scene.setPose(m_body, Matrix4::translation(position));
}

void CharacterController::actionPerformed(Entity*, ActionEvent event, int argument1, int) {
    if (event == ActionEvent::EntityDeleted) {
        m_node = nullptr;
        m_context.forgetControllerNode(m_id);
    } else if (event == kTransformChangedEvent &&
               static_cast<uint32_t>(argument1) != ScenegraphPhysicsContext::kSimulationMarker) {
        // A transform change whose first argument is kSimulationMarker leaves m_teleport as it is;
        // any other transform change sets it.
        m_teleport = true;
    }
}

float CharacterController::sweep(const IPhysicsScene& scene, const Vector3& from, const Vector3& motion,
                                 uint32_t mask, SweepHit& hit) const {
    const float length = motion.length();
    // Motions of kMinimumDistance or less are not swept; they count as fully free, with an empty
    // hit.
    if (length <= kMinimumDistance) {
        hit = SweepHit();
        return 1.0f;
    }
    hit = scene.sweepCapsule(m_settings.radius, m_settings.height, from, from + motion, m_body, mask);
    // Example of the step below: a motion of length 2, a hit at fraction 0.5 and a skinWidth of
    // 0.1 give (1.0 - 0.1) / 2 = 0.45. A hit nearer than the skin width gives 0.
    if (!hit.hit) return 1.0f;
    // Stop the skin width short of what was met.
    return std::max(0.0f, hit.fraction * length - m_settings.skinWidth) / length;
}

Vector3 CharacterController::slide(const IPhysicsScene& scene, const Vector3& from, const Vector3& motion,
                                   uint32_t mask, bool sidePass, float stepTop, int& flags) const {
    Vector3 position = from;
    Vector3 remaining = motion;
    // At most four sweeps. Each hit turns the rest of the motion along the surface met, and a
    // corner may need several turns.
    for (int i = 0; i < 4 && remaining.length() > kMinimumDistance; ++i) {
        SweepHit hit;
        const float fraction = sweep(scene, position, remaining, mask, hit);
        position += remaining * fraction;
        if (!hit.hit) break;
        Vector3 normal = hit.normal;
        // Slopes too steep to walk and faces above the step offset stop the
        // capsule like upright walls.
        if (sidePass && (normal.y < m_settings.slopeLimit || hit.point.y > stepTop)) {
            normal = Vector3(normal.x, 0.0f, normal.z);
            flags |= Sides;
            // A flat floor or ceiling normal flattens to zero; that leaves nothing to slide along,
            // so the slide ends.
            if (normal.lengthSquared() < 1e-8f) break;
            normal = normal.normalized();
        }
        const Vector3 left = remaining * (1.0f - fraction);
        // Removes the part of the leftover motion that goes into the surface. Example: leftover
        // (0.5,0,0) and normal (-0.6,0,0.8) give a dot of -0.3 and remaining (0.32,0,0.24).
        remaining = left - normal * left.dot(normal);
        // Stops once the slide would turn back against the original motion, so the capsule does
        // not bounce to and fro in a corner.
        if (remaining.dot(motion) <= 0.0f) break;
    }
    return position;
}

void CharacterController::recover(const IPhysicsScene& scene, uint32_t mask) {
    for (int i = 0; i < 4; ++i) {
        const Vector3 push =
            scene.capsulePenetration(m_settings.radius, m_settings.height, m_position, m_body, mask);
        // Each call gives only the deepest push, so up to four rounds clear several overlaps; a
        // tiny or non-finite push ends them.
        if (push.lengthSquared() < 1e-10f || !finite(push)) break;
        m_position += push;
    }
}

int CharacterController::moveOnce(const IPhysicsScene& scene, const Vector3& d, uint32_t mask, float stepOffset) {
    int flags = 0;
    m_steepGround = false;
    const Vector3 horizontal(d.x, 0.0f, d.z);
    const bool sideways = horizontal.lengthSquared() > kMinimumDistance * kMinimumDistance;
    // stepTop is taken before any motion, from the capsule bottom at the start position.
    const float stepTop = bottom(m_position) + stepOffset;

    // Up: the step offset (to pass over low ledges) and any upward motion.
    const float lift = sideways ? stepOffset : 0.0f;
    const float rise = lift + std::max(d.y, 0.0f);
    float lifted = 0.0f;
    if (rise > kMinimumDistance) {
        SweepHit hit;
        const float moved = rise * sweep(scene, m_position, kUp * rise, mask, hit);
        m_position += kUp * moved;
        // Only the share of rise that came from the step offset is taken back later. Example:
        // stepOffset 0.3, d.y 0.2, and a ceiling letting the capsule rise 0.4 of 0.5. lifted is
        // then 0.3, and 0.1 of upward motion remains.
        lifted = std::min(moved, lift);
        // Up is flagged only when upward motion was asked for; a ceiling met while only lifting
        // for a step does not set it.
        if (hit.hit && d.y > 0.0f) flags |= Up;
    }
    // Sideways, sliding along what it meets.
    if (sideways) m_position = slide(scene, m_position, horizontal, mask, true, stepTop, flags);
    // Down: back by the lift and any downward motion.
    const float drop = lifted + std::max(-d.y, 0.0f);
    if (drop > kMinimumDistance) {
        SweepHit hit;
        // The down sweep starts wherever the slide ended.
        m_position -= kUp * (drop * sweep(scene, m_position, kUp * -drop, mask, hit));
        if (hit.hit) {
            flags |= Down;
            // The round bottom meets the edge of a ledge at a slant: what
            // counts is the surface under the capsule's axis.
            m_steepGround = hit.normal.y < m_settings.slopeLimit && !walkableBelow(scene, mask, stepOffset);
        }
    }
    return flags;
}

bool CharacterController::walkableBelow(const IPhysicsScene& scene, uint32_t mask, float stepOffset) const {
    // Half the height plus the radius reaches from the centre to the capsule's bottom; the step
    // offset and skin width extend the ray below that.
    const float reach = 0.5f * m_settings.height + m_settings.radius + stepOffset + m_settings.skinWidth;
    RayHit ground;
    // The ray starts at the capsule's centre and skips the controller's own body.
    return scene.raycastFiltered(m_position, -kUp, reach, m_body, mask, ground) &&
           ground.normal.y >= m_settings.slopeLimit;
}

int CharacterController::move(IPhysicsScene& scene, const Vector3& displacement, uint32_t mask) {
    // With no body or a non-finite displacement, nothing moves, and both the result and m_flags
    // become 0.
    if (m_body == kNoBody || !finite(displacement)) return m_flags = 0;
    recover(scene, mask);
    const Vector3 start = m_position;
    int flags = moveOnce(scene, displacement, mask, m_settings.stepOffset);
    // Standing higher on a slope too steep to walk: the step offset carried
    // it up. Without it, the slope stops the capsule like a wall.
    if (m_steepGround && m_position.y > start.y + 1e-4f) {
        // Retries from the position after recovery with a step offset of 0; recover is not run
        // again.
        m_position = start;
        flags = moveOnce(scene, displacement, mask, 0.0f);
    }
    m_flags = flags;
    // Only the final position reaches the body, as a kinematic target.
    scene.setKinematicTarget(m_body, Matrix4::translation(m_position));
    return flags;
}
