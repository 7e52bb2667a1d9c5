#include "app/EntryPoint.h"

#include <SDL.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Ctrl-C and SIGTERM are the engine's to handle (they end the frame
    // loop); SDL would turn them into quit events that the engine ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::vector<std::string> arguments(argv, argv + argc);
    const int status = engineMain(arguments);
    SDL_Quit();
    return status;
}
