/*
 * Keeps a translation, Euler rotation and scale alongside the local matrix and keeps the two in
 * step lazily. Setting the matrix directly only marks the components stale, and every getter and
 * setter first refreshes them by decomposing the matrix. Each setter then changes its component,
 * and composeLocalTransform rebuilds the matrix, notifies the transform listeners and invalidates
 * the bounds and the world transform.
 */
#include "scenegraph/TransformGroup.h"

#include <cmath>

TransformGroup::TransformGroup(const std::string& name, bool registerEntity) : RawTransformGroup(name, registerEntity) {
    addClassBits(kClassBit);
}

// Decomposition is deferred until a component is read.
void TransformGroup::setLocalTransform(const Matrix4& matrix, uint32_t marker) {
    RawTransformGroup::setLocalTransform(matrix, marker);
    m_state |= COMPONENTS_STALE;
}

namespace {
// Column lengths within 1e-5 of one snap to exactly one, so rounding in a pure rotation doesn't
// read as scale: 0.999995 becomes 1, 0.9999 stays.
float snapUnitScale(float s) { return (s > 0.99999f && s < 1.00001f) ? 1.0f : s; }
}  // namespace

void TransformGroup::refreshComponents() {
    if (!(m_state & COMPONENTS_STALE)) return;
    m_translation = m_local.getTranslation();
    // Scale is the length of each axis column, so a mirrored axis reads as a positive scale.
    m_scale = Vector3(snapUnitScale(m_local.getColumn(0).length()), snapUnitScale(m_local.getColumn(1).length()),
                      snapUnitScale(m_local.getColumn(2).length()));
    // Angles from the normalised axes: a scaled matrix would otherwise give
    // wrong angles, or NaN when a scaled component passes 1.
    m_rotation = m_local.getEulerAngles();
    m_state &= ~COMPONENTS_STALE;
}

void TransformGroup::composeLocalTransform() {
    refreshComponents();
    m_local = Matrix4::compose(m_translation, m_rotation, m_scale);
    notifyTransformListeners(0);
    invalidateBounds();
    invalidateWorldTransform(0);
    // The matrix was just composed from the components, so the two agree.
    m_state &= ~COMPONENTS_STALE;
}

const Vector3& TransformGroup::getTranslation() {
    refreshComponents();
    return m_translation;
}

const Vector3& TransformGroup::getRotation() {
    refreshComponents();
    return m_rotation;
}

const Vector3& TransformGroup::getScale() {
    refreshComponents();
    return m_scale;
}

void TransformGroup::setTranslation(const Vector3& t) {
    // Refreshing first matters: while stale, composing would use the old cached rotation and scale
    // and discard the matrix set through setLocalTransform.
    refreshComponents();
    m_translation = t;
    composeLocalTransform();
}

void TransformGroup::setRotation(const Vector3& r) {
    refreshComponents();
    m_rotation = r;
    composeLocalTransform();
}

void TransformGroup::setScale(const Vector3& s) {
    refreshComponents();
    m_scale = s;
    composeLocalTransform();
}

void TransformGroup::setComponents(const Vector3& t, const Vector3& r, const Vector3& s) {
    refreshComponents();
    m_translation = t;
    m_rotation = r;
    m_scale = s;
    composeLocalTransform();
}

bool TransformGroup::setDirection(const Vector3& direction, const Vector3& up) {
    const Vector3 d = direction.normalized();
    const Vector3 x = up.cross(d);
    // A zero direction, or an up vector along it, defines no rotation: keep
    // the current one.
    if (d.lengthSquared() == 0.0f || x.lengthSquared() < 1e-12f) return false;
    // The axes are unit length, so the scale is reset to one; for direction (0, 0, 1) and up (0,
    // 1, 0), x is (1, 0, 0) and y is (0, 1, 0), the identity rotation.
    const Vector3 xn = x.normalized();
    const Vector3 y = d.cross(xn);
    Matrix4 m;
    m.setColumn(0, xn);
    m.setColumn(1, y);
    m.setColumn(2, d);
    m.setTranslation(getTranslation());
    // Goes through setLocalTransform, so the components are derived again on the next read.
    setLocalTransform(m, 0);
    return true;
}

void TransformGroup::setWorldPosition(const Vector3& position) {
    Matrix4 world = getWorldTransform();
    world.setTranslation(position);
    Matrix4 local = world;
    // Without a parent the world matrix is the local one; a parent world matrix that can't be
    // inverted leaves the node unchanged.
    if (const Matrix4* parentWorld = getParentWorldTransform()) {
        Matrix4 inverseParent;
        if (!parentWorld->inverseAffine(inverseParent)) return;
        local = Matrix4::affineProduct(inverseParent, world);
    }
    refreshComponents();
    // Only rotation and translation come from the computed local matrix; the cached scale is kept.
    m_rotation = local.getEulerAngles();
    m_translation = local.getTranslation();
    composeLocalTransform();
}

void TransformGroup::copyComponentsTo(TransformGroup& copy) const {
    // The source may hold a stale component set; its matrix is the truth.
    TransformGroup& self = const_cast<TransformGroup&>(*this);
    // The getters refresh the cache, hence the const_cast; setComponents composes the copy's
    // matrix once before the raw fields follow.
    copy.setComponents(self.getTranslation(), self.getRotation(), self.getScale());
    copyRawFieldsTo(copy);
}

RawTransformGroup* TransformGroup::createCopy() const {
    // The copy is registered as an entity by default and belongs to the caller.
    auto* copy = new TransformGroup(getName());
    copyComponentsTo(*copy);
    return copy;
}
