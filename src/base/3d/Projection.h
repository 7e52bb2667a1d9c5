#pragma once
// Camera matrices in the GL convention (the camera looks down -Z, clip
// space z in [-1, 1]).

#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

namespace projection {

// A symmetric perspective projection.
Matrix4 perspective(float fovyDegrees, float aspect, float nearClip, float farClip);
// Window pixels: (0, 0) the lower left corner, (width, height) the upper
// right, z kept in [-1, 1].
Matrix4 pixelOrthographic(int width, int height);
// An off-centre perspective projection (stereo eyes).
Matrix4 frustum(float left, float right, float bottom, float top, float nearClip, float farClip);
// The reflection at the plane through `origin` with unit normal `normal`.
Matrix4 mirror(const Vector3& normal, const Vector3& origin);
// `projection` with its near plane moved onto that mirror plane as the
// mirrored view sees it, so nothing behind the mirror is drawn.
Matrix4 oblique(const Matrix4& projection, const Matrix4& mirroredView, const Vector3& normal, const Vector3& origin);

}  // namespace projection
