#include "input/SdlKeyMap.h"

#include <SDL.h>

namespace sdlkeymap {
namespace {

struct KeyPair {
    SDL_Keycode sdl2;
    int legacy;
};

// Every SDL2 key whose number differs from SDL 1.2's symbol.
constexpr KeyPair kKeys[] = {
    {SDLK_KP_0, 256}, {SDLK_KP_1, 257}, {SDLK_KP_2, 258}, {SDLK_KP_3, 259}, {SDLK_KP_4, 260},
    {SDLK_KP_5, 261}, {SDLK_KP_6, 262}, {SDLK_KP_7, 263}, {SDLK_KP_8, 264}, {SDLK_KP_9, 265},
    {SDLK_KP_PERIOD, 266}, {SDLK_KP_DIVIDE, 267}, {SDLK_KP_MULTIPLY, 268}, {SDLK_KP_MINUS, 269},
    {SDLK_KP_PLUS, 270}, {SDLK_KP_ENTER, 271}, {SDLK_KP_EQUALS, 272},
    {SDLK_UP, 273}, {SDLK_DOWN, 274}, {SDLK_RIGHT, 275}, {SDLK_LEFT, 276},
    {SDLK_INSERT, 277}, {SDLK_HOME, 278}, {SDLK_END, 279}, {SDLK_PAGEUP, 280}, {SDLK_PAGEDOWN, 281},
    {SDLK_F1, 282}, {SDLK_F2, 283}, {SDLK_F3, 284}, {SDLK_F4, 285}, {SDLK_F5, 286}, {SDLK_F6, 287},
    {SDLK_F7, 288}, {SDLK_F8, 289}, {SDLK_F9, 290}, {SDLK_F10, 291}, {SDLK_F11, 292}, {SDLK_F12, 293},
    {SDLK_F13, 294}, {SDLK_F14, 295}, {SDLK_F15, 296},
    {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301}, {SDLK_SCROLLLOCK, 302},
    {SDLK_RSHIFT, 303}, {SDLK_LSHIFT, 304}, {SDLK_RCTRL, 305}, {SDLK_LCTRL, 306},
    {SDLK_RALT, 307}, {SDLK_LALT, 308}, {SDLK_LGUI, 311}, {SDLK_RGUI, 312}, {SDLK_MODE, 313},
    {SDLK_APPLICATION, 319},  // the menu key
    {SDLK_HELP, 315}, {SDLK_PRINTSCREEN, 316}, {SDLK_SYSREQ, 317}, {SDLK_PAUSE, 19}, {SDLK_MENU, 319},
    {SDLK_POWER, 320}, {SDLK_UNDO, 322}, {SDLK_CLEAR, 12}, {SDLK_KP_CLEAR, 12},
};

}  // namespace

int toLegacyKey(int32_t key) {
    // Keys typing a Latin-1 character keep that number, as in SDL 1.2
    // (160..255 were its "world" keys, which these layouts used).
    if (key >= 0 && key <= 255 && !(key & SDLK_SCANCODE_MASK)) {
        if (key == 8 || key == 9 || key == 13 || key == 27 || key == 127 || (key >= 32 && key <= 126) ||
            key >= 160)
            return key;
    }
    for (const KeyPair& pair : kKeys)
        if (pair.sdl2 == key) return pair.legacy;
    return 0;
}

int toLegacyModifiers(uint16_t modifiers) {
    // Shift, Ctrl, Alt, Meta (SDL2's GUI), Num, Caps and Mode share their bits.
    return modifiers & 0x7FC3;
}

int controlCharacter(int legacyKey) {
    switch (legacyKey) {
        case 8:
        case 9:
        case 13:
        case 27:
        case 127: return legacyKey;
        case 271: return 13;  // keypad Enter
        default: return 0;
    }
}

}  // namespace sdlkeymap
