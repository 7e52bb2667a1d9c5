#pragma once
// The demo game's scene file: meshes made here (ground, boxes, spheres,
// panes), materials over the demo textures, lights of every type and the
// player's camera.

#include <string>

namespace demoscene {

// The whole "i3d" text; textures are referenced as "textures/<name>".
std::string sceneText();

}  // namespace demoscene
