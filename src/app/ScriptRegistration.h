#pragma once
// Every layer's script functions, registered in the engine's order and in
// the groups the script reference shows. The engine registers the
// start-up groups during initialisation and the application groups once
// the window exists; the reference generator registers both into a
// recorder.

class Console;
class EngineManager;
class HttpScriptFunctions;
class IScriptSystem;

// Told the title of each group before its functions are registered.
class IScriptGroupListener {
public:
    virtual ~IScriptGroupListener() = default;
    virtual void beginGroup(const char* title) = 0;
};

void registerStartupScriptFunctions(IScriptSystem& system, EngineManager& engine, HttpScriptFunctions& http,
                                    IScriptGroupListener* listener = nullptr);
void registerApplicationLevelScriptFunctions(IScriptSystem& system, EngineManager& engine, Console* console,
                                             IScriptGroupListener* listener = nullptr);
