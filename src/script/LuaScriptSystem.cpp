/*
 * Runs the engine's scripts on a single Lua state and connects them to engine code in both
 * directions. It loads and runs chunks, and can save their compiled form. It registers C closures
 * for global functions, per-name entity methods, entity constructors and class tables of boxed
 * objects. Each closure carries one upvalue, a light pointer to a site record that holds this
 * system plus a method or name. The entry trampoline uses that record to convert Lua arguments
 * into a ScriptCallFrame, run the bound function, release table references nobody kept and push
 * the results. callFunction runs the other way: it calls into scripts and reads their results back
 * into the frame's result slots. The state's allocator user data is the debugger, and the debugger
 * is shut down before the state is closed.
 */
#include "script/LuaScriptSystem.h"

#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "platform/Platform.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Results share the frame's value array with arguments: result i lives at values[kMaxArguments +
// i].
constexpr int kResultBase = ScriptCallFrame::kMaxArguments;

// Turns a Lua number into an int32. Whole numbers in range pass unchanged. NaN becomes 0.
// Out-of-range values saturate, so 1e12 gives INT32_MAX. Other fractions round in the current
// rounding mode; under the default mode 2.5 gives 2 and 2.7 gives 3.
int32_t roundToId(double value) {
    // Ids and whole numbers are by far the common case.
    if (value >= -2147483648.0 && value <= 2147483647.0) {
        // The cast is only defined because the range test above came first.
        const int32_t whole = static_cast<int32_t>(value);
        if (static_cast<double>(whole) == value) return whole;
    }
    // NaN fails every comparison, so it skips the fast path; self-inequality catches it here.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(value));
}

// Each entry reads its site record from upvalue 1 and forwards the call to the owning system.
// Global functions take arguments from stack index 1 and have no entity.
int globalEntry(lua_State* L) {
    auto* site = static_cast<LuaScriptSystem::GlobalSite*>(lua_touserdata(L, lua_upvalueindex(1)));
    return site->system->callMethod(L, site->method, nullptr, 1);
}

int methodEntry(lua_State* L) {
    auto* site = static_cast<LuaScriptSystem::MethodSite*>(lua_touserdata(L, lua_upvalueindex(1)));
    return site->system->dispatchMethod(L, *site);
}

int createEntry(lua_State* L) {
    auto* site = static_cast<LuaScriptSystem::NamedSite*>(lua_touserdata(L, lua_upvalueindex(1)));
    return site->system->createEntity(L, site->name);
}

int newObjectEntry(lua_State* L) {
    auto* site = static_cast<LuaScriptSystem::NamedSite*>(lua_touserdata(L, lua_upvalueindex(1)));
    return site->system->newObject(L, site->name);
}

int collectObjectEntry(lua_State* L) {
    auto* site = static_cast<LuaScriptSystem::NamedSite*>(lua_touserdata(L, lua_upvalueindex(1)));
    return site->system->collectObject(L);
}

int objectMethodEntry(lua_State* L) {
    auto* site = static_cast<LuaScriptSystem::NamedSite*>(lua_touserdata(L, lua_upvalueindex(1)));
    return site->system->callObjectMethod(L, site->name);
}

// lua_dump writer: it appends each block to the std::string passed as target, and returning 0
// tells Lua to go on.
int writeChunk(lua_State*, const void* data, size_t size, void* target) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return 0;
}

// A compiled chunk is written only below the working folder: no absolute
// path and no step up out of it.
bool isInsideWorkingFolder(const std::string& path) {
    // Rejects empty paths, paths rooted at either slash, and drive-letter paths such as "C:x".
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return false;
    size_t start = 0;
    // Splits on either separator; `<=` lets the last component be checked too. For "a/../b" the
    // components are "a", "..", "b", and ".." fails. "a/..b" passes because only an exact ".."
    // component is refused.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        // Once end reaches size, start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    return true;
}

// The C library's allocator, as the standard state uses; the user data is
// the state's debugger (its line hook finds it there).
void* allocate(void*, void* block, size_t, size_t size) {
    // Lua's allocator contract: a size of 0 frees the block and returns null. Otherwise realloc
    // also covers a null block as a fresh allocation, and a null return reports out of memory to
    // Lua.
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// Logs the error object on top of the stack. When the panic function returns, Lua exits the
// process.
int panic(lua_State* L) {
    logger() << "Error: unprotected error in a script call: " << (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?")
             << "\n";
    return 0;
}

// The object box of a constructor-object class instance.
struct ObjectBox {
    // The only payload of the userdata. collectObject sets it to null after the destructor runs,
    // and callObjectMethod then does nothing for that box.
    void* object;
};

}  // namespace

LuaScriptSystem::LuaScriptSystem(bool saveCompiledScripts)
    : m_saveCompiledScripts(saveCompiledScripts), m_registry(EntityRegistry::instance()) {
    // The debugger's address becomes the allocator user data, which is how its line hook finds it
    // from a bare lua_State.
    m_state = lua_newstate(&allocate, &m_debugger);
    lua_atpanic(m_state, &panic);
    m_debugger.setState(m_state);
    luaL_openlibs(m_state);
    // One userdata per object pointer: a weak-valued cache.
    lua_newtable(m_state);
    // Metatable with __mode "v": cache entries vanish once their boxed userdata has no other
    // reference. The cache itself is kept alive through a registry reference.
    lua_newtable(m_state);
    lua_pushstring(m_state, "v");
    lua_setfield(m_state, -2, "__mode");
    lua_setmetatable(m_state, -2);
    m_objectCacheRef = luaL_ref(m_state, LUA_REGISTRYINDEX);
}

LuaScriptSystem::~LuaScriptSystem() {
    // A debugger attached to these scripts lets go of them first.
    m_debugger.shutdown();
    // lua_close frees every object and runs pending __gc metamethods, which reenter collectObject.
    lua_close(m_state);
}

// ---- loading chunks -------------------------------------------------------

void LuaScriptSystem::executeString(const std::string& text) {
    // Named by its own text: never written out as a compiled file.
    loadChunk(text.data(), text.size(), text, nullptr, false);
}

void LuaScriptSystem::loadBuffer(const char* data, size_t size, const std::string& chunkName,
                                 const char* environmentName) {
    // Chunks from buffers may be saved in compiled form, unlike executed strings.
    loadChunk(data, size, chunkName, environmentName, true);
}

// Compiles, optionally gives the chunk an environment table, optionally dumps it, then runs it.
// Every path restores the stack to its entry height.
void LuaScriptSystem::loadChunk(const char* data, size_t size, const std::string& chunkName,
                                const char* environmentName, bool mayBeSaved) {
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    // On a compile failure the message is on top; reportLoadError pops it.
    if (luaL_loadbuffer(L, data, size, chunkName.c_str()) != 0) {
        reportLoadError();
        lua_settop(L, top);
        return;
    }
    // The named environment is created on first use as a global table. Its metatable sends reads
    // through __index to the globals, so the chunk sees every global, but its global assignments
    // land in the environment. Chunks loaded with the same name share one environment.
    if (environmentName && *environmentName) {
        lua_getglobal(L, environmentName);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setglobal(L, environmentName);
            lua_newtable(L);
            lua_pushvalue(L, LUA_GLOBALSINDEX);
            lua_setfield(L, -2, "__index");
            lua_setmetatable(L, -2);
        }
        // The stack holds function then table; setfenv pops the table and makes it the function's
        // environment.
        lua_setfenv(L, -2);
    }
    // The dump must happen before lua_pcall, which consumes the function. A name needs more than
    // one character because saving replaces its last one.
    if (mayBeSaved && m_saveCompiledScripts && chunkName.size() > 1) saveCompiledChunk(chunkName);
    // Runs the chunk without arguments; lua_settop below drops whatever it returns.
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) reportLoadError();
    lua_settop(L, top);
}

void LuaScriptSystem::saveCompiledChunk(const std::string& chunkName) {
    std::string path = chunkName;
    // The compiled file's name swaps the final character for 'c', so "scripts/ai.lua" becomes
    // "scripts/ai.luc".
    path.back() = 'c';
    if (!isInsideWorkingFolder(path)) {
        logger() << "Warning: compiled script not saved outside the working folder: " << path << "\n";
        return;
    }
    std::string compiled;
    // Dumps the function on top of the stack, the chunk just loaded. If fopen fails, nothing is
    // written and nothing is logged.
    lua_dump(m_state, writeChunk, &compiled);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(compiled.data(), 1, compiled.size(), file);
        std::fclose(file);
    }
}

void LuaScriptSystem::noteError(const char* message) {
    ++m_errorCount;
    // A non-string error object leaves lua_tostring null, so a fixed text replaces it.
    m_lastError = message ? message : "(error object is not a string)";
}

// Precondition: the error message is on top. It is handed to a script-defined _ALERT if one exists
// and logged otherwise; either way it is popped at the end.
void LuaScriptSystem::reportLoadError() {
    lua_State* L = m_state;
    // The message is on top of the stack.
    noteError(lua_tostring(L, -1));
    lua_getglobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        // Stack: message, _ALERT, message copy. pcall consumes the function and the copy, leaving
        // the original message, plus an error object if _ALERT failed.
        lua_pushvalue(L, -2);
        // Called protected: an error inside _ALERT must not take the
        // engine down with it.
        if (lua_pcall(L, 1, 0, 0) != 0) {
            const char* message = lua_tostring(L, -1);
            logger() << (message ? message : "(error object is not a string)") << "\n";
            lua_pop(L, 1);
        }
    } else {
        // Drops the non-function _ALERT value, so the message is back on top.
        lua_pop(L, 1);
        const char* message = lua_tostring(L, -1);
        logger() << (message ? message : "(error object is not a string)") << "\n";
    }
    lua_pop(L, 1);
}

// ---- registration -----------------------------------------------------------

void LuaScriptSystem::setGlobalFunction(lua_CFunction function, const std::string& name) {
    // A plain C function with no site record, so it gets no argument conversion.
    lua_pushcfunction(m_state, function);
    lua_setglobal(m_state, name.c_str());
}

// Keeps a GlobalSite, maps the name to it and binds a closure whose upvalue is the record's
// address. Registering the same name again replaces both the global and the map entry.
void LuaScriptSystem::registerFunction(const Method& method) {
    m_globalSites.push_back(GlobalSite{this, method});
    GlobalSite* site = &m_globalSites.back();
    m_globalFunctions[method.name] = site;
    lua_pushlightuserdata(m_state, site);
    lua_pushcclosure(m_state, globalEntry, 1);
    lua_setglobal(m_state, method.name.c_str());
}

// One global per method name, shared by every class that defines it. The concrete Method is
// resolved at each call from the entity's class, and a repeated name is a no-op.
void LuaScriptSystem::ensureMethodEntry(const std::string& name) {
    if (m_methodSites.count(name)) return;
    m_methodSiteStorage.push_back(MethodSite{this, name});
    MethodSite* site = &m_methodSiteStorage.back();
    m_methodSites[name] = site;
    lua_pushlightuserdata(m_state, site);
    lua_pushcclosure(m_state, methodEntry, 1);
    lua_setglobal(m_state, name.c_str());
}

void LuaScriptSystem::registerClass(ScriptClass* scriptClass) {
    if (!scriptClass) return;
    // Method names are global entries shared by every class.
    scriptClass->forEachMethodName([this](const std::string& name) { ensureMethodEntry(name); });
    // A class registered later may change what a name resolves to.
    for (MethodSite& site : m_methodSiteStorage) {
        // dispatchMethod's cache compares class pointers only, so every site must resolve its
        // method again after a registration.
        site.lastClass = nullptr;
    }
    // A class with an entity constructor gets the global "create" plus its name, e.g.
    // "createDoor".
    if (scriptClass->getConstructor()) {
        m_namedSites.push_back(NamedSite{this, scriptClass->getName()});
        lua_pushlightuserdata(m_state, &m_namedSites.back());
        lua_pushcclosure(m_state, createEntry, 1);
        lua_setglobal(m_state, ("create" + scriptClass->getName()).c_str());
    }
}

void LuaScriptSystem::registerClassTable(const std::string& name, const std::string& parentName,
                                         ScriptClass::ObjectConstructor newFunction,
                                         ScriptClass::ObjectDestructor gcFunction, void* context) {
    // Defines a class for boxed objects. Its global table is both the class table and the
    // metatable of its instances. __index pointing to itself lets instances find methods, __name
    // lets objectClassName recover the class, and __metatable false hides the metatable from
    // scripts.
    ScriptClass* scriptClass = ScriptClassRegistry::instance().define(name, parentName);
    scriptClass->objectConstructor = newFunction;
    scriptClass->objectDestructor = gcFunction;
    scriptClass->context = context;

    lua_State* L = m_state;
    lua_newtable(L);
    // Stack: T, T; setfield(-2) stores T.__index = T and pops the copy.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__name");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    // One site record serves both "new" and "__gc".
    m_namedSites.push_back(NamedSite{this, name});
    NamedSite* site = &m_namedSites.back();
    if (newFunction) {
        lua_pushlightuserdata(L, site);
        lua_pushcclosure(L, newObjectEntry, 1);
        lua_setfield(L, -2, "new");
    }
    if (gcFunction) {
        lua_pushlightuserdata(L, site);
        lua_pushcclosure(L, collectObjectEntry, 1);
        lua_setfield(L, -2, "__gc");
    }
    if (!parentName.empty()) {
        lua_getglobal(L, parentName.c_str());
        // Inheritance: the parent table becomes this table's metatable, so missing keys fall
        // through to the parent's own __index. The parent must be registered first, or the link is
        // skipped.
        if (lua_istable(L, -1)) lua_setmetatable(L, -2);
        else lua_pop(L, 1);
    }
    lua_setglobal(L, name.c_str());
}

// addClassTableFunction and the setClassTable calls act on the table named here until
// endClassTable.
void LuaScriptSystem::beginClassTable(const std::string& name) { m_currentClassTable = name; }
void LuaScriptSystem::endClassTable() { m_currentClassTable.clear(); }

void LuaScriptSystem::addClassTableFunction(const std::string& name, ScriptClass::ObjectMethod function,
                                            std::initializer_list<ScriptType> arguments,
                                            std::initializer_list<ScriptType> results, const char* argumentNames,
                                            const char* description) {
    // The method is recorded on the ScriptClass first. If the global table is missing it still
    // exists there but gets no closure; an unknown class gets neither.
    ScriptClass* scriptClass = ScriptClassRegistry::instance().find(m_currentClassTable);
    if (!scriptClass) return;
    Method method(name, nullptr, arguments, results, scriptClass->context);
    method.objectFunction = function;
    method.argumentNames = argumentNames;
    method.description = description;
    scriptClass->addMethod(method);
    lua_getglobal(m_state, m_currentClassTable.c_str());
    if (!lua_istable(m_state, -1)) {
        lua_pop(m_state, 1);
        return;
    }
    // The site carries only the method name; callObjectMethod resolves the class from the
    // receiver's metatable at call time.
    m_namedSites.push_back(NamedSite{this, name});
    lua_pushlightuserdata(m_state, &m_namedSites.back());
    lua_pushcclosure(m_state, objectMethodEntry, 1);
    lua_setfield(m_state, -2, name.c_str());
    lua_pop(m_state, 1);
}

void LuaScriptSystem::setClassTableString(const std::string& value, const std::string& name) {
    lua_getglobal(m_state, m_currentClassTable.c_str());
    if (lua_istable(m_state, -1)) {
        lua_pushstring(m_state, value.c_str());
        lua_setfield(m_state, -2, name.c_str());
    }
    lua_pop(m_state, 1);
}

void LuaScriptSystem::setClassTableFloat(float value, const std::string& name) {
    lua_getglobal(m_state, m_currentClassTable.c_str());
    if (lua_istable(m_state, -1)) {
        lua_pushnumber(m_state, value);
        lua_setfield(m_state, -2, name.c_str());
    }
    lua_pop(m_state, 1);
}

// Stored as a Lua number, the same as a float.
void LuaScriptSystem::setClassTableInt(int value, const std::string& name) { setClassTableFloat(value, name); }

// ---- calls from scripts -------------------------------------------------------

namespace {

// The Lua type an argument of a declared type must have; -1 for any.
int expectedLuaType(int declaredType) {
    // Integers and floats both expect a number. A pointer expects light userdata, so a full
    // userdata box is reported. -1 means the argument is not checked.
    switch (declaredType) {
        case ScriptInteger:
        case ScriptFloat: return LUA_TNUMBER;
        case ScriptBoolean: return LUA_TBOOLEAN;
        case ScriptString:
        case ScriptOwnedString: return LUA_TSTRING;
        case ScriptTable: return LUA_TTABLE;
        case ScriptPointer: return LUA_TLIGHTUSERDATA;
        default: return -1;
    }
}

const char* describeType(int declaredType) {
    switch (declaredType) {
        case ScriptInteger:
        // Only reached for types that expectedLuaType checks, so the default covers ScriptPointer.
        case ScriptFloat: return "a number";
        case ScriptBoolean: return "a boolean";
        case ScriptString:
        case ScriptOwnedString: return "a string";
        case ScriptTable: return "a table";
        default: return "a pointer";
    }
}

}  // namespace

int LuaScriptSystem::convertArguments(lua_State* L, ScriptCallFrame& frame, int firstArgument, int count,
                                      const int16_t* declaredTypes, const std::string* functionName) {
    // Converts up to count stack values starting at firstArgument and returns how many it
    // converted. With top 4, firstArgument 2 and count 5, available is 3 and n is 3.
    const int available = lua_gettop(L) - firstArgument + 1;
    int n = available < count ? available : count;
    // Negative when firstArgument lies beyond top + 1, e.g. firstArgument 2 on an empty stack.
    if (n < 0) n = 0;
    frame.argumentCount = n;
    for (int i = 0; i < n; ++i) {
        ScriptValue& v = frame.values[i];
        const int index = firstArgument + i;
        const int luaType = lua_type(L, index);
        // Mismatches are only logged; the value is still converted by its actual Lua type. Nil is
        // never checked.
        if (functionName && declaredTypes && luaType != LUA_TNIL) {
            const int expected = expectedLuaType(declaredTypes[i]);
            if (expected >= 0 && expected != luaType)
                reportWrongArgument(L, *functionName, index, declaredTypes[i], luaType);
        }
        switch (luaType) {
            case LUA_TNUMBER:
                // A number becomes an integer only when declared ScriptInteger; any other number,
                // even in an unchecked frame, goes through float.
                if (declaredTypes && declaredTypes[i] == ScriptInteger) {
                    v.type = ScriptInteger;
                    v.i = roundToId(lua_tonumber(L, index));
                } else {
                    v.type = ScriptFloat;
                    v.f = static_cast<float>(lua_tonumber(L, index));
                }
                break;
            case LUA_TBOOLEAN:
                v.type = ScriptBoolean;
                v.b = lua_toboolean(L, index) != 0;
                break;
            case LUA_TSTRING:
                v.type = ScriptString;
                // Points into the Lua string, which lives at least as long as it stays on the
                // stack during this call.
                v.s = lua_tostring(L, index);
                break;
            case LUA_TLIGHTUSERDATA:
                v.type = ScriptPointer;
                v.p = lua_touserdata(L, index);
                break;
            case LUA_TTABLE:
                v.type = ScriptTable;
                lua_pushvalue(L, index);
                // The registry reference keeps the table alive. releaseUntakenTables frees every
                // slot still tagged ScriptTable, so a callee that keeps the reference must change
                // the slot's type.
                v.ref = luaL_ref(L, LUA_REGISTRYINDEX);
                break;
            default:
                v.type = ScriptNil;
                v.p = nullptr;
                break;
        }
    }
    return n;
}

void LuaScriptSystem::reportWrongArgument(lua_State* L, const std::string& functionName, int position,
                                          int declaredType, int luaType) {
    // One line per calling script line: a loop does not flood the log.
    std::string site = functionName + '#' + std::to_string(position);
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar)) {
        site += '@';
        site += ar.source ? ar.source : "?";
        site += ':';
        site += std::to_string(ar.currentline);
    }
    if (!m_reportedCallSites.insert(site).second) return;
    logger() << "Error: " << functionName << ": argument " << position << " must be " << describeType(declaredType)
             << ", got " << lua_typename(L, luaType) << "\n";
}

void LuaScriptSystem::releaseUntakenTables(ScriptCallFrame& frame) {
    // Unreferences every argument slot still tagged ScriptTable after the call.
    for (int i = 0; i < frame.argumentCount; ++i)
        if (frame.values[i].type == ScriptTable) luaL_unref(m_state, LUA_REGISTRYINDEX, frame.values[i].ref);
}

void LuaScriptSystem::pushValue(lua_State* L, const ScriptValue& value) {
    // Arrays become 1-based sequences, records become tables keyed by field name with nameless
    // fields skipped, and ScriptTable pushes the referenced table without releasing its reference.
    // A null string is pushed as "".
    switch (value.type) {
        case ScriptInteger: lua_pushnumber(L, value.i); break;
        case ScriptBoolean: lua_pushboolean(L, value.b); break;
        case ScriptFloat: lua_pushnumber(L, value.f); break;
        case ScriptString:
        case ScriptOwnedString: lua_pushstring(L, value.s ? value.s : ""); break;
        case ScriptPointer: lua_pushlightuserdata(L, value.p); break;
        case ScriptTable: lua_rawgeti(L, LUA_REGISTRYINDEX, value.ref); break;
        case ScriptArray:
        case ScriptOwnedArray:
            lua_createtable(L, value.count, 0);
            for (int k = 0; k < value.count && value.array; ++k) {
                pushValue(L, value.array[k]);
                lua_rawseti(L, -2, k + 1);
            }
            // The owned array is deleted once pushed, so the same value must not be pushed twice.
            if (value.type == ScriptOwnedArray) delete[] value.array;
            break;
        case ScriptRecord:
            lua_createtable(L, 0, value.count);
            for (int k = 0; k < value.count; ++k) {
                if (!value.fields[k].name) continue;
                pushValue(L, value.fields[k].value);
                lua_setfield(L, -2, value.fields[k].name);
            }
            break;
        default: lua_pushnil(L); break;
    }
}

// Pushes count results from the result slots and returns count as the C function's result count.
inline int LuaScriptSystem::pushResults(lua_State* L, const ScriptCallFrame& frame, int count) {
    for (int i = 0; i < count; ++i) {
        const ScriptValue& value = frame.result(i);
        // Numbers first: most results are.
        if (value.type == ScriptFloat) {
            lua_pushnumber(L, value.f);
        } else if (value.type == ScriptInteger) {
            lua_pushnumber(L, value.i);
        } else if (value.type == ScriptOwnedString) {
            // Owned texts go whole: a result string may hold zero bytes.
            const std::string& text = frame.ownedText(i);
            // lua_pushlstring keeps the full length; lua_pushstring would stop at the first zero
            // byte.
            lua_pushlstring(L, text.data(), text.size());
        } else {
            pushValue(L, frame.values[kResultBase + i]);
        }
    }
    return count;
}

int LuaScriptSystem::callMethod(lua_State* L, const Method& method, Entity* self, int firstArgument) {
    // Declared types only steer number conversion; each argument keeps the
    // type it actually has.
    ScriptCallFrame frame;
    frame.context = method.context;
    // Arguments are converted only when the method declares some and the stack has any. Results
    // are pushed even when method.function is null, from whatever the frame holds.
    if (method.argumentCount > 0 && lua_gettop(L) >= firstArgument) {
        convertArguments(L, frame, firstArgument, method.argumentCount, method.argumentTypes, &method.name);
        if (method.function) method.function(self, frame);
        releaseUntakenTables(frame);
    } else if (method.function) {
        method.function(self, frame);
    }
    return pushResults(L, frame, method.resultCount);
}

int LuaScriptSystem::dispatchMethod(lua_State* L, MethodSite& site) {
    // The entity id is the first argument of every method (numeric
    // strings are accepted too). No id is 0, so only a 0 needs a look at
    // what was given.
    const double number = lua_tonumber(L, 1);
    // lua_tonumber yields 0 for any non-number, so a 0 may be a real 0 or a failure. Nil or an
    // absent argument returns nothing silently; other types are logged first.
    if (number == 0.0) {
        const int type = lua_type(L, 1);
        if (type != LUA_TNUMBER && !(type == LUA_TSTRING && lua_isnumber(L, 1))) {
            if (type != LUA_TNIL && type != LUA_TNONE) reportWrongArgument(L, site.name, 1, ScriptInteger, type);
            return 0;
        }
    }
    // Ids are whole numbers: the rounding rules only matter for others.
    int id = static_cast<int>(number);
    // Whole ids take the fast path, 12.0 gives 12; 12.7 goes through roundToId and gives 13.
    if (static_cast<double>(id) != number) id = roundToId(number);
    Entity* entity = m_registry.lookup(id);
    if (!entity) {
        logger() << "Lua: Unknown entity id: " << id << " method name: " << site.name << "\n";
        printCallstack(site.name);
        return 0;
    }
    // The class is cached on the entity after its first lookup by class name.
    auto* scriptClass = static_cast<const ScriptClass*>(entity->getScriptClassCache());
    if (!scriptClass) {
        const char* className = entity->getClassName();
        scriptClass = ScriptClassRegistry::instance().findByClassName(className);
        if (!scriptClass) {
            logger() << "Lua: Unknown class Name: " << className << " method name: " << site.name << "\n";
            printCallstack(site.name);
            return 0;
        }
        entity->setScriptClassCache(scriptClass);
    }
    // One-entry cache per site: consecutive calls on entities of the same class skip findMethod.
    // registerClass clears it.
    if (scriptClass != site.lastClass) {
        site.lastClass = scriptClass;
        site.lastMethod = scriptClass->findMethod(site.name);
    }
    const Method* method = site.lastMethod;
    if (!method || !method->function) return 0;
    // Arguments start at stack index 2, after the id.
    if (method->argumentCount > 0) return callMethod(L, *method, entity, 2);
    // Getters take nothing but the id: no conversion, no tables to release.
    ScriptCallFrame frame;
    frame.context = method->context;
    method->function(entity, frame);
    return pushResults(L, frame, method->resultCount);
}

// Dispatch by name instead of by closure. A method name with no registered site uses a temporary
// site, so its cache is lost after the call.
int LuaScriptSystem::dispatch(lua_State* L, const std::string& name, bool isGlobal) {
    if (isGlobal) {
        auto it = m_globalFunctions.find(name);
        return it == m_globalFunctions.end() ? 0 : callMethod(L, it->second->method, nullptr, 1);
    }
    auto it = m_methodSites.find(name);
    if (it != m_methodSites.end()) return dispatchMethod(L, *it->second);
    MethodSite site{this, name};
    return dispatchMethod(L, site);
}

int LuaScriptSystem::createEntity(lua_State* L, const std::string& className) {
    ScriptCallFrame frame;
    // Takes every stack value up to the frame's capacity, without declared types or checks. It
    // returns the new entity's id, nil if construction failed, or no values for an unknown class.
    convertArguments(L, frame, 1, ScriptCallFrame::kMaxArguments, nullptr, nullptr);
    ScriptClass* scriptClass = ScriptClassRegistry::instance().find(className);
    if (!scriptClass) {
        releaseUntakenTables(frame);
        logger() << "Can't create new class, unknown Class Name: " << className << "\n";
        return 0;
    }
    frame.context = scriptClass->context;
    Entity* entity = scriptClass->getConstructor() ? scriptClass->getConstructor()(frame) : nullptr;
    releaseUntakenTables(frame);
    if (entity) lua_pushnumber(L, entity->getId());
    else lua_pushnil(L);
    return 1;
}

int LuaScriptSystem::newObject(lua_State* L, const std::string& className) {
    ScriptCallFrame frame;
    // Arguments start at 2: index 1 is skipped, as a colon call Class:new(...) puts the class
    // table there.
    convertArguments(L, frame, 2, ScriptCallFrame::kMaxArguments, nullptr, nullptr);
    ScriptClass* scriptClass = ScriptClassRegistry::instance().find(className);
    if (!scriptClass) {
        releaseUntakenTables(frame);
        logger() << "Can't create new class, unknown Class Name: " << className << "\n";
        return 0;
    }
    frame.context = scriptClass->context;
    void* object = scriptClass->objectConstructor ? scriptClass->objectConstructor(frame) : nullptr;
    releaseUntakenTables(frame);
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // The cache is keyed by object pointer, so one pointer always yields the same userdata while
    // it lives, and a single box owns each __gc. Stack: cache, looked-up value.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_objectCacheRef);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    if (lua_isuserdata(L, -1)) {
        // Removes the cache, leaving the existing box as the one result.
        lua_remove(L, -2);
        return 1;
    }
    lua_pop(L, 1);
    // Stack: cache, new box. The class's global table becomes its metatable.
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    box->object = object;
    lua_getglobal(L, className.c_str());
    lua_setmetatable(L, -2);
    // Stack: cache, box, pointer, box. rawset on the cache at -4 stores cache[pointer] = box and
    // pops the two; then the cache is removed.
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
    return 1;
}

namespace {
// The class name a constructor object's metatable carries, or null.
const char* objectClassName(lua_State* L, int index) {
    // Reads __name from the value's metatable. It returns null when there is no metatable or
    // __name is not a string or number.
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, -1, "__name");
    const char* name = lua_tostring(L, -1);
    lua_pop(L, 2);  // the name stays alive in the class table
    return name;
}
}  // namespace

// __gc handler. It finds the class by the box's __name, runs its destructor once and clears the
// pointer.
int LuaScriptSystem::collectObject(lua_State* L) {
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
    if (!box || !box->object) return 0;
    const char* className = objectClassName(L, 1);
    ScriptClass* scriptClass = className ? ScriptClassRegistry::instance().find(className) : nullptr;
    if (scriptClass && scriptClass->objectDestructor) scriptClass->objectDestructor(box->object);
    box->object = nullptr;
    return 0;
}

int LuaScriptSystem::callObjectMethod(lua_State* L, const std::string& methodName) {
    // The receiver must be a full userdata box; a light userdata or any other value returns
    // nothing.
    if (!lua_isuserdata(L, 1) || lua_islightuserdata(L, 1)) return 0;
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
    if (!lua_getmetatable(L, 1)) {
        logger() << "No meta table\n";
        return 0;
    }
    lua_pop(L, 1);
    const char* className = objectClassName(L, 1);
    ScriptClass* scriptClass = className ? ScriptClassRegistry::instance().find(className) : nullptr;
    if (!scriptClass) {
        logger() << "Lua: Unknown class Name: " << (className ? className : "") << " method name: " << methodName
                 << "\n";
        return 0;
    }
    // The method is resolved by the receiver's own class name, not by the table that holds the
    // closure. A collected box, whose object is null, returns nothing.
    const Method* method = scriptClass->findMethod(methodName);
    if (!method || !method->objectFunction || !box->object) return 0;
    ScriptCallFrame frame;
    frame.context = method->context;
    convertArguments(L, frame, 2, method->argumentCount, method->argumentTypes, &methodName);
    method->objectFunction(box->object, frame);
    releaseUntakenTables(frame);
    return pushResults(L, frame, method->resultCount);
}

// ---- calls into scripts -------------------------------------------------------------

bool LuaScriptSystem::callFunction(const std::string& name, ScriptCallFrame& frame, int argumentCount,
                                   int resultCount, int tableReference) {
    // Three ways to find the target. "T.f" calls T.f(T, ...), a table reference calls t[name](t,
    // ...), anything else calls a global. It returns false if the target is missing or raised an
    // error, leaving the stack as found.
    lua_State* L = m_state;
    m_currentFunction = name;
    const int top = lua_gettop(L);
    int selfArguments = 0;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        lua_getglobal(L, name.substr(0, dot).c_str());
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            return false;
        }
        lua_getfield(L, -1, name.c_str() + dot + 1);
        // Stack becomes function, table, so the table is passed first as self.
        lua_insert(L, -2);  // function below its table
        selfArguments = 1;
    } else if (tableReference != kNoReference) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, tableReference);
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            return false;
        }
        lua_getfield(L, -1, name.c_str());
        lua_insert(L, -2);
        selfArguments = 1;
    } else {
        lua_getglobal(L, name.c_str());
    }
    // With a self argument the function sits below its table, at -2.
    if (!lua_isfunction(L, -1 - selfArguments)) {
        lua_settop(L, top);
        return false;
    }
    // Clamped to the frame's argument slots.
    if (argumentCount > ScriptCallFrame::kMaxArguments) argumentCount = ScriptCallFrame::kMaxArguments;
    for (int i = 0; i < argumentCount; ++i) {
        const ScriptValue& v = frame.values[i];
        switch (v.type) {
            case ScriptInteger:
            case ScriptFloat:
            case ScriptBoolean:
            case ScriptString:
            case ScriptOwnedString:
            case ScriptPointer:
            case ScriptTable: pushValue(L, v); break;
            // Arrays and records are not passed; they arrive as nil.
            default: lua_pushnil(L); break;
        }
    }
    if (resultCount > ScriptCallFrame::kMaxResults) resultCount = ScriptCallFrame::kMaxResults;
    // A fixed result count makes Lua pad missing results with nil and drop extra ones.
    if (lua_pcall(L, argumentCount + selfArguments, resultCount, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        noteError(message);
        logger() << "Error running lua function: " << name << "\n"
                 << (message ? message : "(error object is not a string)") << "\n";
        lua_settop(L, top);
        return false;
    }
    // The last result is on top, so slots fill from the highest index down. Nil and tables leave
    // their slot untouched, and every number comes back as a float.
    for (int i = resultCount - 1; i >= 0; --i) {
        ScriptValue& slot = frame.values[kResultBase + i];
        switch (lua_type(L, -1)) {
            case LUA_TBOOLEAN:
                slot.type = ScriptBoolean;
                slot.b = lua_toboolean(L, -1) != 0;
                break;
            case LUA_TLIGHTUSERDATA:
                slot.type = ScriptPointer;
                slot.p = lua_touserdata(L, -1);
                break;
            case LUA_TNUMBER:
                slot.type = ScriptFloat;
                slot.f = static_cast<float>(lua_tonumber(L, -1));
                break;
            case LUA_TSTRING:
                logger() << "Error running lua function: String not allowed as return value " << name << "\n";
                slot.type = ScriptString;
                // A literal replaces the text, since the Lua string would not outlive the pop.
                slot.s = "NULL";
                break;
            default: break;
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return true;
}

bool LuaScriptSystem::callListenerFunction(const std::string& name, int tableRef) {
    ScriptCallFrame frame;
    if (!callFunction(name, frame, 0, 1, tableRef)) return false;
    // Only a boolean true counts; a number such as 1 gives false.
    return frame.result(0).type == ScriptBoolean && frame.result(0).b;
}

void LuaScriptSystem::releaseReference(int reference) {
    if (reference != kNoReference) luaL_unref(m_state, LUA_REGISTRYINDEX, reference);
}

void LuaScriptSystem::printCallstack(const std::string& name) {
    Log& log = logger();
    log << "Callstack:\n";
    std::string pending = name;
    lua_Debug ar;
    // Two spaces of indent per level. Each line shows a frame's source and current line, followed
    // by the name of the function that frame was calling. Level 1 pairs with the name passed in,
    // e.g. "  ai.lua@40 (setHealth)".
    for (int level = 1; lua_getstack(m_state, level, &ar); ++level) {
        lua_getinfo(m_state, "Snl", &ar);
        std::string line(static_cast<size_t>(level) * 2, ' ');
        line += ar.source ? ar.source : "?";
        line += "@" + std::to_string(ar.currentline);
        if (!pending.empty()) line += " (" + pending + ")";
        log << line << "\n";
        pending = ar.name ? ar.name : "";
    }
}
