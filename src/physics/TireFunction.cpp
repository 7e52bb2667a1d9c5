/*
 * Evaluates the tyre curve for a slip's magnitude: a quadratic rise to the extremum, a smoothstep
 * blend to the asymptote, then level, all times the stiffness factor.
 */
#include "physics/TireFunction.h"

#include <cmath>

float TireFunction::force(float slip) const {
    const float s = std::fabs(slip);
    // NaN or infinite slip takes the level tail.
    if (!std::isfinite(s)) return asymptoteValue * stiffnessFactor;
    float value;
    if (extremumSlip > 0.0f && s < extremumSlip) {
        // Steepest at no slip, flat at the extremum.
        const float t = s / extremumSlip;
        value = extremumValue * t * (2.0f - t);
    } else if (asymptoteSlip > extremumSlip && s < asymptoteSlip) {
        const float u = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        value = extremumValue + (asymptoteValue - extremumValue) * u * u * (3.0f - 2.0f * u);
    } else {
        value = asymptoteValue;
    }
    return value * stiffnessFactor;
}
