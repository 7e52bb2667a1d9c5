/*
 * Reads a Lua file and compiles it in a fresh state without running it, adding either a read
 * failure or the compiler's message to the report.
 */
#include "ScriptChecker.h"

#include "ProblemReport.h"

#include <lua.hpp>

#include <fstream>
#include <sstream>

void checkScript(const std::string& path, const std::string& shownName, ProblemReport& report) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        report.add(shownName, 0, "cannot be read");
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    lua_State* L = luaL_newstate();
    // If no state can be made, the file is passed over and no line is added.
    if (!L) return;
    // "=" names the chunk as it stands: messages read "name:line: text".
    const std::string chunkName = "=" + shownName;
    if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
        // Already "name:line: text".
        const char* message = lua_tostring(L, -1);
        // If the error value is not a string, a generic line for the whole file is added instead.
        if (message) report.addLine(message);
        else report.add(shownName, 0, "does not compile");
    }
    lua_close(L);
}
