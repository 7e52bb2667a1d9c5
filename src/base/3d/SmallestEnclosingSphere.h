#pragma once
#include "base/3d/BoundingSphere.h"
#include "base/3d/Vector3.h"

#include <cstddef>

// The exact smallest sphere enclosing a point set (move-to-front with
// pivoting, double precision). No points give centre 0 and radius 0.
BoundingSphere computeSmallestEnclosingSphere(const Vector3* points, size_t count);
// The same over points spaced `stride` bytes apart (interleaved vertices).
BoundingSphere computeSmallestEnclosingSphere(const float* firstPoint, size_t count, size_t strideBytes);
