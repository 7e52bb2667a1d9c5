/*
 * Keeps a shape's geometry, materials, flags and skin binding, and tells the renderer through the
 * stale flag when its cached render object must be rebuilt. Changing the geometry, the materials
 * or the flags marks the render object stale, and setRenderObject clears that mark again. bindSkin
 * stores, for each bone, the inverse of the bone's world matrix taken relative to the shape, and
 * listens for bone deletion and for moves of the first bone. Bounds come from the geometry's
 * sphere, placed by the first bone when skinned and by the local matrix otherwise.
 */
#include "scenegraph/Shape.h"

#include "base/util/Log.h"
#include "scenegraph/DynamicGeometry.h"
#include "scenegraph/VisibilityWalker.h"

#include <algorithm>

// The class bit is what asShape tests before casting.
Shape::Shape(const std::string& name, bool registerEntity) : TransformGroup(name, registerEntity) {
    addClassBits(kClassBit);
}

// Unbinding first removes this shape's listeners from its bones; dropping the geometry also ends
// its dynamic-geometry user entry and its traversal listener.
Shape::~Shape() {
    unbindSkin(false, nullptr);
    setGeometry(nullptr);
    clearMaterials();
}

void Shape::setGeometry(Geometry* geometry) {
    // Setting the same geometry again changes nothing, not even the flags or the skin binding.
    if (geometry == m_geometry.get()) return;
    if (m_geometry && m_geometry->isDynamic()) static_cast<DynamicGeometry*>(m_geometry.get())->removeUser(this);
    if (m_geometry && m_geometry->getTraversalListener()) removeTraversalListener(m_geometry->getTraversalListener());
    m_geometry.reset(geometry);
    if (geometry && geometry->isDynamic()) static_cast<DynamicGeometry*>(geometry)->addUser(this);
    if (geometry && geometry->getTraversalListener()) addTraversalListener(geometry->getTraversalListener());
    // Only SKINNED and VERTEX_COLORS follow the geometry's attributes and the other flag bits stay
    // as they were; a null geometry clears both.
    const uint32_t attributes = geometry ? geometry->getAttributeFlags() : 0;
    m_shapeFlags &= ~(SKINNED | VERTEX_COLORS);
    if (attributes & Geometry::ATTRIBUTE_SKIN_WEIGHTS) m_shapeFlags |= SKINNED;
    if (attributes & Geometry::ATTRIBUTE_COLORS) m_shapeFlags |= VERTEX_COLORS;
    m_renderObjectStale = true;
    // Bones bound against the previous geometry are released, so bindSkin must be called again for
    // the new one.
    unbindSkin(false, nullptr);
    invalidateBounds();
}

void Shape::addMaterial(ShapeMaterial* material) {
    if (!material) return;
    m_materials.emplace_back(material);
    // Unlike a flag change, a material change discards the render object outright instead of only
    // marking it stale.
    m_renderObject.reset();
    m_renderObjectStale = true;
}

void Shape::clearMaterials() {
    m_materials.clear();
    m_renderObject.reset();
    m_renderObjectStale = true;
}

void Shape::setShapeFlags(uint32_t bits) {
    // Returns without marking stale when every bit is already set, so repeated calls don't force a
    // rebuild.
    if ((m_shapeFlags | bits) == m_shapeFlags) return;
    m_shapeFlags |= bits;
    m_renderObjectStale = true;
}

void Shape::clearShapeFlags(uint32_t bits) {
    // Likewise a no-op when none of the bits is set.
    if ((m_shapeFlags & ~bits) == m_shapeFlags) return;
    m_shapeFlags &= ~bits;
    m_renderObjectStale = true;
}

void Shape::setRenderObject(std::unique_ptr<ShapeRenderObject> object) {
    m_renderObject = std::move(object);
    m_renderObjectStale = false;
}

// Copies exactly four floats, so values must point to at least four; a new name gets an entry, an
// existing one is overwritten.
void Shape::setShaderParameter(const std::string& name, const float* values) {
    std::array<float, 4>& v = m_shaderParameters[name];
    std::copy(values, values + 4, v.begin());
}

void Shape::setCustomTexture(const std::string& name, ITextureObject* texture) {
    if (texture) m_customTextures[name] = texture;
    else m_customTextures.erase(name);
}

// Listeners are not removed from a bone that is being deleted. m_boneEntities[0] is the first
// bone, the only one carrying the world-transform listener.
void Shape::unbindSkin(bool boneDying, const Entity* dyingBone) {
    if (!m_bones.empty()) {
        if (!(boneDying && m_boneEntities[0] == dyingBone)) m_bones[0]->removeWorldTransformListener(this);
        for (Entity* bone : m_boneEntities)
            if (!(boneDying && bone == dyingBone)) bone->removeDeleteListener(this);
    }
    m_bones.clear();
    m_boneEntities.clear();
    m_inverseBind.clear();
    m_skeletonReference.setIdentity();
}

void Shape::bindSkin(const std::vector<RawTransformGroup*>& bones) {
    unbindSkin(false, nullptr);
    // Without skin weights in the geometry no bone is bound and the shape stays unbound. Exceeding
    // kMaxBones only logs a warning; all bones are still bound.
    if (m_geometry && (m_geometry->getAttributeFlags() & Geometry::ATTRIBUTE_SKIN_WEIGHTS)) {
        if (static_cast<int>(bones.size()) > kMaxBones) logger() << "Warning: Max bones per mesh limit exceeded\n";
        for (size_t i = 0; i < bones.size(); ++i) {
            RawTransformGroup* bone = bones[i];
            // A null bone anywhere unbinds the whole list: with {a, null, b}, a is dropped again
            // and the loop stops before b.
            if (!bone) {
                m_bones.clear();
                m_inverseBind.clear();
                m_skeletonReference.setIdentity();
                m_shapeFlags &= ~SKINNED;
                m_renderObjectStale = true;
                break;
            }
            m_bones.push_back(bone);
            // The skin is drawn with the shape's own matrix, so the bones are
            // taken relative to the shape, at binding as at draw time: a
            // character then moves as one whether its root, its skeleton or
            // its shape moves (a reference fixed at binding applied a moved
            // root twice).
            if (i == 0) getWorldTransform().inverseAffine(m_skeletonReference);
            Matrix4 inverse;
            // B_i = inverse(R * W_i), with R the inverse of the shape's world matrix at binding,
            // so right after binding getBoneMatrix, R * W_i * B_i, is the identity for every bone.
            Matrix4::affineProduct(m_skeletonReference, bone->getWorldTransform()).inverseAffine(inverse);
            m_inverseBind.push_back(inverse);
        }
    }
    for (RawTransformGroup* bone : m_bones) {
        Entity* e = bone;
        // A bone listed twice gets one delete listener.
        if (std::find(m_boneEntities.begin(), m_boneEntities.end(), e) != m_boneEntities.end()) continue;
        m_boneEntities.push_back(e);
        // A bone deleted while bound unbinds the shape.
        e->addDeleteListener(this);
    }
    if (!m_bones.empty()) {
        // The first bone is kept at the front of m_boneEntities, which unbindSkin relies on; only
        // it reports world-transform changes, and those refresh the bounds.
        m_boneEntities.erase(std::find(m_boneEntities.begin(), m_boneEntities.end(), m_bones[0]));
        m_boneEntities.insert(m_boneEntities.begin(), m_bones[0]);
        m_bones[0]->addWorldTransformListener(this);
    }
    m_skinBounds = BoundingSphere();
    invalidateBounds();
}

Matrix4 Shape::currentSkeletonReference() {
    Matrix4 reference;
    // A shape whose world matrix can't be inverted, such as one scaled to zero, falls back to the
    // reference taken at binding.
    if (!getWorldTransform().inverseAffine(reference)) reference = m_skeletonReference;
    return reference;
}

// i must be below the bone count; there is no range check.
Matrix4 Shape::getBoneMatrix(int i, const Matrix4& reference) {
    return Matrix4::affineProduct(Matrix4::affineProduct(reference, m_bones[i]->getWorldTransform()), m_inverseBind[i]);
}

void Shape::actionPerformed(Entity* source, ActionEvent event, int, int) {
    if (event == ActionEvent::EntityDeleted) {
        // Deletion of an entity that isn't one of the bones is ignored.
        if (std::find(m_boneEntities.begin(), m_boneEntities.end(), source) == m_boneEntities.end()) return;
        unbindSkin(true, source);
        m_shapeFlags &= ~SKINNED;
        m_renderObjectStale = true;
        invalidateBounds();
    } else if (event == kGeometryChangedEvent || event == kWorldTransformChangedEvent) {
        invalidateBounds();
    }
}

void Shape::mergeOwnBounds(int kind, BoundingSphere& sphere) {
    // Only geometry bounds come from the shape itself; other kinds, and a shape without geometry,
    // add nothing.
    if (kind != BOUNDS_GEOMETRY || !m_geometry) return;
    if (!m_bones.empty() && (m_shapeFlags & SKINNED)) {
        // A skinned mesh follows its first bone, not its own node.
        const Matrix4 m = Matrix4::affineProduct(m_local, getBoneMatrix(0, currentSkeletonReference()));
        m_skinBounds = m_geometry->getBoundingSphere();
        m_skinBounds.transform(m);
        // The sphere is already transformed, so it is merged with no matrix.
        sphere.merge(m_skinBounds, nullptr);
        return;
    }
    sphere.merge(m_geometry->getBoundingSphere(), &m_local);
}

RawTransformGroup* Shape::createCopy() const {
    auto* copy = new Shape(getName());
    copyComponentsTo(*copy);
    if (m_geometry) copy->setGeometry(m_geometry->getGeometryForCopy());
    for (const RefPtr<ShapeMaterial>& m : m_materials) copy->addMaterial(m.get());
    // Flags are copied after setGeometry, which would otherwise recompute SKINNED and
    // VERTEX_COLORS; the geometry comes from getGeometryForCopy, the materials are shared, and the
    // copy is bound to no bones.
    copy->m_shapeFlags = m_shapeFlags;
    copy->m_shaderParameters = m_shaderParameters;
    copy->m_renderObjectStale = true;
    return copy;
}
