#pragma once
#include "base/3d/Vector3.h"
#include "scenegraph/RawTransformGroup.h"

// A transform node described by translation, Euler rotation (radians) and
// scale. While COMPONENTS_STALE is set the local matrix is authoritative
// and the components are recomputed from it before use.
class TransformGroup : public RawTransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x40;

    explicit TransformGroup(const std::string& name, bool registerEntity = true);

    const char* getClassName() const override { return "TransformGroup"; }

    void setLocalTransform(const Matrix4& matrix, uint32_t marker) override;

    const Vector3& getTranslation();
    const Vector3& getRotation();
    const Vector3& getScale();
    void setTranslation(const Vector3& t);
    void setRotation(const Vector3& r);
    void setScale(const Vector3& s);
    // All three at once, composed once.
    void setComponents(const Vector3& translation, const Vector3& rotation, const Vector3& scale);
    // Local rotation with +Z along the direction; keeps the translation,
    // resets the scale. False (nothing changed) when the direction is zero
    // or parallel to the up vector.
    bool setDirection(const Vector3& direction, const Vector3& up);

    // Moves the node so that its world position is `position`, keeping its
    // world rotation.
    void setWorldPosition(const Vector3& position);

    RawTransformGroup* createCopy() const override;

protected:
    void refreshComponents();
    void composeLocalTransform();
    void copyComponentsTo(TransformGroup& copy) const;

private:
    Vector3 m_translation;
    Vector3 m_rotation;
    Vector3 m_scale{1.0f, 1.0f, 1.0f};
};

inline TransformGroup* asTransformGroup(Node* node) {
    return node && node->hasClassBits(TransformGroup::kClassBit) ? static_cast<TransformGroup*>(node) : nullptr;
}
