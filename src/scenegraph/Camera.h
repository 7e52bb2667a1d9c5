#pragma once
#include "scenegraph/TransformGroup.h"

// A viewpoint looking along its local -Z axis.
class Camera : public TransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x8000;
    static constexpr float kDefaultEyeSeparation = 0.1f;
    static constexpr float kDefaultFocalDistance = 3.0f;

    Camera(const std::string& name, float fovy, float nearClip, float farClip, bool registerEntity = true);

    const char* getClassName() const override { return "Camera"; }

    float getFovy() const { return m_fovy; }
    void setFovy(float degrees) { m_fovy = degrees; }
    float getNearClip() const { return m_near; }
    void setNearClip(float d) { m_near = d; }
    float getFarClip() const { return m_far; }
    void setFarClip(float d) { m_far = d; }
    float getEyeSeparation() const { return m_eyeSeparation; }
    void setEyeSeparation(float v) { m_eyeSeparation = v; }
    float getFocalDistance() const { return m_focalDistance; }
    void setFocalDistance(float v) { m_focalDistance = v; }

    // The perspective projection for the aspect ratio (width / height).
    Matrix4 getProjectionMatrix(float aspect) const;
    // The inverse of the world matrix (identity when singular).
    Matrix4 getViewMatrix();

    // Moves the camera relative to a target point (spring towards it, then
    // along its own Z axis), keeping its world rotation.
    void aim(const Vector3& target, float forwardOffset, float rate, float spring);

    RawTransformGroup* createCopy() const override;

private:
    float m_fovy;
    float m_near;
    float m_far;
    float m_eyeSeparation = kDefaultEyeSeparation;
    float m_focalDistance = kDefaultFocalDistance;
};

inline Camera* asCamera(Node* node) {
    return node && node->hasClassBits(Camera::kClassBit) ? static_cast<Camera*>(node) : nullptr;
}
