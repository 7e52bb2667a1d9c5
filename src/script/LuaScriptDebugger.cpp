/*
 * A line-level debugger for one Lua state, driven from another thread. A hook set with lua_sethook
 * counts call depth. On each line event it makes a lock-free test against the step flags and a
 * hashed line filter, and only then lets onLine do the exact step and breakpoint checks under the
 * mutex. To stop, stopAt records the paused state and sends the position, call stack, locals and
 * globals to the listener. It then blocks the script thread on m_resumed until a control call
 * (continue, a step, pause, detach, stop or shutdown) clears m_paused and notifies. While paused,
 * requestLocals and the two set-variable methods work on the paused state from the other thread,
 * under the same mutex.
 */
#include "script/LuaScriptDebugger.h"

#include "script/ScriptDebugListener.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Standard library tables that the globals message leaves out.
const char* const kHiddenGlobals[] = {"package", "io", "os", "coroutine", "string", "_G", "table", "math", "debug"};

// About what a message may carry: building a value stops once this many
// bytes are listed (the message is then dropped by the sender).
constexpr size_t kByteBudget = 0xFFFD;

std::string sourceName(const char* source) {
    // Lua marks file chunk names with a leading '@'. It is stripped so that names match the
    // sources breakpoints are set with.
    if (!source) return std::string();
    return source[0] == '@' ? std::string(source + 1) : std::string(source);
}

// The depth of the stack as the hook sees it: how many levels exist.
int stackDepth(lua_State* L) {
    lua_Debug ar;
    int level = 0;
    while (lua_getstack(L, level, &ar)) ++level;
    // Counts stack levels from the top down; for example, a script two calls deep inside the main
    // chunk gives 3.
    return level;
}

// Lua values to debug values for one message: tables are numbered in the
// order they are first listed, and a table met again is a reference.
class ValueReader {
public:
    explicit ValueReader(lua_State* L) : m_L(L) {}

    // Each value adds a fixed cost to m_bytes: 2 for a boolean, 5 for a number, and 3 plus its
    // length for text.
    DebugValue read(int index, int depth = 0) {
        // Made absolute first, because readTable pushes keys and values that would shift a
        // relative index.
        index = absoluteIndex(index);
        switch (lua_type(m_L, index)) {
            case LUA_TBOOLEAN: m_bytes += 2; return DebugValue::makeBoolean(lua_toboolean(m_L, index) != 0);
            case LUA_TNUMBER: {
                m_bytes += 5;
                const double n = lua_tonumber(m_L, index);
                // Whole numbers within 32 bits travel as integers; others
                // (fractions, 2^40, infinities, NaN) as floats.
                if (std::isfinite(n) && n == std::floor(n) && n >= -2147483648.0 && n <= 2147483647.0)
                    return DebugValue::makeInteger(static_cast<int32_t>(n));
                return DebugValue::makeNumber(static_cast<float>(n));
            }
            case LUA_TSTRING: {
                size_t length = 0;
                const char* s = lua_tolstring(m_L, index, &length);
                m_bytes += 3 + length;
                return DebugValue::makeText(std::string(s, length));
            }
            case LUA_TTABLE: return readTable(index, depth);
            case LUA_TFUNCTION: return text("function");
            case LUA_TLIGHTUSERDATA: return text("Userdata TODO");
            default: return text("Unknown data type");
        }
    }

    bool overBudget() const { return m_bytes > kByteBudget; }

private:
    // Positive indices and pseudo-indices are already absolute; for example, with 5 values on the
    // stack, -1 becomes 5.
    int absoluteIndex(int index) const { return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(m_L) + index + 1; }

    DebugValue text(const char* t) {
        m_bytes += 3 + std::strlen(t);
        return DebugValue::makeText(t);
    }

    DebugValue readTable(int index, int depth) {
        const void* address = lua_topointer(m_L, index);
        auto listed = m_tables.find(address);
        DebugValue v;
        // A table already listed by this reader is sent as a reference to its number. This also
        // ends cycles, such as a table that contains itself.
        if (listed != m_tables.end()) {
            v.type = DebugValue::TableReference;
            v.integer = listed->second;
            m_bytes += 5;
            return v;
        }
        // Past kMaxDepth or the budget, a table is reduced to the text "table".
        if (depth >= LuaScriptDebugger::kMaxDepth || overBudget()) return text("table");
        // Numbered before its entries are read, so nested references back to it resolve. Numbers
        // run 0, 1, 2 in the order tables are first listed.
        m_tables.emplace(address, static_cast<int>(m_tables.size()));
        v.type = DebugValue::Table;
        m_bytes += 5;
        // lua_next needs room for the key and the value, and nested reads push more.
        if (!lua_checkstack(m_L, 4)) return v;
        lua_pushnil(m_L);
        // Pairs whose value is a function or thread are skipped. Popping only the value leaves the
        // key in place for the next lua_next.
        while (lua_next(m_L, index) != 0) {
            const int valueType = lua_type(m_L, -1);
            if (valueType != LUA_TFUNCTION && valueType != LUA_TTHREAD && !overBudget()) {
                v.entries.push_back(read(-2, depth + 1));
                v.entries.push_back(read(-1, depth + 1));
            }
            lua_pop(m_L, 1);
        }
        return v;
    }

    lua_State* m_L;
    std::unordered_map<const void*, int> m_tables;
    size_t m_bytes = 0;
};

// Pushes a value sent by a debugger; false (nothing pushed) for kinds a
// variable may not be set to.
bool pushSettable(lua_State* L, const DebugValue& v) {
    // Integers are pushed as ordinary Lua numbers.
    switch (v.type) {
        case DebugValue::Integer: lua_pushnumber(L, v.integer); return true;
        case DebugValue::Boolean: lua_pushboolean(L, v.boolean); return true;
        case DebugValue::Number: lua_pushnumber(L, v.number); return true;
        case DebugValue::Text: lua_pushlstring(L, v.text.data(), v.text.size()); return true;
        default: return false;
    }
}

// A path step as a table key: a text or a number.
bool pushKey(lua_State* L, const DebugValue& v) {
    if (v.type == DebugValue::Text) {
        lua_pushlstring(L, v.text.data(), v.text.size());
        return true;
    }
    if (v.type == DebugValue::Integer || v.type == DebugValue::Number) {
        // Numeric steps become Lua numbers whether they arrived as Integer or Number.
        lua_pushnumber(L, v.type == DebugValue::Integer ? v.integer : v.number);
        return true;
    }
    return false;
}

// With the table that path[0] names on top: walks path[1..] through its
// fields and sets field `name` of the table reached. Pops the table.
void setThroughPath(lua_State* L, const DebugValue& name, const DebugValue& value,
                    const std::vector<DebugValue>& path) {
    // Each step replaces the table on top with its field: gettable pushes the field and remove
    // drops the parent, so one value stays on top. For example, path {"player","stats"} with name
    // "hp" sets player.stats.hp.
    for (size_t i = 1; i < path.size() && lua_istable(L, -1); ++i) {
        if (!pushKey(L, path[i])) break;
        lua_gettable(L, -2);
        lua_remove(L, -2);
    }
    // If the walk ended on a value that is not a table, nothing is set.
    if (lua_istable(L, -1) && pushKey(L, name)) {
        // settable pops the key and the value, while a refused value pops only the key, so the
        // final pop always removes the table.
        if (pushSettable(L, value)) lua_settable(L, -3);
        else lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace

LuaScriptDebugger::LuaScriptDebugger(const std::string& currentFunction) : m_currentFunction(currentFunction) {
    // Every entry starts clear, so no line passes the hook's fast test until a breakpoint is
    // added.
    for (auto& entry : m_lineFilter) entry.store(0, std::memory_order_relaxed);
}

LuaScriptDebugger::~LuaScriptDebugger() = default;

void LuaScriptDebugger::shutdown() {
    ScriptDebugListener* listener = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The listener is taken and cleared under the lock, but told only after the lock is
        // released and a paused thread has been woken.
        listener = m_listener;
        m_listener = nullptr;
        installHook(false);
        m_paused = false;
        setFlags(0);
    }
    // Wakes the wait in stopAt, so a paused script thread sees m_paused false and returns.
    m_resumed.notify_all();
    if (listener) listener->onScriptSystemGone(this);
}

bool LuaScriptDebugger::isPaused() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_paused;
}

bool LuaScriptDebugger::hasListener() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_listener != nullptr;
}

void LuaScriptDebugger::setFlags(unsigned flags) { m_flags.store(flags, std::memory_order_relaxed); }

void LuaScriptDebugger::rebuildLineFilter() {
    // The filter is keyed by line number alone, ignoring the source, and lines equal modulo
    // kLineFilterSize share an entry. A set entry only means a breakpoint may exist; onLine makes
    // the exact check.
    for (auto& entry : m_lineFilter) entry.store(0, std::memory_order_relaxed);
    for (const auto& source : m_breakpoints)
        for (int line : source.second)
            m_lineFilter[static_cast<unsigned>(line) % kLineFilterSize].store(1, std::memory_order_relaxed);
}

void LuaScriptDebugger::addBreakpoint(const std::string& source, int line) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_breakpoints[source].insert(line);
    // Adding needs only one more entry set. Removing must rebuild, because another breakpoint may
    // share the same entry.
    m_lineFilter[static_cast<unsigned>(line) % kLineFilterSize].store(1, std::memory_order_relaxed);
}

void LuaScriptDebugger::removeBreakpoint(const std::string& source, int line) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_breakpoints.find(source);
    if (found == m_breakpoints.end()) return;
    found->second.erase(line);
    if (found->second.empty()) m_breakpoints.erase(found);
    // Rebuilt even when the line was not set; this is harmless, since the filter only reflects
    // m_breakpoints.
    rebuildLineFilter();
}

void LuaScriptDebugger::continueExecution() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        setFlags(0);
        m_paused = false;
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::detachDebugger() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        installHook(false);
        m_listener = nullptr;
        m_paused = false;
        setFlags(0);
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::pauseExecution() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // BreakNext stops at the next line event in any frame.
        setFlags(BreakNext);
        m_paused = false;
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::stopDebugging() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        installHook(false);
        m_paused = false;
        setFlags(0);
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::stepInto() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // BreakNext stops at the very next line, whether that line is inside a called function or
        // not.
        setFlags(BreakNext | StepOut);
        m_targetDepth = m_pausedDepth;
        m_paused = false;
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::stepOver() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Stops at the next line at the paused depth or shallower. For example, paused at depth 3,
        // lines at depth 4 run on, while a line at depth 3 or 2 stops.
        setFlags(StepOver | StepOut);
        m_targetDepth = m_pausedDepth;
        m_paused = false;
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::stepOut() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Stops only once the stack is shallower than when paused; for example, paused at depth 3,
        // the first stop is at depth 2.
        setFlags(StepOut);
        m_targetDepth = m_pausedDepth;
        m_paused = false;
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::requestLocals(int level) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only while paused: otherwise the scripts' thread is using the state.
    if (!m_listener || !m_paused || !m_pausedState) return;
    // Reads the paused state on this thread while the script thread is blocked in stopAt.
    m_listener->onLocals(readLocals(m_pausedState, level));
}

void LuaScriptDebugger::setLocalVariable(int level, const DebugValue& name, const DebugValue& value,
                                         const std::vector<DebugValue>& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    lua_State* L = m_pausedState;
    // Requires a Text name, a settable value kind and stack room; otherwise nothing changes.
    if (!m_paused || !L || name.type != DebugValue::Text || !lua_checkstack(L, 8)) return;
    if (value.type == DebugValue::Nil || value.type == DebugValue::Table || value.type == DebugValue::Unused) return;
    lua_Debug ar;
    if (level < 0 || !lua_getstack(L, level, &ar)) return;
    // With a path, path[0] names the local that holds the table and name is the field at the end.
    // Without a path, name is the local itself.
    const std::string& target = path.empty() ? name.text : path[0].text;
    if (!path.empty() && path[0].type != DebugValue::Text) return;
    const int top = lua_gettop(L);
    // The scan runs to the last local, so every local at this level with the target name is set,
    // including shadowed ones.
    for (int i = 1;; ++i) {
        const char* local = lua_getlocal(L, &ar, i);
        if (!local) break;
        if (target != local) {
            lua_pop(L, 1);
            continue;
        }
        if (path.empty()) {
            lua_pop(L, 1);
            if (pushSettable(L, value)) lua_setlocal(L, &ar, i);
        } else {
            setThroughPath(L, name, value, path);
        }
    }
    // Restores the stack top whichever branch ran.
    lua_settop(L, top);
}

void LuaScriptDebugger::setGlobalVariable(const DebugValue& name, const DebugValue& value,
                                          const std::vector<DebugValue>& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    lua_State* L = m_pausedState;
    if (!m_paused || !L || name.type != DebugValue::Text || !lua_checkstack(L, 8)) return;
    if (value.type == DebugValue::Nil || value.type == DebugValue::Table || value.type == DebugValue::Unused) return;
    const int top = lua_gettop(L);
    if (path.empty()) {
        // lua_setfield pops the value that was just pushed.
        if (pushSettable(L, value)) lua_setfield(L, LUA_GLOBALSINDEX, name.text.c_str());
    } else if (path[0].type == DebugValue::Text) {
        // Pushes the global that path[0] names, for setThroughPath to walk and then pop.
        lua_getfield(L, LUA_GLOBALSINDEX, path[0].text.c_str());
        setThroughPath(L, name, value, path);
    }
    lua_settop(L, top);
}

void LuaScriptDebugger::setDebugListener(ScriptDebugListener* listener) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_listener = listener;
        if (listener) {
            // A new listener starts with no breakpoints and a cleared filter before the hook goes
            // in.
            m_breakpoints.clear();
            rebuildLineFilter();
            installHook(true);
        } else {
            installHook(false);
            m_paused = false;
            setFlags(0);
        }
    }
    m_resumed.notify_all();
}

void LuaScriptDebugger::installHook(bool on) {
    // Does nothing without a state, or when the hook is already in the requested mode.
    if (!m_state || on == m_hooked) return;
    m_hooked = on;
    if (on) {
        // Measured once here, because call and return counting only starts with this hook.
        m_depth = stackDepth(m_state);
        lua_sethook(m_state, &LuaScriptDebugger::hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
    } else {
        lua_sethook(m_state, nullptr, 0, 0);
    }
}

void LuaScriptDebugger::hook(lua_State* L, lua_Debug* ar) {
    void* self = nullptr;
    // The debugger is recovered from the state's allocator userdata; the cast relies on the state
    // having been created with this object as that userdata.
    lua_getallocf(L, &self);
    auto* debugger = static_cast<LuaScriptDebugger*>(self);
    switch (ar->event) {
        // Counted without the lock on every call and return. onLine re-measures the depth whenever
        // a step needs an exact value.
        case LUA_HOOKCALL: ++debugger->m_depth; return;
        case LUA_HOOKRET:
        case LUA_HOOKTAILRET: --debugger->m_depth; return;
        case LUA_HOOKLINE: break;
        default: return;
    }
    // The common case: no step in progress and no breakpoint on this line
    // number in any source.
    const int line = ar->currentline - 1;
    if (debugger->m_flags.load(std::memory_order_relaxed) == 0 &&
        debugger->m_lineFilter[static_cast<unsigned>(line) % kLineFilterSize].load(std::memory_order_relaxed) == 0)
        return;
    debugger->onLine(L, ar);
}

void LuaScriptDebugger::onLine(lua_State* L, lua_Debug* ar) {
    // Lua lines are 1-based; the debugger and DebugStackEntry use 0-based lines.
    const int line = ar->currentline - 1;
    // "S" fills in ar->source, which is needed to match breakpoints by source name.
    lua_getinfo(L, "S", ar);
    const std::string source = sourceName(ar->source);
    // The lock is taken only after the fast filter, so lines that pass neither test never lock.
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // A detach after the hook's test leaves nothing to do.
    if (!m_listener) return;
    const unsigned flags = m_flags.load(std::memory_order_relaxed);
    bool stop = (flags & BreakNext) != 0;
    if (!stop && (flags & (StepOver | StepOut))) {
        // Errors unwind frames without return events: the stack itself
        // tells the depth.
        const int depth = m_depth = stackDepth(L);
        stop = ((flags & StepOver) && depth <= m_targetDepth) || ((flags & StepOut) && depth < m_targetDepth);
    }
    if (!stop) {
        auto found = m_breakpoints.find(source);
        stop = found != m_breakpoints.end() && found->second.count(line) != 0;
    }
    if (!stop) return;
    // The measured depth is stored as m_pausedDepth, which the step commands copy into
    // m_targetDepth.
    stopAt(lock, L, source, line, stackDepth(L));
}

void LuaScriptDebugger::stopAt(std::unique_lock<std::recursive_mutex>& lock, lua_State* L, const std::string& source,
                               int line, int depth) {
    // Flags are cleared before blocking, so the step that led here does not fire again after
    // resuming.
    setFlags(0);
    m_paused = true;
    m_pausedState = L;
    m_pausedDepth = depth;
    // The listener only queues what it is given, so calling it under the
    // lock is safe; holding the lock keeps a detach from freeing it midway.
    m_listener->onBreak(source, line);
    m_listener->onCallStack(readCallStack(L, m_currentFunction));
    m_listener->onLocals(readLocals(L, 0));
    m_listener->onGlobals(readGlobals(L));
    // wait_for releases the mutex while waiting, so control calls from other threads can take it
    // and clear m_paused. The 50 ms timeout makes m_resumeCheck get polled.
    while (m_paused) {
        m_resumed.wait_for(lock, std::chrono::milliseconds(50));
        if (m_paused && m_resumeCheck && m_resumeCheck()) {
            // The process is asked to stop: let it.
            installHook(false);
            m_listener = nullptr;
            m_paused = false;
            setFlags(0);
        }
    }
    // Once resumed, the state is no longer offered to requestLocals or the set-variable methods.
    m_pausedState = nullptr;
}

std::vector<DebugStackEntry> LuaScriptDebugger::readCallStack(lua_State* L, const std::string& currentFunction) {
    std::vector<DebugStackEntry> entries;
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sln", &ar);
        DebugStackEntry entry;
        // 0-based like the break line. Frames with no name from Lua are labelled with the function
        // name given at construction.
        entry.line = ar.currentline - 1;
        entry.source = sourceName(ar.source);
        entry.function = ar.name ? ar.name : currentFunction;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<DebugValue> LuaScriptDebugger::readLocals(lua_State* L, int level) {
    std::vector<DebugValue> pairs;
    lua_Debug ar;
    // A negative level or one beyond the stack gives an empty list.
    if (level < 0 || !lua_getstack(L, level, &ar) || !lua_checkstack(L, 8)) return pairs;
    // One reader serves all locals, so a table shared by two locals is listed once and referenced
    // after that.
    ValueReader reader(L);
    for (int i = 1;; ++i) {
        const char* name = lua_getlocal(L, &ar, i);
        if (!name) break;
        // Lua's internal temporaries and thread values are left out, and so is anything once the
        // budget is exceeded; each kept local adds a name and a value.
        if (std::strcmp(name, "(*temporary)") != 0 && lua_type(L, -1) != LUA_TTHREAD && !reader.overBudget()) {
            pairs.push_back(DebugValue::makeText(name));
            pairs.push_back(reader.read(-1));
        }
        lua_pop(L, 1);
    }
    return pairs;
}

std::vector<DebugValue> LuaScriptDebugger::readGlobals(lua_State* L) {
    std::vector<DebugValue> pairs;
    if (!lua_checkstack(L, 8)) return pairs;
    ValueReader reader(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        const int valueType = lua_type(L, -1);
        // Keys that are neither text nor number stay as empty text.
        std::string key;
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -2, &length);
            key.assign(text, length);
        } else if (lua_type(L, -2) == LUA_TNUMBER) {
            // A copy: converting the key itself in place would confuse lua_next.
            lua_pushvalue(L, -2);
            key = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        bool hidden = false;
        for (const char* name : kHiddenGlobals) hidden = hidden || key == name;
        // Functions, threads and the hidden library tables are skipped. Popping only the value
        // leaves the key for the next lua_next.
        if (valueType != LUA_TFUNCTION && valueType != LUA_TTHREAD && !hidden && !reader.overBudget()) {
            pairs.push_back(DebugValue::makeText(key));
            pairs.push_back(reader.read(-1));
        }
        lua_pop(L, 1);
    }
    return pairs;
}
