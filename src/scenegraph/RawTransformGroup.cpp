#include "scenegraph/RawTransformGroup.h"

#include "scenegraph/ICharacterSet.h"

#include "base/util/RefCounted.h"
#include "scenegraph/PhysicsObject.h"

#include <utility>
#include <vector>

RawTransformGroup::RawTransformGroup(const std::string& name, bool registerEntity)
    : ScenegraphNode(name, registerEntity), m_physics(new PhysicsObject()) {
    addClassBits(kClassBit);
    m_state |= WORLD_MATRIX_STALE | ALL_LOCAL_BOUNDS_STALE | ALL_WORLD_BOUNDS_STALE;
}

RawTransformGroup::~RawTransformGroup() {
    // Children go while this node is still a transform group: a skinned
    // shape bound to this node and to a child bone unregisters from both.
    destroyHierarchy();
    // The set keeps animating its other nodes.
    setCharacterSet(nullptr);
}

int RawTransformGroup::addChild(Node* child) {
    const int index = ScenegraphNode::addChild(child);
    if (index < 0) return index;
    if (RawTransformGroup* rtg = asRawTransformGroup(child)) rtg->invalidateWorldTransform(0);
    invalidateBounds();
    return index;
}

void RawTransformGroup::removeChildAt(int index, bool destroying) {
    Node* child = getChildAt(index);
    if (!child) return;
    ScenegraphNode::removeChildAt(index, destroying);
    // A child being destroyed with its subtree needs no fresh transform.
    if (!destroying) {
        if (RawTransformGroup* rtg = asRawTransformGroup(child)) rtg->invalidateWorldTransform(0);
    }
    invalidateBounds();
}

const Matrix4* RawTransformGroup::getParentWorldTransform() {
    RawTransformGroup* parent = asRawTransformGroup(getParent());
    return parent ? &parent->getWorldTransform() : nullptr;
}

const Matrix4& RawTransformGroup::getWorldTransform() {
    if (m_state & WORLD_MATRIX_STALE) {
        const Matrix4* parentWorld = getParentWorldTransform();
        m_world = parentWorld ? Matrix4::affineProduct(*parentWorld, m_local) : m_local;
        m_state &= ~WORLD_MATRIX_STALE;
    }
    return m_world;
}

void RawTransformGroup::setLocalTransform(const Matrix4& matrix, uint32_t marker) {
    m_local = matrix;
    notifyTransformListeners(marker);
    invalidateBounds();
    invalidateWorldTransform(marker);
}

void RawTransformGroup::invalidateWorldTransform(uint32_t marker) {
    const bool simulatedChildren =
        marker == kSimulationMarker && (m_physics->getFlags() & PhysicsObject::kFlagIndependentChildren) != 0;
    // Children that keep their place in the world: their world matrices
    // as they are, taken while this node's world is still the one before
    // the change (it is cached until this node is marked stale).
    std::vector<std::pair<RawTransformGroup*, Matrix4>> kept;
    for (Node* node : getChildren()) {
        RawTransformGroup* child = asRawTransformGroup(node);
        if (child && (!child->inheritsTransform() || simulatedChildren))
            kept.emplace_back(child, child->getWorldTransform());
    }
    if (!(m_state & WORLD_MATRIX_STALE)) {
        notifyWorldTransformListeners(marker);
        m_state |= WORLD_MATRIX_STALE | ALL_WORLD_BOUNDS_STALE;
        for (Node* node : getChildren()) {
            RawTransformGroup* child = asRawTransformGroup(node);
            if (child && child->inheritsTransform() && !simulatedChildren) child->invalidateWorldTransform(marker);
        }
    }
    if (kept.empty()) return;
    // Their local matrices absorb this node's move.
    Matrix4 inverseWorld;
    if (!getWorldTransform().inverseAffine(inverseWorld)) return;
    for (auto& entry : kept) entry.first->setLocalTransform(Matrix4::affineProduct(inverseWorld, entry.second), marker);
}

void RawTransformGroup::invalidateBounds() {
    // Walk up until a node whose local spheres are all stale already: its
    // ancestors are stale too.
    for (RawTransformGroup* n = this; n; n = asRawTransformGroup(n->getParent())) {
        const bool allStale = (n->m_state & ALL_LOCAL_BOUNDS_STALE) == ALL_LOCAL_BOUNDS_STALE;
        n->m_state |= ALL_LOCAL_BOUNDS_STALE | ALL_WORLD_BOUNDS_STALE;
        if (allStale) break;
    }
}

void RawTransformGroup::mergeOwnBounds(int, BoundingSphere&) {}

const BoundingSphere& RawTransformGroup::getLocalBounds(int kind) {
    const uint32_t bit = LOCAL_BOUNDS_STALE << kind;
    BoundingSphere& sphere = m_localBounds[kind];
    if (!(m_state & bit)) return sphere;
    sphere.clear();
    mergeOwnBounds(kind, sphere);
    for (Node* node : getChildren()) {
        if (RawTransformGroup* child = asRawTransformGroup(node)) {
            const BoundingSphere& c = child->getLocalBounds(kind);
            sphere.mergeSphere(m_local.transformPoint(c.center()), c.radius() * m_local.getMaxAxisScale());
        }
    }
    m_state &= ~bit;
    return sphere;
}

const BoundingSphere& RawTransformGroup::getWorldBounds(int kind) {
    const uint32_t bit = WORLD_BOUNDS_STALE << kind;
    BoundingSphere& sphere = m_worldBounds[kind];
    if (!(m_state & bit)) return sphere;
    sphere = getLocalBounds(kind);
    if (const Matrix4* parentWorld = getParentWorldTransform()) sphere.transform(*parentWorld);
    // Keep "world sphere valid" implying "world matrix valid", so that a
    // later move of an ancestor, which stops at stale world matrices,
    // still reaches this sphere.
    getWorldTransform();
    m_state &= ~bit;
    return sphere;
}

void RawTransformGroup::setInheritTransform(bool inherit) {
    if (inherit) m_transformFlags &= ~NO_INHERIT;
    else m_transformFlags |= NO_INHERIT;
}

void RawTransformGroup::setPhysicsObject(PhysicsObject* object) { m_physics.reset(object ? object : new PhysicsObject()); }

void RawTransformGroup::setCharacterSet(ICharacterSet* characterSet) {
    if (characterSet == m_characterSet) return;
    if (characterSet) characterSet->addRef();
    ICharacterSet* previous = m_characterSet;
    m_characterSet = characterSet;
    if (previous) {
        previous->unbindNode(this);
        previous->release();
    }
}

void RawTransformGroup::copyRawFieldsTo(RawTransformGroup& copy) const {
    copy.m_transformFlags = m_transformFlags;
    copy.m_clipDistance = m_clipDistance;
    copy.setStateBit(VISIBLE, (m_state & VISIBLE) != 0);
    copy.setStateBit(CULL_OVERRIDE, (m_state & CULL_OVERRIDE) != 0);
    copy.m_userAttributes = m_userAttributes;
    copy.m_physics.reset(m_physics->createCopy(copy));
}

RawTransformGroup* RawTransformGroup::createCopy() const {
    auto* copy = new RawTransformGroup(getName());
    copy->setLocalTransform(m_local, 0);
    copyRawFieldsTo(*copy);
    return copy;
}
