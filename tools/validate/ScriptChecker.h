#pragma once
#include <string>

class ProblemReport;

// Compiles a Lua script without running it, as `luac -p` would.
void checkScript(const std::string& path, const std::string& shownName, ProblemReport& report);
