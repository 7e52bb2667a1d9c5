#pragma once
#include "resource/Resource.h"

#include <string>

class IScriptSystem;

// How a script resource runs: in the global table, or in a named
// environment table that falls back to the globals.
struct ScriptDesc {
    std::string environmentName;
};

// A Lua script file as a resource; it runs when it first becomes ready.
class Script : public Resource {
public:
    // `scripts` runs the file once it is ready.
    Script(const std::string& name, int resourceType, const ScriptDesc& desc, IScriptSystem& scripts);

    const char* getClassName() const override { return "Script"; }

    bool load() override;
    bool realize() override;
    void unrealize() override { m_ready = false; }
    void unload() override { m_loaded = false; }

    // The file that runs: a compiled ".luc" beside the source wins.
    std::string chooseFile() const;

private:
    ScriptDesc m_desc;
    IScriptSystem& m_scripts;
};

// Registers the loader of script resources (run by `scripts`) with the
// resource manager.
void registerScriptResourceLoader(IScriptSystem& scripts);
