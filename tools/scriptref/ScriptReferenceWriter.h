/*
 * Stands in for the script system while the engine's registration code runs. The IScriptSystem and
 * IScriptGroupListener overrides receive the registration calls and store them by group in
 * m_groups, and write() and undocumented() read what was stored once registration is over. Class
 * table functions must arrive between beginClassTable and endClassTable so that the table they
 * belong to is known. The overrides that would run or look up scripts do nothing and report no
 * result.
 */
#pragma once
// Records what the engine registers for scripts (through the script
// system's interface, without a Lua state) and writes the script reference
// in Markdown.

#include "app/ScriptRegistration.h"
#include "script/IScriptSystem.h"

#include <string>
#include <vector>

class ScriptReferenceWriter : public IScriptSystem, public IScriptGroupListener {
public:
    // The whole reference text.
    std::string write() const;
    // Functions registered without their line of description.
    std::vector<std::string> undocumented() const;

    void beginGroup(const char* title) override;

    void registerFunction(const Method& method) override;
    void registerClass(ScriptClass* scriptClass) override;
    void registerClassTable(const std::string& name, const std::string& parentName,
                            ScriptClass::ObjectConstructor newFunction, ScriptClass::ObjectDestructor gcFunction,
                            void* context) override;
    // Names the table that the following addClassTableFunction calls belong to, and endClassTable
    // clears it again.
    void beginClassTable(const std::string& name) override { m_currentTable = name; }
    void addClassTableFunction(const std::string& name, ScriptClass::ObjectMethod function,
                               std::initializer_list<ScriptType> arguments,
                               std::initializer_list<ScriptType> results, const char* argumentNames = "",
                               const char* description = "") override;
    void endClassTable() override { m_currentTable.clear(); }

    // Nothing runs: the rest of the interface is inert.
    void executeString(const std::string&) override {}
    void loadBuffer(const char*, size_t, const std::string&, const char*) override {}
    const char* getCompiledExtension() const override { return ".luc"; }
    void setGlobalFunction(lua_CFunction, const std::string&) override {}
    void setClassTableString(const std::string&, const std::string&) override {}
    void setClassTableFloat(float, const std::string&) override {}
    void setClassTableInt(int, const std::string&) override {}
    // Reports that no call was made, since there is no Lua state (getLuaState gives nullptr).
    bool callFunction(const std::string&, ScriptCallFrame&, int, int, int) override { return false; }
    bool callListenerFunction(const std::string&, int) override { return false; }
    void releaseReference(int) override {}
    void printCallstack(const std::string&) override {}
    unsigned getErrorCount() const override { return 0; }
    // Returns a reference to a member, so it stays valid for as long as the writer lives.
    const std::string& getLastError() const override { return m_noError; }
    lua_State* getLuaState() const override { return nullptr; }

private:
    std::string m_noError;
    struct Entry {
        Method method;
        bool isMethod;  // called with the entity's id first
    };
    // One registered class table with its parent, the arguments of its constructor and its
    // methods. Both flags start false until a registration sets them.
    struct ClassEntry {
        std::string name, parent, constructorArguments, description;
        bool hasConstructor = false;
        bool isObjectClass = false;
        std::vector<Entry> methods;
    };
    // The registrations made under one beginGroup title, with class tables and free functions kept
    // apart.
    struct Group {
        std::string title;
        std::vector<ClassEntry> classes;
        std::vector<Entry> functions;
    };
    Group& current();

    std::vector<Group> m_groups;
    // Empty outside a beginClassTable/endClassTable pair.
    std::string m_currentTable;
};
