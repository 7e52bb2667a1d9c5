#pragma once
#include "base/3d/Vector3.h"

#include <cstdint>

// One key of a clip track. Times are milliseconds; rotations are radians.
struct Keyframe {
    enum Flags : uint32_t {
        TRANSLATION = 0x1,
        ROTATION = 0x2,
        SCALE = 0x4,
        VISIBILITY = 0x8,
        CHANNELS = 0xF,
        // Smoothing: the segment half next to the key eases in or out.
        TRANSLATION_IN = 0x10,
        ROTATION_IN = 0x20,
        SCALE_IN = 0x40,
        TRANSLATION_OUT = 0x80,
        ROTATION_OUT = 0x100,
        SCALE_OUT = 0x200,
    };

    float time = 0.0f;
    uint32_t flags = 0;
    Vector3 translation;
    Vector3 rotation;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    bool visible = true;
};
