// The script debugger's line hook: a Lua loop of about 1,000,000 executed lines
// without a debugger, with one attached and 20 breakpoints set in other
// sources (every line passes through the hook and is let go), and after
// detaching. Items are executed lines: the per-line cost is the time per
// item; the hook's cost is the difference to the unhooked run.
#include "script/LuaScriptSystem.h"
#include "script/ScriptDebugListener.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>

namespace {

constexpr int kIterations = 500000;

long g_lineEvents = 0;
void countLines(lua_State*, lua_Debug*) { ++g_lineEvents; }

struct IgnoringListener : ScriptDebugListener {
    void onBreak(const std::string&, int) override {}
    void onLocals(const std::vector<DebugValue>&) override {}
    void onCallStack(const std::vector<DebugStackEntry>&) override {}
    void onGlobals(const std::vector<DebugValue>&) override {}
    void onScriptSystemGone(ScriptDebugInterface*) override {}
};

const char* const kLoop =
    "function loop(n)\n"
    "  local x = 0\n"
    "  for i = 1, n do\n"
    "    x = x + i\n"
    "  end\n"
    "  return x\n"
    "end\n";

enum class Mode { NoDebugger, Attached, Detached };

void run(benchmark::State& state, Mode mode) {
    LuaScriptSystem scripts(false);
    scripts.loadBuffer(kLoop, std::strlen(kLoop), "bench/loop.lua", nullptr);
    // How many lines one call executes, counted by a hook of our own.
    g_lineEvents = 0;
    lua_sethook(scripts.getLuaState(), &countLines, LUA_MASKLINE, 0);
    {
        ScriptCallFrame frame;
        frame.addInt(kIterations);
        scripts.callFunction("loop", frame, 1, 1, IScriptSystem::kNoReference);
    }
    lua_sethook(scripts.getLuaState(), nullptr, 0, 0);
    const long lines = g_lineEvents;
    IgnoringListener listener;
    if (mode != Mode::NoDebugger) {
        scripts.getDebugger().setDebugListener(&listener);
        for (int i = 0; i < 20; ++i) scripts.getDebugger().addBreakpoint("other" + std::to_string(i) + ".lua", 100 + i);
        if (mode == Mode::Detached) scripts.getDebugger().setDebugListener(nullptr);
    }
    for (auto _ : state) {
        ScriptCallFrame frame;
        frame.addInt(kIterations);
        scripts.callFunction("loop", frame, 1, 1, IScriptSystem::kNoReference);
        benchmark::DoNotOptimize(frame.result(0));
    }
    state.SetItemsProcessed(state.iterations() * lines);
    scripts.getDebugger().setDebugListener(nullptr);
}

void BM_LuaLinesWithoutDebugger(benchmark::State& state) { run(state, Mode::NoDebugger); }
void BM_LuaLinesDebuggerAttached20Breakpoints(benchmark::State& state) { run(state, Mode::Attached); }
void BM_LuaLinesDebuggerDetached(benchmark::State& state) { run(state, Mode::Detached); }
BENCHMARK(BM_LuaLinesWithoutDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLinesDebuggerAttached20Breakpoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLinesDebuggerDetached)->Unit(benchmark::kMillisecond);

}  // namespace
