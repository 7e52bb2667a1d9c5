#pragma once

// Input sources, as built from the game.xml enable keys.
namespace inputmask {
constexpr int Keyboard = 1;
constexpr int Mouse = 2;
constexpr int Joystick = 4;
}  // namespace inputmask
