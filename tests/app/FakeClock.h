/*
 * An IClock for tests that counts microseconds from a nonzero start. advance takes fractional
 * milliseconds and rounds them to the nearest microsecond, so 0.5 ms adds 500. sleep records each
 * request in sleeps and then advances the clock by that amount.
 */
#pragma once
#include "app/IClock.h"

#include <vector>

// A clock the test moves by hand; sleeping advances it.
class FakeClock : public IClock {
public:
    uint64_t getCounter() const override { return m_counter; }
    uint64_t getFrequency() const override { return 1000000; }  // microseconds
    void sleep(unsigned milliseconds) override {
        sleeps.push_back(milliseconds);
        advance(static_cast<double>(milliseconds));
    }
    void advance(double milliseconds) { m_counter += static_cast<uint64_t>(milliseconds * 1000.0 + 0.5); }
    std::vector<unsigned> sleeps;

private:
    uint64_t m_counter = 5000000;
};
