// tolvex-shadercache GAME_FOLDER OUTPUT_FOLDER: builds the shader programs
// the game's scenes need into OUTPUT_FOLDER. Shipped as "shared/shader/cache/"
// in the folder the game is started from (its -base folder or the program
// folder), it spares players every first-use compile on machines with the
// same driver.
#include "GameFiles.h"
#include "ShaderCacheBuilder.h"

#include "app/ProfileSetup.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/Log.h"
#include "base/util/StreamLogSink.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tolvex-shadercache GAME_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string game = gamefiles::absolute(argv[1]);
    if (platform::getFileType(game) != 2) {
        std::fprintf(stderr, "tolvex-shadercache: %s is not a folder\n", argv[1]);
        return 2;
    }
    std::string output = gamefiles::absolute(argv[2]);
    if (output.back() != '/') output += '/';
    // The folder with any missing parents (it is often shared/shader/cache/).
    for (size_t slash = output.find('/', 1); slash != std::string::npos; slash = output.find('/', slash + 1))
        platform::makeDirectory(output.substr(0, slash));
    if (platform::getFileType(output) != 2) {
        std::fprintf(stderr, "tolvex-shadercache: cannot make the folder %s\n", output.c_str());
        return 1;
    }
    // Without a display, draw offscreen.
    if (platform::getEnvironment("DISPLAY").empty() && platform::getEnvironment("WAYLAND_DISPLAY").empty())
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Engine messages (a scene that does not load, a program that does not
    // compile) go to standard error.
    static StreamLogSink errors(stderr);
    logger().addSink(&errors);
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(profilesetup::getBinPath(), 10));

    const auto started = std::chrono::steady_clock::now();
    ShaderCacheBuilder builder;
    std::string error;
    if (!builder.open(output, error)) {
        std::fprintf(stderr, "tolvex-shadercache: %s\n", error.c_str());
        return 1;
    }
    const std::string root = game.back() == '/' ? game : game + "/";
    for (const std::string& file : gamefiles::list(root))
        if (gamefiles::extensionOf(file) == ".i3d" && !builder.addScene(root + file))
            std::fprintf(stderr, "tolvex-shadercache: %s does not load\n", file.c_str());
    builder.drawCombined();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d scenes, %d views: %d programs compiled into %s, %d already cached, %d combinations failed, "
                "%.1f s\n",
                builder.getScenes(), builder.getViews(), builder.getCompiled(), output.c_str(),
                builder.getFromCaches(), builder.getFailed(), seconds);
    return builder.getFailed() > 0 ? 1 : 0;
}
