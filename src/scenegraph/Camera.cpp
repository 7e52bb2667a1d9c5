/*
 * Implements the camera's perspective projection, a view matrix that inverts the world transform,
 * a spring-like move towards a target point, and copying.
 */
#include "scenegraph/Camera.h"

#include <cmath>

Camera::Camera(const std::string& name, float fovy, float nearClip, float farClip, bool registerEntity)
    : TransformGroup(name, registerEntity), m_fovy(fovy), m_near(nearClip), m_far(farClip) {
    addClassBits(kClassBit);
}

Matrix4 Camera::getProjectionMatrix(float aspect) const {
    // f is the cotangent of half the vertical field of view, which is converted from degrees. For
    // 90 degrees, f = 1.
    const float f = 1.0f / std::tan(m_fovy * (3.1415927f / 180.0f) * 0.5f);
    Matrix4 p;
    for (float& v : p.m) v = 0.0f;
    // A zero aspect would divide by zero, so the horizontal scale then falls back to f.
    p[0] = aspect != 0.0f ? f / aspect : f;
    p[5] = f;
    p[10] = -(m_far + m_near) / (m_far - m_near);
    p[11] = -1.0f;
    p[14] = -2.0f * m_far * m_near / (m_far - m_near);
    return p;
}

Matrix4 Camera::getViewMatrix() {
    Matrix4 view;
    getWorldTransform().inverseAffine(view);
    return view;
}

void Camera::aim(const Vector3& target, float forwardOffset, float rate, float spring) {
    const Matrix4& world = getWorldTransform();
    Vector3 p = world.getTranslation();
    const Vector3 d = p - target;
    const float s = d.lengthSquared();
    // Within a squared distance of 0.001 the pull is skipped. Beyond that, the step includes a
    // 0.00065 / s² term, so it grows sharply as the camera nears the target.
    if (s > 0.001f) p -= d * (rate * (spring + 0.00065f / (s * s)));
    // Column 2 of the world matrix is the camera's local Z axis, so a positive offset moves along
    // +Z.
    p += world.getColumn(2).normalized() * forwardOffset;
    setWorldPosition(p);
}

RawTransformGroup* Camera::createCopy() const {
    // Stereo settings start at their defaults in the copy.
    auto* copy = new Camera(getName(), m_fovy, m_near, m_far);
    copyComponentsTo(*copy);
    return copy;
}
