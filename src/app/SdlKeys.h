#pragma once

// The key symbols scripts and the development keys compare against: SDL
// 1.2's numbers, whatever the input layer underneath.
namespace sdlkeys {
enum : int {
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Backquote = 96,
    Delete = 127,
    Up = 273,
    Down = 274,
    Right = 275,
    Left = 276,
    PageUp = 280,
    PageDown = 281,
    F1 = 282,
    F2 = 283,
    F3 = 284,
    F4 = 285,
    F5 = 286,
    F6 = 287,
    F7 = 288,
    F8 = 289,
    F9 = 290,
    F10 = 291,
};
}  // namespace sdlkeys
