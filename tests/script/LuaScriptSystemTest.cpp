/*
 * Tests a LuaScriptSystem by running Lua text through ScriptTest::run and reading the results back
 * from Lua globals and the captured log. SetUp registers TestBase, TestProbe as its child, and
 * TestEmpty, whose creator returns null. Scripts then reach native methods by passing an entity id
 * first. The tests check argument conversion, id rounding, error reports, create functions,
 * registry reference balance, calls from C++ into Lua, environments, load errors, saving compiled
 * chunks and constructor-object tables. Probe keeps the last frame it was handed so a test can
 * inspect what arrived.
 */
#include "ScriptTestSupport.h"
#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"
#include "script/ScriptClass.h"
#include "support/TempDir.h"

#include <unistd.h>

namespace {

// A scriptable test class: records what its methods received.
struct Probe : Entity {
    Probe() : Entity("probe", true) {}
    // The system matches this name against the defined script class names, so it must equal the
    // name given to define in SetUp; a plain Entity reports "Entity" and is refused.
    const char* getClassName() const override { return "TestProbe"; }
    // Holds a copy of the whole frame from the last probeEcho call, so tests can check
    // argumentCount and the types after the script returns.
    ScriptCallFrame received;
};

void probeEcho(Entity* self, ScriptCallFrame& frame) {
    // The copy is taken before any result is set, so it shows the arguments as converted on the
    // way in.
    static_cast<Probe*>(self)->received = frame;
    // Echoing index 0 shows the script the converted integer: 1.5 arrives as 2.
    frame.setInt(0, frame.getInt(0));
    frame.setFloat(1, frame.getFloat(1));
    // A string result is set only when the third argument really was a string; otherwise result 2
    // stays unset and the script sees nil.
    if (frame.isString(2)) frame.setString(2, std::string(frame.getString(2)) + "!");
    // Results past the frame's room are dropped, not written past it.
    for (int r : {-1, ScriptCallFrame::kMaxResults, 1000}) {
        // Each setter kind is tried at each bad index.
        frame.setString(r, "lost");
        frame.setInt(r, 1);
        frame.setFloat(r, 1.0f);
        frame.setBool(r, true);
        frame.setPointer(r, nullptr);
    }
}

// Returns the id of the entity the call resolved to, so a test sees which entity an id argument
// found.
void probeId(Entity* self, ScriptCallFrame& frame) { frame.setInt(0, self->getId()); }

Entity* makeProbe(ScriptCallFrame&) { return new Probe(); }
// A creator that yields null makes the script's create function return nil.
Entity* makeNothing(ScriptCallFrame&) { return nullptr; }

class LuaScriptSystemTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ScriptClassRegistry& classes = ScriptClassRegistry::instance();
        // An empty parent name defines a root class. TestBase must exist before TestProbe names it
        // as parent.
        ScriptClass* base = classes.define("TestBase", "");
        // probeId is defined on TestBase only. TestProbe entities reach it through the class
        // chain.
        base->addMethod(Method("probeId", probeId, {}, {ScriptInteger}));
        system->registerClass(base);
        // Passing makeProbe is what provides the script global createTestProbe.
        ScriptClass* probe = classes.define("TestProbe", "TestBase", makeProbe);
        // The declared parameter types drive conversion and the error messages; the entity id
        // precedes them and is not part of the frame.
        probe->addMethod(Method("probeEcho", probeEcho, {ScriptInteger, ScriptFloat, ScriptString},
                                {ScriptInteger, ScriptFloat, ScriptString}));
        system->registerClass(probe);
        system->registerClass(classes.define("TestEmpty", "", makeNothing));
    }
};

TEST_F(LuaScriptSystemTest, ArgumentsConvertByTheirDeclaredTypes) {
    Probe probe;
    run("a, b, c = probeEcho(" + std::to_string(probe.getId()) + ", 1.5, 1.5, 'x', 'extra')");
    // 1.5 rounds half to even, giving 2.
    EXPECT_EQ(number("a"), 2);  // integer parameter: rounded
    EXPECT_FLOAT_EQ(number("b"), 1.5f);
    EXPECT_EQ(text("c"), "x!");
    EXPECT_EQ(probe.received.argumentCount, 3);  // the extra argument is ignored

    // Only one argument follows the id, so frame slot 1 is absent and results b and c are never
    // set.
    run("a, b, c = probeEcho(" + std::to_string(probe.getId()) + ", 2.5)");
    EXPECT_EQ(number("a"), 2);  // ties go to even
    EXPECT_EQ(text("c"), "<nil>");  // missing results are nil
    EXPECT_FALSE(probe.received.has(1));

    // A value of the wrong type reaches the function with its own type
    // (the function sees it as absent) and is named in the log, once per
    // calling line however often that line runs.
    log.clear();
    // Argument numbers in the log count the id as argument 1, so 'seven' is argument 2. The nil in
    // position 4 is absent and not reported. The loop runs the same line three times but logs each
    // message once.
    run("for i = 1, 3 do\n  probeEcho(" + std::to_string(probe.getId()) + ", 'seven', true, nil)\nend", "wrong.lua");
    EXPECT_TRUE(probe.received.isString(0));
    // The slot holds a string, so getInt falls back to the given default.
    EXPECT_EQ(probe.received.getInt(0, -1), -1);
    EXPECT_TRUE(probe.received.isBoolean(1));
    EXPECT_EQ(log,
              "Error: probeEcho: argument 2 must be a number, got string\n"
              "Error: probeEcho: argument 3 must be a number, got boolean\n");
    // A different chunk name makes a new calling line, so its message is logged even after the
    // ones above.
    run("probeEcho(" + std::to_string(probe.getId()) + ", 1, 2, 3)", "other.lua");
    EXPECT_NE(log.find("Error: probeEcho: argument 4 must be a string, got number\n"), std::string::npos) << log;
}

TEST_F(LuaScriptSystemTest, IdsResolveRoundingHalfToEvenThroughTheClassChain) {
    std::vector<std::unique_ptr<Probe>> probes;
    // Stops at the first even id of at least 4. For example, with ids 1, 2, 3 and 4 it stops at 4,
    // so r1 passes 3.5 (rounds up to 4) and r2 passes 4.5 (stays 4).
    while (probes.empty() || probes.back()->getId() < 4 || probes.back()->getId() % 2 == 1)
        probes.emplace_back(new Probe());
    const int even = probes.back()->getId();  // an even id, with even - 1 alive too
    run("r1 = probeId(" + std::to_string(even) + " - 0.5)");  // x.5 with x odd: up to even
    run("r2 = probeId(" + std::to_string(even) + " + 0.5)");  // x.5 with x even: stays
    run("r3 = probeId('" + std::to_string(even) + "')");      // ids may be strings
    EXPECT_EQ(number("r1"), even);
    EXPECT_EQ(number("r2"), even);
    EXPECT_EQ(number("r3"), even);
}

TEST_F(LuaScriptSystemTest, UnknownIdsAndClassesAreReportedWithTheCallStack) {
    int deadId;
    {
        // Destroying the probe at the end of this block leaves deadId naming no entity.
        Probe gone;
        deadId = gone.getId();
    }
    run("function outer()\n  return probeId(" + std::to_string(deadId) + ")\nend\nr = outer()", "stack.lua");
    EXPECT_EQ(text("r"), "<nil>");
    EXPECT_EQ(log, "Lua: Unknown entity id: " + std::to_string(deadId) +
                       " method name: probeId\nCallstack:\n  stack.lua@2 (probeId)\n    stack.lua@4 (outer)\n");

    log.clear();
    Entity plain("plain", true);  // a class no script class names
    run("probeId(" + std::to_string(plain.getId()) + ")");
    // rfind with position 0 checks that the log starts with this text; the stack lines after it
    // are not compared.
    EXPECT_EQ(log.rfind("Lua: Unknown class Name: Entity method name: probeId\nCallstack:\n", 0), 0u) << log;

    log.clear();
    run("probeId({})");  // not an id: no method, and the log says why
    EXPECT_EQ(log, "Error: probeId: argument 1 must be a number, got table\n");
    log.clear();
    run("probeId(nil)");  // absent: nothing to say
    EXPECT_EQ(log, "");
}

TEST_F(LuaScriptSystemTest, CreateFunctions) {
    // The arguments 1 and 2 reach makeProbe's frame, which ignores them. The script receives the
    // new entity's id.
    run("id = createTestProbe(1, 2)\nnothing = createTestEmpty()");
    Entity* made = EntityRegistry::instance().lookup(static_cast<int>(number("id")));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), "TestProbe");
    // The test made this entity through the script, so it deletes it here.
    delete made;
    EXPECT_EQ(text("nothing"), "<nil>");
    lua_State* L = system->getLuaState();
    // createEntity returns 0 for an unknown class and logs the name.
    EXPECT_EQ(system->createEntity(L, "NoSuchClass"), 0);
    EXPECT_EQ(log, "Can't create new class, unknown Class Name: NoSuchClass\n");
}

TEST_F(LuaScriptSystemTest, TableArgumentsNeverLeakTheirReferences) {
    Probe probe;
    lua_State* L = system->getLuaState();
    lua_newtable(L);
    // Lua hands out the most recently freed registry reference first, so taking and freeing one
    // before and after yields the same number only if the 300 table arguments left no reference
    // held.
    const int before = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, before);
    run("for i = 1, 100 do probeEcho(" + std::to_string(probe.getId()) + ", {}, {}, {}) end");
    lua_newtable(L);
    const int after = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, after);
    EXPECT_EQ(before, after);  // every reference made for the call was freed
}

TEST_F(LuaScriptSystemTest, CallFunctionFindsGlobalsTablesAndReferences) {
    run("calls = ''\n"
        "function f(a, b, c) calls = calls .. 'f' .. tostring(a) .. tostring(b) .. tostring(c); return true, 2.5, 'no' end\n"
        "T = { g = function(self, x) calls = calls .. (self == T and 'self' or 'other') .. x end }\n"
        "notATable = 3");
    ScriptCallFrame frame;
    // Frame slots are filled by hand: the type tag selects which union field the call reads.
    frame.values[0].type = ScriptInteger;
    frame.values[0].i = 1;
    frame.values[1].type = ScriptBoolean;
    frame.values[1].b = false;
    frame.values[2].type = ScriptString;
    frame.values[2].s = "s";
    // Three arguments in and three results out. The call returns true even though one result was
    // refused.
    EXPECT_TRUE(system->callFunction("f", frame, 3, 3, IScriptSystem::kNoReference));
    EXPECT_EQ(frame.result(0).type, ScriptBoolean);
    EXPECT_TRUE(frame.result(0).b);
    EXPECT_EQ(frame.result(1).type, ScriptFloat);
    EXPECT_FLOAT_EQ(frame.result(1).f, 2.5f);
    // The string result is not accepted; the slot reads "NULL" and the refusal is logged.
    EXPECT_STREQ(frame.result(2).s, "NULL");
    EXPECT_EQ(log, "Error running lua function: String not allowed as return value f\n");

    ScriptCallFrame dotted;
    dotted.values[0].type = ScriptString;
    dotted.values[0].s = "1";
    // A dotted name looks up g inside T and passes T as self, which appends "self1".
    EXPECT_TRUE(system->callFunction("T.g", dotted, 1, 0, IScriptSystem::kNoReference));
    // The lookup fails when the part before the dot is a number rather than a table.
    EXPECT_FALSE(system->callFunction("notATable.g", dotted, 1, 0, IScriptSystem::kNoReference));
    EXPECT_FALSE(system->callFunction("missing", dotted, 0, 0, IScriptSystem::kNoReference));

    lua_State* L = system->getLuaState();
    lua_getglobal(L, "T");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    dotted.values[0].s = "2";
    // With a reference, g is looked up in the referenced table, and that table is passed as self.
    EXPECT_TRUE(system->callFunction("g", dotted, 1, 0, ref));
    system->releaseReference(ref);
    // The string is built from f's arguments 1, false and "s", then self1 from the dotted call and
    // self2 from the reference call.
    EXPECT_EQ(text("calls"), "f1falsesself1self2");

    log.clear();
    run("function broken() error('bad') end");
    EXPECT_FALSE(system->callFunction("broken", dotted, 0, 0, IScriptSystem::kNoReference));
    // A runtime error fails the call; the log names the function, then Lua's message with the
    // chunk name and line.
    EXPECT_EQ(log, "Error running lua function: broken\n[string \"test.lua\"]:1: bad\n");
}

TEST_F(LuaScriptSystemTest, EnvironmentsKeepTheirGlobalsApart) {
    run("x = 1\nfunction shared() return 'global' end");
    // Globals set here land in the table Env instead of the real globals, and reads of x fall back
    // to the globals.
    run("y = 2\nz = x", "a.lua", "Env");
    run("w = y", "b.lua", "Env");
    // y was written only into Env, so the real global y stays nil.
    EXPECT_EQ(text("y"), "<nil>");
    run("ey, ez, ew = Env.y, Env.z, Env.w");
    EXPECT_EQ(number("ey"), 2);
    EXPECT_EQ(number("ez"), 1);  // reads fall back to the globals
    EXPECT_EQ(number("ew"), 2);  // the same environment is shared
}

TEST_F(LuaScriptSystemTest, LoadErrorsGoToAlertOrTheLog) {
    // A syntax error is logged with the chunk name.
    run("this is not lua", "bad.lua");
    EXPECT_NE(log.find("bad.lua"), std::string::npos);
    log.clear();
    run("alerts = ''\nfunction _ALERT(m) alerts = alerts .. m end");
    // With _ALERT defined, the runtime error goes to it instead of the log.
    run("error('oops')", "err.lua");
    EXPECT_EQ(log, "");
    EXPECT_NE(text("alerts").find("oops"), std::string::npos);
    // An error inside _ALERT itself is logged; the engine goes on.
    run("function _ALERT(m) error('alert failed') end");
    run("error('again')", "err2.lua");
    EXPECT_NE(log.find("alert failed"), std::string::npos);
}

TEST_F(LuaScriptSystemTest, CompiledScriptsAreSavedOnlyBelowTheWorkingFolder) {
    TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Passing true makes this system write compiled chunks, named with .luc, relative to the
    // working folder.
    LuaScriptSystem saving(true);
    const std::string code = "compiled = (compiled or 0) + 1";
    saving.loadBuffer(code.data(), code.size(), "a.lua", nullptr);
    saving.loadBuffer(code.data(), code.size(), "../escape.lua", nullptr);
    saving.loadBuffer(code.data(), code.size(), "/tmp/tolvex-absolute.lua", nullptr);
    saving.executeString("named_by_text = 1");
    const std::string compiled = readTextFile(dir.file("a.luc"));
    // The folder is restored before the assertions that may return early, so a failure does not
    // leave the process inside the temp folder that is about to be removed.
    EXPECT_EQ(chdir(previous), 0);
    ASSERT_FALSE(compiled.empty());
    // "\x1bLua" is the signature that starts every Lua bytecode chunk.
    EXPECT_EQ(compiled.compare(0, 4, "\x1bLua"), 0);
    EXPECT_EQ(readTextFile(dir.path() + "/../escape.luc"), "");
    EXPECT_EQ(readTextFile("/tmp/tolvex-absolute.luc"), "");
    // The compiled chunk runs like the source.
    system->loadBuffer(compiled.data(), compiled.size(), "a.lua", nullptr);
    EXPECT_EQ(number("compiled"), 1);
}

struct Counter {
    float value;
};
// The first constructor argument is the start value.
void* newCounter(ScriptCallFrame& frame) { return new Counter{frame.getFloat(0)}; }
void deleteCounter(void* object) { delete static_cast<Counter*>(object); }
void counterAdd(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<Counter*>(object);
    c->value += frame.getFloat(0);
    // Returns the running total: 10 + 5 + 1 = 16.
    frame.setFloat(0, c->value);
}

TEST_F(LuaScriptSystemTest, ConstructorObjects) {
    system->registerClassTable("TestCounter", "", newCounter, deleteCounter);
    // Functions and constants go between beginClassTable and endClassTable for the named table.
    system->beginClassTable("TestCounter");
    system->addClassTableFunction("add", counterAdd, {ScriptFloat}, {ScriptFloat});
    system->setClassTableInt(7, "SEVEN");
    system->endClassTable();
    run("local c = TestCounter:new(10)\nr = c:add(5)\nr = c:add(1)\nseven = TestCounter.SEVEN\n"
        "ok = pcall(setmetatable, TestCounter, {})");
    EXPECT_EQ(number("r"), 16);
    EXPECT_EQ(number("seven"), 7);
    // lua_tostring gives null for the boolean false, which text reports as "<nil>".
    EXPECT_EQ(text("ok"), "<nil>");  // pcall returned false: protected metatable
    // Forces a collection so the local counter object is collected while the system still exists.
    run("collectgarbage('collect')");
}

}  // namespace
