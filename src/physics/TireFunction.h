#pragma once

// How much force a tyre gives for a slip: rising from zero to the
// extremum, falling to the asymptote, then level; scaled by the
// stiffness factor (newtons per unit of the curve).
struct TireFunction {
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;

    // For the slip's magnitude; newtons.
    float force(float slip) const;
};
