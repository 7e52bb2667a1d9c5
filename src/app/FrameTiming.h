#pragma once
#include "app/Stopwatch.h"

// Frame time of the loop: measured from the previous frame (the first from
// construction) and clamped so one long pause cannot make a huge step.
class FrameTimer {
public:
    static constexpr float kMaxFrameTime = 1000.0f / 15.0f;  // 66.666664 ms

    explicit FrameTimer(const IClock& clock) : m_stopwatch(clock) { m_stopwatch.start(); }

    float tick() {
        const float elapsed = m_stopwatch.stop();
        m_wallFrameTime = elapsed;
        if (elapsed < kMaxFrameTime) {
            m_frameTime = elapsed;
        } else {
            m_frameTime = kMaxFrameTime;
            ++m_clampedFrames;
        }
        m_stopwatch.start();
        m_totalTime += m_frameTime;
        return m_frameTime;
    }
    // The game's frame time (clamped).
    float getFrameTime() const { return m_frameTime; }
    double getTotalTime() const { return m_totalTime; }
    // What the frame really took, and how many frames were longer than the
    // clamp: a stall the game's time hides shows here.
    float getWallFrameTime() const { return m_wallFrameTime; }
    unsigned getClampedFrames() const { return m_clampedFrames; }

private:
    Stopwatch m_stopwatch;
    double m_totalTime = 0.0;
    float m_frameTime = 0.0f;
    float m_wallFrameTime = 0.0f;
    unsigned m_clampedFrames = 0;
};

// Sleeps away what is left of the frame budget at the configured rate.
class FrameLimiter {
public:
    explicit FrameLimiter(IClock& clock) : m_clock(clock), m_stopwatch(clock) {}

    // Returns the milliseconds slept.
    int limit(float framesPerSecond) {
        const float elapsed = m_stopwatch.stop();
        const int sleep = static_cast<int>(1000.0f / framesPerSecond - elapsed);
        if (sleep > 0) m_clock.sleep(static_cast<unsigned>(sleep));
        m_stopwatch.start();
        return sleep > 0 ? sleep : 0;
    }

private:
    IClock& m_clock;
    Stopwatch m_stopwatch;
};

// Smoothed frame time and the frames per second shown on screen.
class FpsCounter {
public:
    explicit FpsCounter(const IClock& clock) : m_stopwatch(clock) {}

    void update() {
        const float elapsed = m_stopwatch.stop();
        m_smoothedFrameTime = m_smoothedFrameTime * 0.9f + elapsed * 0.1f;
        if (m_smoothedFrameTime > 0.0f) m_fps = 1000.0f / m_smoothedFrameTime;
        m_stopwatch.start();
    }
    float getFps() const { return m_fps; }
    float getSmoothedFrameTime() const { return m_smoothedFrameTime; }

private:
    Stopwatch m_stopwatch;
    float m_fps = 64.0f;
    float m_smoothedFrameTime = 16.0f;
};
