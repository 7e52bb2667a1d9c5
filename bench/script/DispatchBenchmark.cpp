// One engine method called from Lua through the entity-id dispatch, against
// a bare Lua C function returning the same values.
#include "base/util/Entity.h"
#include "script/LuaScriptSystem.h"
#include "script/ScriptClass.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

// The class name returned here is the same name runLoop defines the script class under,
// "BenchNode".
struct Node : Entity {
    Node() : Entity("node", true) {}
    const char* getClassName() const override { return "BenchNode"; }
    float x = 1.0f, y = 2.0f, z = 3.0f;
};

// Fills result slots 0 to 2 in order, matching the three ScriptFloat results declared for the
// method in runLoop.
void getTranslation(Entity* self, ScriptCallFrame& frame) {
    auto* node = static_cast<Node*>(self);
    frame.setFloat(0, node->x);
    frame.setFloat(1, node->y);
    frame.setFloat(2, node->z);
}

Node* g_node = nullptr;

// Reads through g_node, which runLoop sets before any Lua code runs, and returns 3 so Lua sees x,
// y and z.
int bareGetTranslation(lua_State* L) {
    lua_pushnumber(L, g_node->x);
    lua_pushnumber(L, g_node->y);
    lua_pushnumber(L, g_node->z);
    return 3;
}

void runLoop(benchmark::State& state, const char* function) {
    LuaScriptSystem system(false);
    ScriptClass* c = ScriptClassRegistry::instance().define("BenchNode", "");
    c->addMethod(Method("getTranslationBench", getTranslation, {}, {ScriptFloat, ScriptFloat, ScriptFloat}));
    system.registerClass(c);
    system.setGlobalFunction(bareGetTranslation, "bareGetTranslation");
    Node node;
    g_node = &node;
    // The sum keeps every call's results in use. With x, y and z at 1, 2 and 3, each call adds 6,
    // so a loop of 1000 calls returns 6000.
    const std::string code = "function loop(id, n) local s = 0 for i = 1, n do local x, y, z = " +
                             std::string(function) + "(id) s = s + x + y + z end return s end";
    system.executeString(code);
    lua_State* L = system.getLuaState();
    constexpr int kCallsPerIteration = 1000;
    for (auto _ : state) {
        lua_getglobal(L, "loop");
        lua_pushnumber(L, node.getId());
        lua_pushnumber(L, kCallsPerIteration);
        // Two arguments (id, n) and one result. The pop below keeps the stack at the same depth
        // across iterations.
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    // Items are single calls, so the reported rate is per dispatched call rather than per loop.
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_DispatchedMethod(benchmark::State& state) { runLoop(state, "getTranslationBench"); }
void BM_BareLuaFunction(benchmark::State& state) { runLoop(state, "bareGetTranslation"); }

}  // namespace

BENCHMARK(BM_DispatchedMethod);
BENCHMARK(BM_BareLuaFunction);
