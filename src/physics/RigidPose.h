#pragma once
#include "base/3d/Matrix4.h"

// Splitting a node's world matrix into the rigid pose physics uses and
// the scale (and shear) left over, which shapes bake into their points.
namespace rigidpose {

// The rotation (orthonormalised axes, x first) and translation of `m`.
Matrix4 rigidPart(const Matrix4& m);
// inverse(rigidPart(m)) * m without the translation: what the rigid pose
// leaves to the shape.
Matrix4 scalePart(const Matrix4& m);
// True when the axes of `m` have unit length (within `tolerance`).
bool hasUnitScale(const Matrix4& m, float tolerance = 1e-3f);
// Rigid inverse (transpose of the rotation).
Matrix4 inverse(const Matrix4& rigid);
// Whether every element is finite.
bool isFinite(const Matrix4& m);

}  // namespace rigidpose
