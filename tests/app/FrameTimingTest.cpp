#include "FakeClock.h"
#include "app/FrameTiming.h"

#include <gtest/gtest.h>

TEST(FrameTimer, MeasuresFromConstructionAndClampsLongFrames) {
    FakeClock clock;
    FrameTimer timer(clock);
    clock.advance(10.0);
    EXPECT_FLOAT_EQ(timer.tick(), 10.0f);
    clock.advance(500.0);
    EXPECT_EQ(timer.tick(), 66.666664f);
    EXPECT_EQ(FrameTimer::kMaxFrameTime, 66.666664f);
    clock.advance(66.0);
    EXPECT_FLOAT_EQ(timer.tick(), 66.0f);
    EXPECT_NEAR(timer.getTotalTime(), 10.0 + 66.666664 + 66.0, 1e-4);
    // The clock's own view stays visible beside the game's.
    EXPECT_FLOAT_EQ(timer.getWallFrameTime(), 66.0f);
    EXPECT_EQ(timer.getClampedFrames(), 1u);
    clock.advance(700.0);
    timer.tick();
    EXPECT_FLOAT_EQ(timer.getWallFrameTime(), 700.0f);
    EXPECT_EQ(timer.getClampedFrames(), 2u);
}

TEST(FrameLimiter, SleepsWhatIsLeftOfTheFrame) {
    struct Case {
        float fps;
        double work;
        unsigned expected;
    } cases[] = {
        {60.0f, 5.0, 11},   // truncate(16.67 - 5)
        {60.0f, 20.0, 0},   // over budget: no sleep
        {1000.0f, 0.5, 0},  // 1 - 0.5 truncates to 0
        {30.0f, 0.0, 33},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FrameLimiter limiter(clock);
        limiter.limit(c.fps);  // first call: nothing measured yet
        clock.sleeps.clear();
        clock.advance(c.work);
        EXPECT_EQ(static_cast<unsigned>(limiter.limit(c.fps)), c.expected) << c.fps << " " << c.work;
        EXPECT_EQ(clock.sleeps.size(), c.expected ? 1u : 0u);
    }
}

TEST(FrameLimiter, FirstCallMeasuresZero) {
    FakeClock clock;
    FrameLimiter limiter(clock);
    EXPECT_EQ(limiter.limit(60.0f), 16);
}

TEST(FpsCounter, SmoothsTheFrameTime) {
    FakeClock clock;
    FpsCounter fps(clock);
    EXPECT_FLOAT_EQ(fps.getFps(), 64.0f);
    fps.update();  // first frame: elapsed 0
    EXPECT_FLOAT_EQ(fps.getSmoothedFrameTime(), 14.4f);
    clock.advance(30.0);
    fps.update();
    EXPECT_FLOAT_EQ(fps.getSmoothedFrameTime(), 14.4f * 0.9f + 3.0f);
    EXPECT_FLOAT_EQ(fps.getFps(), 1000.0f / (14.4f * 0.9f + 3.0f));
}

#include "platform/Platform.h"

#include <sched.h>

// Binding the main thread must never leave later threads (the GL driver's,
// the sound library's) on one processor: the binding keeps every
// processor the process may use.
TEST(ProcessorBinding, KeepsEveryAllowedProcessor) {
    cpu_set_t before, after;
    CPU_ZERO(&before);
    CPU_ZERO(&after);
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    platform::bindThreadToFirstProcessor();
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    EXPECT_EQ(CPU_COUNT(&after), CPU_COUNT(&before));
}
