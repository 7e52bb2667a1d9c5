#pragma once
// The demo game's scene file: meshes made here (ground, boxes, spheres,
// panes), materials over the demo textures, lights of every type, a
// humming audio source at the gold ball, hills of terrain with flower
// patches around the courtyard and the player's camera.

#include <string>

namespace demoscene {

// The whole "i3d" text; textures are referenced as "textures/<name>", sounds
// as "sounds/<name>".
std::string sceneText();

}  // namespace demoscene
