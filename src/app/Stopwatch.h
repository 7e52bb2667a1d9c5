#pragma once
#include "app/IClock.h"

// Measures milliseconds (as a float) between start() and stop().
class Stopwatch {
public:
    explicit Stopwatch(const IClock& clock) : m_clock(clock) {}

    void start() {
        m_start = m_clock.getCounter();
        m_started = true;
    }
    // Milliseconds since the last start; 0 when never started.
    float stop() const {
        if (!m_started) return 0.0f;
        const double perMs = static_cast<double>(m_clock.getFrequency()) / 1000.0;
        return static_cast<float>(static_cast<double>(m_clock.getCounter() - m_start) / perMs);
    }

private:
    const IClock& m_clock;
    uint64_t m_start = 0;
    bool m_started = false;
};
