#pragma once
#include "base/3d/Vector3.h"

// One live particle, in the frame of the shape showing its system.
struct Particle {
    Vector3 position;
    Vector3 velocity;  // units per millisecond
    float width = 0.0f;
    float height = 0.0f;
    float birthTime = 0.0f;  // system time, ms
    float sortKey = 0.0f;
};
