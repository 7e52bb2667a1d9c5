/*
 * Tests ScriptTimers against FakeScripts, an IScriptCallbacks that records every called function
 * name and every released table reference, and runs a C++ lambda for each known name. Timers fire
 * in order of due time, with ties in the order they were added, fire at most once per advance,
 * repeat while their function returns true, and release their table reference when they end. Timer
 * ids are ScriptingActionListener ids, so removing or rescheduling an id that belongs to another
 * kind of listener leaves it alone.
 */
#include "app/ScriptTimers.h"
#include "base/util/ScriptingActionListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the script system: each function name maps to a C++ body.
class FakeScripts : public IScriptCallbacks {
public:
    bool callListenerFunction(const std::string& name, int tableRef) override {
        calls.push_back(name);
        (void)tableRef;
        // An unknown name is still recorded but returns false, which ends its timer.
        auto it = functions.find(name);
        return it != functions.end() && it->second();
    }
    void releaseReference(int tableRef) override { released.push_back(tableRef); }

    std::map<std::string, std::function<bool()>> functions;
    std::vector<std::string> calls;
    std::vector<int> released;
};

TEST(ScriptTimers, FireInOrderAndRepeatWhileTheFunctionReturnsTrue) {
    FakeScripts scripts;
    ScriptTimers timers;
    int repeats = 0;
    // Returns true on the first two calls and false on the third, so "again" fires three times.
    scripts.functions["again"] = [&] { return ++repeats < 3; };
    scripts.functions["once"] = [] { return false; };
    timers.addTimer(scripts, 10.0f, "once", ScriptingActionListener::kNoReference);
    timers.addTimer(scripts, 10.0f, "again", 7);
    timers.addTimer(scripts, 5.0f, "first", ScriptingActionListener::kNoReference);

    timers.advance(9.0);
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"first"}));
    timers.advance(1.0);  // equal fire times keep the order they were added in
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"first", "once", "again"}));
    timers.advance(100.0);  // at most once per advance, however late
    timers.advance(10.0);
    // The five calls are first, once, again at 10 ms, again at the 100 ms advance, and again at
    // the last advance, where it returns false and is dropped.
    EXPECT_EQ(scripts.calls.size(), 5u);
    EXPECT_EQ(timers.getQueue().size(), 0u);
    EXPECT_EQ(scripts.released, (std::vector<int>{7}));  // the table reference goes with the timer
}

TEST(ScriptTimers, ZeroIntervalFiresOncePerFrame) {
    FakeScripts scripts;
    ScriptTimers timers;
    scripts.functions["tick"] = [] { return true; };
    // A zero interval fires once per advance rather than looping within it.
    timers.addTimer(scripts, 0.0f, "tick", ScriptingActionListener::kNoReference);
    for (int frame = 0; frame < 4; ++frame) timers.advance(16.0);
    EXPECT_EQ(scripts.calls.size(), 4u);
}

TEST(ScriptTimers, RemovingTimersWhileTheyFireIsSafe) {
    FakeScripts scripts;
    ScriptTimers timers;
    int self = -1, victim = -1;
    scripts.functions["removeSelf"] = [&] {
        timers.removeTimer(self);
        // The true is ignored because the timer no longer exists.
        return true;  // asks to run again, but it was removed
    };
    scripts.functions["removeOther"] = [&] {
        timers.removeTimer(victim);
        return false;
    };
    scripts.functions["victim"] = [] { return true; };
    self = timers.addTimer(scripts, 1.0f, "removeSelf", 3);
    timers.addTimer(scripts, 1.0f, "removeOther", ScriptingActionListener::kNoReference);
    victim = timers.addTimer(scripts, 1.0f, "victim", 4);  // due in the same advance, after its remover

    timers.advance(1.0);
    // victim was due but never called, because removeOther removed it first.
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"removeSelf", "removeOther"}));
    EXPECT_EQ(timers.getQueue().size(), 0u);
    EXPECT_EQ(ScriptingActionListener::find(self), nullptr);
    EXPECT_EQ(ScriptingActionListener::find(victim), nullptr);
    // One release for each removed timer that held a reference: 3 and 4.
    EXPECT_EQ(scripts.released.size(), 2u);
}

TEST(ScriptTimers, IdsOfOtherListenersAreIgnoredAndIntervalChangesWaitForTheNextRun) {
    FakeScripts scripts;
    ScriptTimers timers;
    scripts.functions["t"] = [] { return true; };
    // A plain listener shares the id space with the timers.
    ScriptingActionListener deleteListener(scripts, "notATimer", ScriptingActionListener::kNoReference);
    timers.removeTimer(deleteListener.getListenerId());  // not a timer: untouched
    timers.setTimerTime(deleteListener.getListenerId(), 1.0f);
    EXPECT_EQ(ScriptingActionListener::find(deleteListener.getListenerId()), &deleteListener);
    timers.removeTimer(123456);  // unknown id

    const int id = timers.addTimer(scripts, 100.0f, "t", ScriptingActionListener::kNoReference);
    // The firing already scheduled at 100 stays; the 10 ms interval applies from then on.
    timers.setTimerTime(id, 10.0f);
    timers.advance(50.0);
    EXPECT_TRUE(scripts.calls.empty());  // the pending firing did not move
    timers.advance(50.0);
    EXPECT_EQ(scripts.calls.size(), 1u);
    timers.advance(10.0);  // the new interval applies from the rescheduling
    EXPECT_EQ(scripts.calls.size(), 2u);
    timers.clear();
    // clear destroys the timers' listeners, so their ids are no longer found.
    EXPECT_EQ(ScriptingActionListener::find(id), nullptr);
}

}  // namespace
