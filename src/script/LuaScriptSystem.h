#pragma once
#include "base/util/ScriptingActionListener.h"
#include "script/IScriptSystem.h"
#include "script/LuaScriptDebugger.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

class EntityRegistry;

// The script system on Lua 5.1.
class LuaScriptSystem : public IScriptSystem {
public:
    explicit LuaScriptSystem(bool saveCompiledScripts);
    ~LuaScriptSystem() override;

    void executeString(const std::string& text) override;
    void loadBuffer(const char* data, size_t size, const std::string& chunkName,
                    const char* environmentName) override;
    const char* getCompiledExtension() const override { return ".luc"; }

    void setGlobalFunction(lua_CFunction function, const std::string& name) override;
    void registerFunction(const Method& method) override;
    void registerClass(ScriptClass* scriptClass) override;

    void registerClassTable(const std::string& name, const std::string& parentName,
                            ScriptClass::ObjectConstructor newFunction,
                            ScriptClass::ObjectDestructor gcFunction, void* context = nullptr) override;
    void beginClassTable(const std::string& name) override;
    void addClassTableFunction(const std::string& name, ScriptClass::ObjectMethod function,
                               std::initializer_list<ScriptType> arguments,
                               std::initializer_list<ScriptType> results, const char* argumentNames = "",
                               const char* description = "") override;
    void setClassTableString(const std::string& value, const std::string& name) override;
    void setClassTableFloat(float value, const std::string& name) override;
    void setClassTableInt(int value, const std::string& name) override;
    void endClassTable() override;

    bool callFunction(const std::string& name, ScriptCallFrame& frame, int argumentCount, int resultCount,
                      int tableReference) override;
    void releaseReference(int reference) override;
    void printCallstack(const std::string& name) override;
    lua_State* getLuaState() const override { return m_state; }
    // Breakpoints, stepping and variables for a debugger.
    LuaScriptDebugger& getDebugger() { return m_debugger; }

    // IScriptCallbacks: listeners calling into scripts.
    bool callListenerFunction(const std::string& name, int tableRef) override;

    // The generic entry of every engine function: a global function
    // (isGlobal) or a method called with an entity id first.
    int dispatch(lua_State* L, const std::string& name, bool isGlobal);
    int createEntity(lua_State* L, const std::string& className);
    int newObject(lua_State* L, const std::string& className);
    int collectObject(lua_State* L);
    int callObjectMethod(lua_State* L, const std::string& methodName);

    const std::string& getCurrentFunction() const { return m_currentFunction; }
    bool getSaveCompiledScripts() const { return m_saveCompiledScripts; }
    unsigned getErrorCount() const override { return m_errorCount; }
    const std::string& getLastError() const override { return m_lastError; }

    // A method entry's memory of the class it last resolved.
    struct MethodSite {
        LuaScriptSystem* system;
        std::string name;
        const ScriptClass* lastClass = nullptr;
        const Method* lastMethod = nullptr;
    };
    struct GlobalSite {
        LuaScriptSystem* system;
        Method method;
    };
    struct NamedSite {
        LuaScriptSystem* system;
        std::string name;
    };
    int dispatchMethod(lua_State* L, MethodSite& site);
    int callMethod(lua_State* L, const Method& method, Entity* self, int firstArgument);

private:
    void loadChunk(const char* data, size_t size, const std::string& chunkName, const char* environmentName,
                   bool mayBeSaved);
    void saveCompiledChunk(const std::string& chunkName);
    void reportLoadError();
    void noteError(const char* message);
    // `functionName` names the function in the messages about arguments of
    // the wrong type (null: no checks, as for constructors).
    int convertArguments(lua_State* L, ScriptCallFrame& frame, int firstArgument, int count,
                         const int16_t* declaredTypes, const std::string* functionName);
    // An argument of the declared type is missing: logged once per script
    // line that makes such a call.
    void reportWrongArgument(lua_State* L, const std::string& functionName, int position, int declaredType,
                             int luaType);
    void releaseUntakenTables(ScriptCallFrame& frame);
    int pushResults(lua_State* L, const ScriptCallFrame& frame, int count);
    void pushValue(lua_State* L, const ScriptValue& value);
    // Creates the MethodSite entry for a method name once.
    void ensureMethodEntry(const std::string& name);

    std::string m_currentFunction;
    // Before the state: the state's allocator data points at it.
    LuaScriptDebugger m_debugger{m_currentFunction};
    lua_State* m_state = nullptr;
    bool m_saveCompiledScripts;
    // Looked up on every method call: held here, not fetched through the
    // guarded singleton accessor each time.
    EntityRegistry& m_registry;
    unsigned m_errorCount = 0;
    std::string m_lastError;
    std::unordered_map<std::string, GlobalSite*> m_globalFunctions;
    std::unordered_map<std::string, MethodSite*> m_methodSites;
    std::unordered_set<std::string> m_reportedCallSites;
    std::deque<GlobalSite> m_globalSites;
    std::deque<MethodSite> m_methodSiteStorage;
    std::deque<NamedSite> m_namedSites;
    std::string m_currentClassTable;
    int m_objectCacheRef = -1;
};
