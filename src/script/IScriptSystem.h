#pragma once
#include "base/util/ScriptingActionListener.h"
#include "script/Method.h"
#include "script/ScriptClass.h"

#include <initializer_list>
#include <string>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

// The bridge between scripts and the engine; listeners call scripts
// through it (IScriptCallbacks).
class IScriptSystem : public IScriptCallbacks {
public:
    static constexpr int kNoReference = -1;

    virtual ~IScriptSystem() = default;

    virtual void executeString(const std::string& text) = 0;
    // Compiles and runs a chunk; errors go to _ALERT or the log.
    virtual void loadBuffer(const char* data, size_t size, const std::string& chunkName,
                            const char* environmentName) = 0;
    virtual const char* getCompiledExtension() const = 0;

    virtual void setGlobalFunction(lua_CFunction function, const std::string& name) = 0;
    // A global engine function.
    virtual void registerFunction(const Method& method) = 0;
    // A script class with its methods: one global entry per method name,
    // and "create" + name when the class has a constructor.
    virtual void registerClass(ScriptClass* scriptClass) = 0;

    // A class of plain objects made with ClassName:new(...).
    virtual void registerClassTable(const std::string& name, const std::string& parentName,
                                    ScriptClass::ObjectConstructor newFunction,
                                    ScriptClass::ObjectDestructor gcFunction, void* context = nullptr) = 0;
    virtual void beginClassTable(const std::string& name) = 0;
    virtual void addClassTableFunction(const std::string& name, ScriptClass::ObjectMethod function,
                                       std::initializer_list<ScriptType> arguments,
                                       std::initializer_list<ScriptType> results,
                                       // For the script reference, as Method::doc.
                                       const char* argumentNames = "", const char* description = "") = 0;
    virtual void setClassTableString(const std::string& value, const std::string& name) = 0;
    virtual void setClassTableFloat(float value, const std::string& name) = 0;
    virtual void setClassTableInt(int value, const std::string& name) = 0;
    virtual void endClassTable() = 0;

    // Calls a script function from the engine: frame.values[0..argumentCount)
    // are the arguments; the results land in the result slots. A dotted name
    // calls a function of a global table; with a table reference, the
    // function is a field of that table. False when there is no such
    // function or it failed.
    virtual bool callFunction(const std::string& name, ScriptCallFrame& frame, int argumentCount, int resultCount,
                              int tableReference) = 0;
    void releaseReference(int reference) override = 0;
    // Script errors so far (a chunk that failed to compile or run, a call
    // that raised an error) and the text of the latest.
    virtual unsigned getErrorCount() const = 0;
    virtual const std::string& getLastError() const = 0;
    // Logs the Lua call stack; `name` is the function being called.
    virtual void printCallstack(const std::string& name) = 0;

    virtual lua_State* getLuaState() const = 0;
};

