// The profiler with a clock of the test's own (one tick a microsecond):
// nesting, counts, shares, slips in the calling order, and the page text.
#include "base/util/Profiler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fake clock read by the profiler; tests set it before each open or close so every duration is an
// exact tick difference.
uint64_t g_now = 0;
uint64_t testClock() { return g_now; }

namespace ps = profilersection;

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With 1000.0 as the second argument, getLastFrame reports 30 ticks as 0.030.
        profiler.setClock(testClock, 1000.0);
        profiler.startCollecting();
        g_now = 0;
        profiler.beginFrame();
    }
    void TearDown() override {
        // Ends the last frame and removes the test clock from the shared profiler so it does not
        // reach code run later.
        profiler.beginFrame();
        profiler.setClock(nullptr, 0.0);
    }
public:
    // Opens or closes `id` at time `at`.
    void open(int id, uint64_t at) {
        g_now = at;
        profiler.openSection(id);
    }
    void close(int id, uint64_t at) {
        g_now = at;
        profiler.closeSection(id);
    }
protected:
    struct Figures {
        int count;
        double time, self;
    };
    // Fails the current test if the id has no figures for the last frame.
    Figures last(int id) {
        Figures f{};
        EXPECT_TRUE(profiler.getLastFrame(id, f.count, f.time, f.self));
        return f;
    }

    Profiler& profiler = Profiler::instance();
};

TEST_F(ProfilerTest, NestedSectionsGiveThePageText) {
    open(ps::GameRoot, 0);
    open(ps::Update, 10);
    open(ps::AnimationUpdate, 12);
    close(ps::AnimationUpdate, 17);
    close(ps::Update, 30);
    open(ps::Update, 35);  // again under the same parent: count 2
    close(ps::Update, 45);
    open(ps::Render, 50);
    close(ps::Render, 90);
    close(ps::GameRoot, 100);
    profiler.endFrame();
    // Names are indented two spaces per depth, and each section is listed once under its parent.
    EXPECT_EQ(profiler.getNamesText(), "Game Root\n  Update\n    Animation Update\n  Render\n");
    // The columns are count, total, self time and percent share of the parent. Update runs 20 plus
    // 10 ticks, giving 30; minus Animation Update's 5 that leaves self 25, and 30 of the root's
    // 100 gives share 30. Animation Update's 5 of 30 rounds to 17. Game Root's self time is 100 -
    // 30 - 40 = 30.
    EXPECT_EQ(profiler.getValuesText(),
              "    1      100       30   100\n"
              "    2       30       25    30\n"
              "    1        5        5    17\n"
              "    1       40       40    40\n");
    const Figures update = last(ps::Update);
    EXPECT_EQ(update.count, 2);
    EXPECT_DOUBLE_EQ(update.time, 0.030);
    EXPECT_DOUBLE_EQ(update.self, 0.025);
    int count;
    double time, self;
    // An id of 48 and a negative id both return false.
    EXPECT_FALSE(profiler.getLastFrame(48, count, time, self));
    EXPECT_FALSE(profiler.getLastFrame(-1, count, time, self));
}

TEST_F(ProfilerTest, SharesOfZeroAndSlipsInTheCallingOrder) {
    struct Case {
        const char* name;
        void (*run)(ProfilerTest&);
        const char* names;
        const char* values;
    } cases[] = {
        {"two parents: share 0",
         [](ProfilerTest& t) {
             t.open(ps::Update, 0);
             t.open(ps::AudioUpdate, 0);
             t.close(ps::AudioUpdate, 10);
             t.close(ps::Update, 20);
             t.open(ps::Render, 20);
             // Audio Update opened under Render merges into the entry shown under Update, giving
             // count 2; with two different parents its share prints as 0, while each parent's self
             // time still excludes it.
             t.open(ps::AudioUpdate, 20);
             t.close(ps::AudioUpdate, 30);
             t.close(ps::Render, 40);
         },
         "Update\n  Audio Update\nRender\n",
         "    1       20       10    50\n    2       20       20     0\n    1       20       10    50\n"},
        {"parent without time: share 0",
         [](ProfilerTest& t) {
             t.open(ps::Update, 5);
             t.open(ps::AudioUpdate, 5);
             // All four events happen at tick 5, so every time is 0 and shares print as 0.
             t.close(ps::AudioUpdate, 5);
             t.close(ps::Update, 5);
         },
         "Update\n  Audio Update\n", "    1        0        0     0\n    1        0        0     0\n"},
        {"a close that does not match is ignored",
         [](ProfilerTest& t) {
             t.open(ps::Update, 0);
             // Closing a section that is not the innermost open one is ignored, so Update stays
             // open until tick 10.
             t.close(ps::Render, 5);
             t.close(ps::GameRoot, 6);
             t.close(ps::Update, 10);
             t.close(ps::Update, 12);  // nothing open: the bottom stays
         },
         "Update\n", "    1       10       10   100\n"},
        {"re-opened inside itself: timed once",
         [](ProfilerTest& t) {
             t.open(ps::Render, 0);
             t.open(ps::RenderGeometry, 10);
             // Render re-opened inside Render Geometry counts a second time, but its time runs
             // only from the outer opening: total 100, and self 100 - 30 = 70.
             t.open(ps::Render, 20);
             t.close(ps::Render, 30);
             t.close(ps::RenderGeometry, 40);
             t.close(ps::Render, 100);
         },
         "Render\n  Render Geometry\n", "    2      100       70   100\n    1       30       30    30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins a new frame, so only its own sections appear in the texts.
        profiler.beginFrame();
        // Captureless lambdas convert to the function pointer and drive the fixture through its
        // public open and close.
        c.run(*this);
        profiler.endFrame();
        EXPECT_EQ(profiler.getNamesText(), c.names);
        EXPECT_EQ(profiler.getValuesText(), c.values);
    }
}

TEST_F(ProfilerTest, DeepNestingAndFramesLeftOpen) {
    // Past the reserved depth openings and their closes are ignored.
    for (int i = 0; i < 200; ++i) open(i % 2 ? ps::Update : ps::Render, static_cast<uint64_t>(i));
    // Only kMaxDepth openings are kept and half of them, the even i, are Render, hence the
    // expected count of kMaxDepth / 2.
    for (int i = 199; i >= 0; --i) close(i % 2 ? ps::Update : ps::Render, 1000);
    profiler.endFrame();
    EXPECT_EQ(last(ps::Render).count, Profiler::kMaxDepth / 2);
    // 1000 ticks from the outermost opening at 0 to its close at 1000 reads as 1.0.
    EXPECT_DOUBLE_EQ(last(ps::Render).time, 1.0);  // the outermost opening, at 0

    // A frame that leaves a section open: the next one starts clean.
    profiler.beginFrame();
    open(ps::GameRoot, 0);
    open(ps::Update, 1);
    profiler.endFrame();
    profiler.beginFrame();
    open(ps::Render, 10);
    close(ps::Render, 20);
    profiler.endFrame();
    EXPECT_EQ(profiler.getNamesText(), "Render\n");
    EXPECT_EQ(profiler.getValuesText(), "    1       10       10   100\n");
    // Render sits at depth 0, so nothing left open by the earlier frame stays on the stack.
    EXPECT_EQ(profiler.getSection(ps::Render)->depth, 0);
}

}  // namespace
