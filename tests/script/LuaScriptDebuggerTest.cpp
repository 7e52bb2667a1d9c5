// The script debugger in process: a recording listener attached to a real
// script system, the scripts running on a thread of their own (they stop
// there), the test acting as the debugger.

#include "script/LuaScriptSystem.h"
#include "script/ScriptDebugListener.h"
#include "support/LogCapture.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Break {
    std::string source;
    int line = -1;
    std::vector<DebugStackEntry> stack;
    std::vector<DebugValue> locals;
    std::vector<DebugValue> globals;
};

class RecordingListener : public ScriptDebugListener {
public:
    void onBreak(const std::string& source, int line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = Break{source, line, {}, {}, {}};
        m_inBreak = true;
    }
    void onCallStack(const std::vector<DebugStackEntry>& entries) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.stack = entries;
    }
    void onLocals(const std::vector<DebugValue>& pairs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_inBreak) {  // asked for by the debugger
            m_requestedLocals = pairs;
            m_cv.notify_all();
            return;
        }
        m_pending.locals = pairs;
    }
    void onGlobals(const std::vector<DebugValue>& pairs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.globals = pairs;
        m_breaks.push_back(m_pending);
        m_inBreak = false;
        m_cv.notify_all();
    }
    void onScriptSystemGone(ScriptDebugInterface*) override {}

    // The next stop (or false after five seconds without one).
    bool waitForBreak(Break& out) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return !m_breaks.empty(); })) return false;
        out = m_breaks.front();
        m_breaks.pop_front();
        return true;
    }
    std::vector<DebugValue> takeRequestedLocals() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requestedLocals;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Break m_pending;
    bool m_inBreak = false;
    std::deque<Break> m_breaks;
    std::vector<DebugValue> m_requestedLocals;
};

const char* const kScript =
    "function inner(x)\n"      // 0
    "  local y = x * 2\n"      // 1
    "  return y\n"             // 2
    "end\n"                    // 3
    "function outer()\n"       // 4
    "  local a = 1\n"          // 5
    "  local b = inner(a)\n"   // 6
    "  local c = b + 1\n"      // 7
    "  return c\n"             // 8
    "end\n"                    // 9
    "function run()\n"         // 10
    "  local r = outer()\n"    // 11
    "  result = r\n"           // 12
    "end\n";                   // 13

class LuaScriptDebuggerTest : public ::testing::Test {
protected:
    LuaScriptDebuggerTest() {
        scripts.loadBuffer(kScript, std::strlen(kScript), "game/main.lua", nullptr);
        debugger().setDebugListener(&listener);
    }
    ~LuaScriptDebuggerTest() override {
        debugger().detachDebugger();
        if (runner.joinable()) runner.join();
    }
    LuaScriptDebugger& debugger() { return scripts.getDebugger(); }
    // Calls a script function on the scripts' own thread.
    void call(const std::string& function) {
        runner = std::thread([this, function] {
            ScriptCallFrame frame;
            scripts.callFunction(function, frame, 0, 0, IScriptSystem::kNoReference);
        });
    }
    void finish() {
        runner.join();
    }
    static std::string names(const std::vector<DebugValue>& pairs) {
        std::string text;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) text += (text.empty() ? "" : " ") + pairs[i].text;
        return text;
    }

    LogCapture log;
    LuaScriptSystem scripts{false};
    RecordingListener listener;
    std::thread runner;
};

}  // namespace

TEST_F(LuaScriptDebuggerTest, BreakpointsAndStepsStopWhereADebuggerExpects) {
    debugger().addBreakpoint("game/main.lua", 6);
    debugger().addBreakpoint("other.lua", 6);  // same line number, other source: no stop
    call("run");
    Break b;
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_EQ(b.source, "game/main.lua");
    EXPECT_EQ(b.line, 6);  // 0-based: the seventh line of the file
    ASSERT_GE(b.stack.size(), 2u);
    EXPECT_EQ(b.stack[0].function, "outer");
    EXPECT_EQ(b.stack[0].line, 6);
    EXPECT_EQ(b.stack[1].function, "run");  // called by name from the engine
    EXPECT_EQ(b.stack[1].line, 11);
    EXPECT_EQ(names(b.locals), "a");

    // Step over: the next line of outer, not inside inner.
    debugger().stepOver();
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_EQ(b.line, 7);
    EXPECT_EQ(names(b.locals), "a b");
    // Step out: the first line after outer returned, in run.
    debugger().stepOut();
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_EQ(b.line, 12);
    EXPECT_EQ(b.stack[0].function, "run");
    debugger().continueExecution();
    finish();

    // Step into from the call line enters inner.
    call("run");
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_EQ(b.line, 6);
    debugger().stepInto();
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_EQ(b.line, 1);
    EXPECT_EQ(b.stack[0].function, "inner");
    debugger().removeBreakpoint("game/main.lua", 6);
    debugger().continueExecution();
    finish();

    // A pause request stops at the next line run.
    debugger().pauseExecution();
    call("run");
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_EQ(b.line, 11);
    debugger().continueExecution();
    finish();
    call("run");  // nothing set: runs through
    finish();
}

TEST_F(LuaScriptDebuggerTest, ValuesTravelAsTheLinkCarriesThem) {
    const char* values =
        "hidden = 1\n"
        "function values()\n"
        "  local whole, fraction, big, flag, text = 3.0, 3.5, 2^40, true, 'hi'\n"
        "  local t = {1, x = 'y'}\n"
        "  t.self = t\n"
        "  local fn, co = print, coroutine.create(function() end)\n"
        "  shared = {value = 7}\n"
        "  marker = 0\n"
        "end\n";
    scripts.loadBuffer(values, std::strlen(values), "values.lua", nullptr);
    debugger().setDebugListener(&listener);  // attaching again empties the breakpoints
    debugger().addBreakpoint("values.lua", 7);
    call("values");
    Break b;
    ASSERT_TRUE(listener.waitForBreak(b));
    // No "(*temporary)" and no thread among the locals.
    EXPECT_EQ(names(b.locals), "whole fraction big flag text t fn");
    ASSERT_EQ(b.locals.size(), 14u);
    EXPECT_EQ(b.locals[1], DebugValue::makeInteger(3));
    EXPECT_EQ(b.locals[3], DebugValue::makeNumber(3.5f));
    EXPECT_EQ(b.locals[5].type, DebugValue::Number);  // 2^40 does not fit 32 bits
    EXPECT_EQ(b.locals[7], DebugValue::makeBoolean(true));
    EXPECT_EQ(b.locals[9], DebugValue::makeText("hi"));
    EXPECT_EQ(b.locals[13], DebugValue::makeText("function"));
    // The table that contains itself: listed once, then referred to by
    // its number (0: the first table of the message).
    const DebugValue& t = b.locals[11];
    ASSERT_EQ(t.type, DebugValue::Table);
    bool selfReference = false;
    for (size_t i = 0; i + 1 < t.entries.size(); i += 2)
        if (t.entries[i].text == "self")
            selfReference = t.entries[i + 1].type == DebugValue::TableReference && t.entries[i + 1].integer == 0;
    EXPECT_TRUE(selfReference);
    // Globals: no functions, no standard libraries.
    const std::string globals = names(b.globals);
    EXPECT_NE(globals.find("hidden"), std::string::npos);
    EXPECT_NE(globals.find("shared"), std::string::npos);
    for (const char* hiddenName : {"string", "_G", "math", "print", "values"})
        EXPECT_EQ((" " + globals + " ").find(std::string(" ") + hiddenName + " "), std::string::npos) << hiddenName;

    // Changing variables while paused: a local, a global, and fields
    // through paths.
    debugger().setLocalVariable(0, DebugValue::makeText("text"), DebugValue::makeText("changed"), {});
    debugger().setLocalVariable(0, DebugValue::makeText("x"), DebugValue::makeInteger(5), {DebugValue::makeText("t")});
    debugger().setGlobalVariable(DebugValue::makeText("hidden"), DebugValue::makeNumber(2.5f), {});
    debugger().setGlobalVariable(DebugValue::makeText("value"), DebugValue::makeBoolean(false),
                                 {DebugValue::makeText("shared")});
    debugger().setGlobalVariable(DebugValue::makeText("hidden"), DebugValue(), {});  // nil: refused
    debugger().requestLocals(0);
    const std::vector<DebugValue> changed = listener.takeRequestedLocals();
    ASSERT_EQ(changed.size(), 14u);
    EXPECT_EQ(changed[9], DebugValue::makeText("changed"));
    bool field = false;
    for (size_t i = 0; i + 1 < changed[11].entries.size(); i += 2)
        field = field || (changed[11].entries[i].text == "x" && changed[11].entries[i + 1] == DebugValue::makeInteger(5));
    EXPECT_TRUE(field);
    debugger().continueExecution();
    finish();
    lua_State* L = scripts.getLuaState();
    lua_getglobal(L, "hidden");
    EXPECT_EQ(lua_tonumber(L, -1), 2.5);
    lua_getglobal(L, "shared");
    lua_getfield(L, -1, "value");
    EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
    lua_settop(L, 0);

    // Not paused: requests that touch the state do nothing.
    debugger().setGlobalVariable(DebugValue::makeText("hidden"), DebugValue::makeInteger(9), {});
    lua_getglobal(L, "hidden");
    EXPECT_EQ(lua_tonumber(L, -1), 2.5);
    lua_settop(L, 0);
}

TEST_F(LuaScriptDebuggerTest, DetachingWhilePausedLetsTheScriptsGoOn) {
    debugger().addBreakpoint("game/main.lua", 12);
    call("run");
    Break b;
    ASSERT_TRUE(listener.waitForBreak(b));
    EXPECT_TRUE(debugger().isPaused());
    debugger().detachDebugger();
    finish();
    EXPECT_FALSE(debugger().isPaused());
    EXPECT_FALSE(debugger().hasListener());
    lua_getglobal(scripts.getLuaState(), "result");
    EXPECT_EQ(lua_tonumber(scripts.getLuaState(), -1), 3.0);
}
