#pragma once
#include "base/3d/Vector3.h"

// The interpolation rules of clip sampling.
namespace animmath {

constexpr float kTwoPi = 6.28318530718f;

// Clamped to the segment and exact at both ends; written without branches
// (the blend runs for every bone and track each frame).
inline float clamp01(float s) { return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s); }

inline float lerp(float a, float b, float s) {
    const float c = clamp01(s);
    return (1.0f - c) * a + c * b;
}

inline Vector3 lerp(const Vector3& a, const Vector3& b, float s) {
    return Vector3(lerp(a.x, b.x, s), lerp(a.y, b.y, s), lerp(a.z, b.z, s));
}

// Per Euler angle, the shorter way round.
inline float angleLerp(float a, float b, float s) {
    const float c = clamp01(s);
    float d = b - a;
    const float magnitude = d < 0.0f ? -d : d;
    const float wrap = magnitude > kTwoPi - magnitude ? (d > 0.0f ? kTwoPi : -kTwoPi) : 0.0f;
    d -= wrap;
    return c >= 1.0f ? b : a + c * d;
}

inline Vector3 angleLerp(const Vector3& a, const Vector3& b, float s) {
    return Vector3(angleLerp(a.x, b.x, s), angleLerp(a.y, b.y, s), angleLerp(a.z, b.z, s));
}

inline float smooth(float f) { return f * f * (3.0f - 2.0f * f); }

}  // namespace animmath
