#pragma once
#include "script/ScriptDebugInterface.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct lua_State;
struct lua_Debug;

// The debugger side of the Lua script system: breakpoints, stepping, the
// line hook and the paused wait, and reading and changing variables while
// paused. The hook is installed exactly while a listener is attached.
//
// Threads: the hook runs on the scripts' thread; the operations come from
// the debugger link's thread. Everything below is guarded by m_mutex,
// except what the hook reads on every line (m_flags and the line filter,
// atomics): a line without a breakpoint in any source and without a step
// in progress costs two loads, no lock and no string comparison.
class LuaScriptDebugger : public ScriptDebugInterface {
public:
    static constexpr int kMaxDepth = 32;  // tables deeper than this travel as text

    // `currentFunction` is the name of the function the engine is calling
    // (for stack levels that have no name).
    explicit LuaScriptDebugger(const std::string& currentFunction);
    ~LuaScriptDebugger() override;

    // The scripts' main state; its allocator's user data must be this
    // object (see LuaScriptSystem).
    void setState(lua_State* L) { m_state = L; }
    // Polled while paused: when it returns true the pause ends and the
    // debugger is detached (the process is asked to stop).
    void setResumeCheck(std::function<bool()> check) { m_resumeCheck = std::move(check); }
    // Detaches and tells the listener the script system is going away.
    void shutdown();

    bool isPaused() const;
    bool hasListener() const;

    void addBreakpoint(const std::string& source, int line) override;
    void removeBreakpoint(const std::string& source, int line) override;
    void continueExecution() override;
    void detachDebugger() override;
    void pauseExecution() override;
    void stopDebugging() override;
    void stepInto() override;
    void stepOver() override;
    void stepOut() override;
    void requestLocals(int level) override;
    void setLocalVariable(int level, const DebugValue& name, const DebugValue& value,
                          const std::vector<DebugValue>& path) override;
    void setGlobalVariable(const DebugValue& name, const DebugValue& value,
                           const std::vector<DebugValue>& path) override;
    void setDebugListener(ScriptDebugListener* listener) override;

    // What the listener is sent, read from a state (exposed for tests).
    static std::vector<DebugStackEntry> readCallStack(lua_State* L, const std::string& currentFunction);
    static std::vector<DebugValue> readLocals(lua_State* L, int level);
    static std::vector<DebugValue> readGlobals(lua_State* L);

private:
    enum Flag : unsigned { BreakNext = 1, StepOver = 2, StepOut = 4 };
    static constexpr int kLineFilterSize = 4096;

    static void hook(lua_State* L, lua_Debug* ar);
    void onLine(lua_State* L, lua_Debug* ar);
    void stopAt(std::unique_lock<std::recursive_mutex>& lock, lua_State* L, const std::string& source, int line,
                int depth);
    void installHook(bool on);
    void setFlags(unsigned flags);
    void rebuildLineFilter();

    const std::string& m_currentFunction;
    lua_State* m_state = nullptr;
    std::function<bool()> m_resumeCheck;

    mutable std::recursive_mutex m_mutex;
    std::condition_variable_any m_resumed;
    ScriptDebugListener* m_listener = nullptr;
    std::map<std::string, std::set<int>> m_breakpoints;
    std::atomic<unsigned> m_flags{0};
    std::atomic<uint8_t> m_lineFilter[kLineFilterSize];
    bool m_paused = false;
    bool m_hooked = false;
    int m_depth = 0;  // counted by call and return events; resynchronised from the stack when stepping
    int m_targetDepth = 0;
    int m_pausedDepth = 0;
    lua_State* m_pausedState = nullptr;
};
