/*
 * Checks precipitation parameters in a fixed order and returns the name of the first one that
 * fails, or null when all pass. It also gives the static drop limit its out-of-line definition.
 */
#include "scenegraph/effects/PrecipitationDesc.h"

#include <cmath>

// Before C++17 a static constexpr member bound by reference, for example one passed to std::min,
// needs this definition; from C++17 on it is redundant but allowed.
constexpr unsigned PrecipitationDesc::kMaxDropsLimit;

const char* PrecipitationDesc::invalidAttribute() const {
    // Each of these would divide by zero or never leave the wrapping.
    if (!(std::isfinite(boundsWidth) && boundsWidth > 0.0f)) return "boundsWidth";
    if (!(std::isfinite(boundsHeight) && boundsHeight > 0.0f)) return "boundsHeight";
    // The field is unsigned, so 0 is the only value that fails.
    if (dropAtlasSize < 1) return "dropAtlasSize";
    if (!(std::isfinite(dropMinMass) && dropMinMass > 0.0f)) return "dropMinMass";
    if (!(std::isfinite(dropMaxMass) && dropMaxMass > 0.0f)) return "dropMaxMass";
    if (!std::isfinite(dropMinVelocity)) return "dropMinVelocity";
    if (!std::isfinite(dropMaxVelocity)) return "dropMaxVelocity";
    if (!std::isfinite(dropWidth)) return "dropWidth";
    if (!std::isfinite(dropHeight)) return "dropHeight";
    if (!(std::isfinite(windVelocity.x) && std::isfinite(windVelocity.y) && std::isfinite(windVelocity.z)))
        return "windVelocity";
    return nullptr;
}
