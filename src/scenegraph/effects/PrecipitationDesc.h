#pragma once
#include "base/3d/Vector3.h"

#include <string>

// What rain or snow is made from (the scene file's Precipitation element).
// Velocities are units per millisecond.
struct PrecipitationDesc {
    // The most drops one precipitation keeps; larger counts are clamped.
    static constexpr unsigned kMaxDropsLimit = 1000000;

    std::string name = "Unknown";
    unsigned maxNumDrops = 100;
    float boundsWidth = 80.0f;   // x and z of the box around the camera
    float boundsHeight = 50.0f;  // y
    float dropWidth = 0.5f;
    float dropHeight = 1.0f;
    unsigned dropAtlasSize = 1;  // drop images side by side in the texture
    float dropMinVelocity = 0.05f;
    float dropMaxVelocity = 0.1f;
    float dropMinMass = 0.05f;
    float dropMaxMass = 0.1f;
    // Read from scene files and kept; the geometry makes no splashes.
    float splashWidth = 1.0f;
    float splashHeight = 1.0f;
    unsigned splashAtlasSize = 1;
    bool generateSplashes = false;
    Vector3 windVelocity;
    bool rotateWithCameraVelocity = false;
    bool useVelocityAlignedBillboards = true;

    // The attribute that makes these parameters unusable (a box or mass
    // that is not positive, no atlas column, a value that is not finite),
    // or null when they are sound.
    const char* invalidAttribute() const;
};
