#pragma once

#include <cstdint>

// The engine's one pseudo-random sequence: the classic linear congruential
// generator (state = state * 214013 + 2531011, value = bits 16..30).
// Foliage placement, particles and precipitation draw from it so a seeded
// run gives the same plants and particles on every platform; never use the
// C library's rand(), whose sequence differs between libraries.
// The state is per thread, like the C run-time's.
class RandomGenerator {
public:
    static constexpr int kMaxValue = 0x7FFF;

    static void seed(uint32_t seed);
    // Next value in [0, 32767].
    static int next();
    // Next value divided by 32767.0: [0, 1], both ends included.
    static float nextUnit();

    // The raw state, so a caller that re-seeds for a repeatable sequence can
    // restore the continuation afterwards.
    static uint32_t state();
    static void setState(uint32_t state);
};
