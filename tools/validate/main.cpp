// tolvex-validate PATH...: checks game folders, scene files and scripts
// without opening a window. One line per problem ("file:line: message");
// exit status 1 when there is any, 2 for a bad command line.
#include "GameValidator.h"
#include "ProblemReport.h"

#include "app/ProfileSetup.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/Log.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvex-validate GAME_FOLDER|SCENE.i3d|SCRIPT.lua...\n");
        return 2;
    }
    // The engine's shader library comes from the program folder this tool
    // sits in; absolute paths resolve through the same loader.
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(profilesetup::getBinPath(), 10));
    ProblemReport report;
    GameValidator validator(report);
    int status = 0;
    for (int i = 1; i < argc; ++i)
        if (!validator.validate(argv[i])) {
            std::fprintf(stderr, "tolvex-validate: %s: no such file or folder\n", argv[i]);
            status = 2;
        }
    for (const std::string& line : report.lines()) std::printf("%s\n", line.c_str());
    if (status == 0 && !report.empty()) status = 1;
    return status;
}
