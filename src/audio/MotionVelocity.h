#pragma once
#include "base/3d/Vector3.h"

// The velocity of a listener or source that moved from `from` to `to` in
// `seconds`, in units per second as AL's Doppler effect expects. A jump
// faster than sound (a camera cut, a teleport) is no motion: it would
// bend the pitch for a moment; so is no time at all.
inline Vector3 velocityFromMotion(const Vector3& from, const Vector3& to, double seconds) {
    constexpr double kFastestMotion = 343.3;  // the default speed of sound, units per second
    if (!(seconds > 0.0)) return Vector3();
    const Vector3 velocity = (to - from) * static_cast<float>(1.0 / seconds);
    return velocity.length() > kFastestMotion ? Vector3() : velocity;
}
