/*
 * Builds 4 x 4 camera matrices stored column by column (entry column * 4 + row, as mirror's
 * indexing shows). perspective and frustum start from a zeroed matrix, while pixelOrthographic and
 * mirror set only some entries of a default-constructed Matrix4. oblique takes a finished
 * projection and rewrites its third row so that its near plane lies on a plane given in
 * mirrored-view space.
 */
#include "base/3d/Projection.h"

#include <cmath>

namespace projection {
namespace {
const float kDegToRad = 3.1415927f / 180.0f;
float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
}  // namespace

Matrix4 perspective(float fovyDegrees, float aspect, float n, float f) {
    Matrix4 m;
    for (float& v : m.m) v = 0.0f;
    // t is the cotangent of half the vertical angle; for 90 degrees t = 1, so y = -z lands on the
    // top clip edge.
    const float t = 1.0f / std::tan(fovyDegrees * kDegToRad * 0.5f);
    m[0] = t / aspect;
    m[5] = t;
    // With m[14], maps view z = -n to clip depth -1 and z = -f to +1.
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    return m;
}

Matrix4 pixelOrthographic(int width, int height) {
    Matrix4 m;
    // For width 800, x = 0 gives 0 * 2 / 800 - 1 = -1 and x = 800 gives +1.
    m[0] = 2.0f / static_cast<float>(width);
    m[5] = 2.0f / static_cast<float>(height);
    m[10] = -1.0f;
    m[12] = -1.0f;
    m[13] = -1.0f;
    return m;
}

Matrix4 frustum(float l, float r, float b, float t, float n, float f) {
    Matrix4 m;
    for (float& v : m.m) v = 0.0f;
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    return m;
}

Matrix4 mirror(const Vector3& n, const Vector3& origin) {
    Matrix4 r;
    // Upper 3 x 3 block is I - 2 n n^T, a reflection only when n has unit length.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r[c * 4 + row] = (c == row ? 1.0f : 0.0f) - 2.0f * n[row] * n[c];
    // The plane is n . x + d = 0; the translation -2 d n moves points across it. For n = (0, 1, 0)
    // and origin (0, 3, 0), y = 0 maps to y = 6.
    const float d = -n.dot(origin);
    r.setTranslation(n * (-2.0f * d));
    return r;
}

Matrix4 oblique(const Matrix4& projection, const Matrix4& mirroredView, const Vector3& normal, const Vector3& origin) {
    const Vector3 n = mirroredView.transformDirection(normal).normalized();
    const Vector3 p = mirroredView.transformPoint(origin);
    // The clip plane in mirrored-view space; flipping makes c[3] <= 0, so the eye at the origin
    // lies on its non-positive side.
    float c[4] = {n.x, n.y, n.z, -n.dot(p)};
    if (c[3] > 0.0f)
        for (float& v : c) v = -v;
    Matrix4 m = projection;
    // These entries are divisors below; a matrix with any of them zero is returned unchanged.
    if (m[0] == 0.0f || m[5] == 0.0f || m[14] == 0.0f) return m;
    // q is the view-space point of the frustum corner facing away from the plane, found through
    // the inverse of a perspective matrix of this file's shape.
    const float q[4] = {(sign(c[0]) + m[8]) / m[0], (sign(c[1]) + m[9]) / m[5], -1.0f, (1.0f + m[10]) / m[14]};
    const float dot = c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3];
    if (dot == 0.0f) return m;
    // The new third row is s * c minus the fourth row (0, 0, -1, 0), which puts the near plane on
    // c and the far plane through q.
    const float s = 2.0f / dot;
    m[2] = s * c[0];
    m[6] = s * c[1];
    m[10] = s * c[2] + 1.0f;
    m[14] = s * c[3];
    return m;
}

}  // namespace projection
