// Message boxes through SDL, mirrored to standard error so that headless
// runs and terminals see every message.
#include "platform/Platform.h"

#include <SDL.h>

#include <cstdio>
#include <strings.h>

namespace platform {
namespace {

void printToStderr(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

// A box needs a video driver; initialise just enough of SDL to get one.
bool videoAvailable() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool isHeadless() { return getEnvironment("TOLVEX_HEADLESS") == "1"; }

void showCursor() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);
}

void showErrorBox(const std::string& caption, const std::string& text) {
    printToStderr(caption, text);
    if (isHeadless() || !videoAvailable()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

bool askYesNo(const std::string& caption, const std::string& text) {
    printToStderr(caption, text);
    if (isHeadless() || !videoAvailable()) {
        const std::string answer = getEnvironment("TOLVEX_ANSWER");
        const bool yes = strcasecmp(answer.c_str(), "yes") == 0;
        std::fprintf(stderr, "%s: answered %s\n", caption.c_str(), yes ? "yes" : "no");
        return yes;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, caption.c_str(), text.c_str(),
                            2, buttons, nullptr};
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    return pressed == 1;
}

}  // namespace platform
