#pragma once

class Console;
class IScriptSystem;

// Settings, GPU profile values, timers, paths and files: registered during
// engine initialisation.
void registerEngineScriptFunctions(IScriptSystem& system);
// requestExit, restartApplication and the window functions: registered at
// the end of start-up.
void registerApplicationScriptFunctions(IScriptSystem& system);
// executeConsoleCommand, running lines in `console` (none: an empty reply).
void registerConsoleScriptFunctions(IScriptSystem& system, Console* console);
