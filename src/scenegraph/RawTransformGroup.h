#pragma once
#include "base/3d/BoundingSphere.h"
#include "base/3d/Matrix4.h"
#include "scenegraph/ScenegraphNode.h"

#include <memory>

class PhysicsObject;
class ICharacterSet;

// A node with a local matrix, a cached world matrix and cached bounding
// spheres of the three bound kinds.
class RawTransformGroup : public ScenegraphNode {
public:
    static constexpr uint32_t kClassBit = 0x20;
    static constexpr float kDefaultClipDistance = 1000000.0f;
    static constexpr uint32_t kDefaultObjectMask = 0xffff;

    enum TransformFlags : uint32_t { OCCLUDER = 1u << 0, NO_INHERIT = 1u << 1 };

    explicit RawTransformGroup(const std::string& name, bool registerEntity = true);
    ~RawTransformGroup() override;

    const char* getClassName() const override { return "RawTransformGroup"; }

    int addChild(Node* child) override;
    void removeChildAt(int index, bool destroying) override;

    void invalidateWorldTransform(uint32_t marker) override;
    const BoundingSphere& getLocalBounds(int kind) override;
    const BoundingSphere& getWorldBounds(int kind);
    virtual void setLocalTransform(const Matrix4& matrix, uint32_t marker);
    virtual const Matrix4& getWorldTransform();
    virtual void invalidateBounds();

    const Matrix4& getLocalTransform() const { return m_local; }
    // The parent's world matrix, or null at a root.
    const Matrix4* getParentWorldTransform();

    uint32_t getTransformFlags() const { return m_transformFlags; }
    void setTransformFlags(uint32_t flags) { m_transformFlags = flags; }
    bool inheritsTransform() const { return (m_transformFlags & NO_INHERIT) == 0; }
    void setInheritTransform(bool inherit);

    float getClipDistance() const { return m_clipDistance; }
    void setClipDistance(float d) { m_clipDistance = d; }
    uint32_t getObjectMask() const { return m_objectMask; }
    void setObjectMask(uint32_t mask) { m_objectMask = mask; }

    PhysicsObject* getPhysicsObject() const { return m_physics.get(); }
    // Takes ownership; null puts back a plain object.
    void setPhysicsObject(PhysicsObject* object);

    // The counted character set animating this subtree (null when none).
    ICharacterSet* getCharacterSet() const { return m_characterSet; }
    // Binds the node to a set (counted); a previous set lets go of it.
    void setCharacterSet(ICharacterSet* characterSet);
    // For a set that is being destroyed: forgets it without a release.
    void detachCharacterSet() { m_characterSet = nullptr; }

    // A new node of the same class with the same name and this node's own
    // fields (not the children); see NodeCloner.
    virtual RawTransformGroup* createCopy() const;

protected:
    // Merges what this node itself contributes to the local sphere of the
    // kind (shapes, lights, audio sources override it).
    virtual void mergeOwnBounds(int kind, BoundingSphere& sphere);
    // Copies the fields clone and instancing carry over to `copy`.
    void copyRawFieldsTo(RawTransformGroup& copy) const;

    // What the visibility walks read for every node comes first, close
    // together: a walk over a large scene is bound by memory traffic.
private:
    uint32_t m_objectMask = kDefaultObjectMask;
    float m_clipDistance = kDefaultClipDistance;

protected:
    // The shape flags of a Shape (zero for other nodes), kept here for the
    // same reason.
    uint32_t m_shapeFlags = 0;
    BoundingSphere m_worldBounds[BOUND_KIND_COUNT];
    Matrix4 m_world;
    Matrix4 m_local;
    BoundingSphere m_localBounds[BOUND_KIND_COUNT];

private:
    uint32_t m_transformFlags = 0;
    std::unique_ptr<PhysicsObject> m_physics;
    ICharacterSet* m_characterSet = nullptr;
};

// The node as a RawTransformGroup, or null (a class-bit test, no RTTI).
inline RawTransformGroup* asRawTransformGroup(Node* node) {
    return node && node->hasClassBits(RawTransformGroup::kClassBit) ? static_cast<RawTransformGroup*>(node) : nullptr;
}
