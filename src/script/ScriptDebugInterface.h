#pragma once
#include "script/DebugValue.h"

#include <string>
#include <vector>

class ScriptDebugListener;

// What a debugger asks of a script system. Lines are 0-based; sources are
// chunk names (a script's resource name). Safe to call from any thread.
class ScriptDebugInterface {
public:
    virtual ~ScriptDebugInterface() = default;
    virtual void addBreakpoint(const std::string& source, int line) = 0;
    virtual void removeBreakpoint(const std::string& source, int line) = 0;
    virtual void continueExecution() = 0;
    virtual void detachDebugger() = 0;
    virtual void pauseExecution() = 0;
    virtual void stopDebugging() = 0;
    virtual void stepInto() = 0;
    virtual void stepOver() = 0;
    virtual void stepOut() = 0;
    // While paused: the listener receives the locals of that stack level.
    virtual void requestLocals(int level) = 0;
    // While paused. The value must be a number, boolean or text; `path`
    // (texts or numbers) leads from the named variable through tables to
    // the table whose field `name` is set.
    virtual void setLocalVariable(int level, const DebugValue& name, const DebugValue& value,
                                  const std::vector<DebugValue>& path) = 0;
    virtual void setGlobalVariable(const DebugValue& name, const DebugValue& value,
                                   const std::vector<DebugValue>& path) = 0;
    // Attaches a listener (emptying the breakpoints and hooking the
    // scripts' lines) or, with null, detaches.
    virtual void setDebugListener(ScriptDebugListener* listener) = 0;
};
