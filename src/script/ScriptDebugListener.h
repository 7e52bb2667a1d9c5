#pragma once
#include "script/DebugValue.h"

#include <string>
#include <vector>

class ScriptDebugInterface;

// Told by a script system when execution stops at a line, with what a
// debugger shows then. Pairs are name, value, name, value, ...
// The calls come from the thread that runs the scripts (or, for locals a
// debugger asked for, the thread that asked) and must not wait on the
// debugger.
class ScriptDebugListener {
public:
    virtual ~ScriptDebugListener() = default;
    virtual void onBreak(const std::string& source, int line) = 0;
    virtual void onLocals(const std::vector<DebugValue>& pairs) = 0;
    virtual void onCallStack(const std::vector<DebugStackEntry>& entries) = 0;
    virtual void onGlobals(const std::vector<DebugValue>& pairs) = 0;
    // The script system detached this listener for good (it is going
    // away): no more requests may reach it.
    virtual void onScriptSystemGone(ScriptDebugInterface* scripts) = 0;
};
