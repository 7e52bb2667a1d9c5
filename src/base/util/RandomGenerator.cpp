/*
 * One linear congruential state per thread; each draw advances it once, and seed or setState
 * replace it.
 */
#include "base/util/RandomGenerator.h"

namespace {
// Seeded with 1, like the C run-time at start-up.
thread_local uint32_t t_state = 1;
}

void RandomGenerator::seed(uint32_t seed) {
    t_state = seed;
}

int RandomGenerator::next() {
    t_state = t_state * 214013u + 2531011u;
    // From state 1 the next state is 2745024, whose bits 16 to 30 give 41.
    return static_cast<int>((t_state >> 16) & 0x7FFFu);
}

float RandomGenerator::nextUnit() {
    return static_cast<float>(next() / 32767.0);
}

uint32_t RandomGenerator::state() {
    return t_state;
}

void RandomGenerator::setState(uint32_t state) {
    t_state = state;
}
