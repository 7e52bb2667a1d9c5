#pragma once
#include <cstdint>

// Scripts see SDL 1.2's key numbering and modifier bits; SDL2 numbers its
// keys differently. One table translates.
namespace sdlkeymap {

// The SDL 1.2 key symbol of an SDL2 key code; 0 for keys 1.2 had no
// symbol for.
int toLegacyKey(int32_t sdl2Key);
// The SDL 1.2 modifier bits of SDL2's modifier state (the same bit layout
// for every modifier 1.2 knew).
int toLegacyModifiers(uint16_t sdl2Modifiers);
// The character SDL 1.2 reported with keys that type no text in SDL2
// (Return, Backspace, Tab, Escape, Delete); 0 for others.
int controlCharacter(int legacyKey);

}  // namespace sdlkeymap
