#pragma once
#include "base/3d/Vector3.h"

// The interpolation rules of clip sampling.
namespace animmath {

constexpr float kTwoPi = 6.28318530718f;

inline float lerp(float a, float b, float s) {
    if (s <= 0.0f) return a;
    if (s >= 1.0f) return b;
    return a + s * (b - a);
}

inline Vector3 lerp(const Vector3& a, const Vector3& b, float s) {
    return Vector3(lerp(a.x, b.x, s), lerp(a.y, b.y, s), lerp(a.z, b.z, s));
}

// Per Euler angle, the shorter way round.
inline float angleLerp(float a, float b, float s) {
    if (s <= 0.0f) return a;
    if (s >= 1.0f) return b;
    float d = b - a;
    const float magnitude = d < 0.0f ? -d : d;
    if (magnitude > kTwoPi - magnitude) d = d > 0.0f ? d - kTwoPi : d + kTwoPi;
    return a + s * d;
}

inline Vector3 angleLerp(const Vector3& a, const Vector3& b, float s) {
    return Vector3(angleLerp(a.x, b.x, s), angleLerp(a.y, b.y, s), angleLerp(a.z, b.z, s));
}

inline float smooth(float f) { return f * f * (3.0f - 2.0f * f); }

}  // namespace animmath
