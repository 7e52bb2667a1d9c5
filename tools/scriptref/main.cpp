// tolvex-scriptref OUTPUT.md: writes the script reference from what the
// engine registers.
#include "ScriptReferenceWriter.h"

#include "app/EngineManager.h"
#include "app/ScriptRegistration.h"
#include "net/NetScriptFunctions.h"
#include "platform/Platform.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvex-scriptref OUTPUT.md\n");
        return 2;
    }
    ScriptReferenceWriter writer;
    EngineManager& engine = EngineManager::instance();
    HttpScriptFunctions http(nullptr);
    registerStartupScriptFunctions(writer, engine, http, &writer);
    registerApplicationLevelScriptFunctions(writer, engine, nullptr, &writer);
    // Every function gets its line: the build stops until it has one.
    const std::vector<std::string> missing = writer.undocumented();
    for (const std::string& name : missing)
        std::fprintf(stderr, "tolvex-scriptref: %s has no description (Method(...).doc(names, text))\n", name.c_str());
    if (!missing.empty()) return 1;
    if (!platform::writeFileAtomically(argv[1], writer.write())) {
        std::fprintf(stderr, "tolvex-scriptref: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
