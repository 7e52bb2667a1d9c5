#include "app/EntryPoint.h"

#include <SDL.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    const int status = engineMain(arguments);
    SDL_Quit();
    return status;
}
