#pragma once
// The demo's terrain: hills around the courtyard (a 16-bit height map of
// 129 x 129 samples, 4 m apart), the weights of its grass and rock
// layers, a density map of flower patches on the slopes and the small
// custom shader the flowers are drawn with, and a wheat field's density
// map (growth states) with its texture atlas.

#include <string>

namespace demoterrain {

// Writes the maps into `folder` + "terrain/", the shader into `folder`
// + "shaders/" and the wheat atlas into `folder` + "textures/" (folders ending in "/", made by the caller); false on the
// first failure.
bool writeAll(const std::string& folder);

// The terrain's height in metres at a world point (the node stands at
// y = -1).
float heightAt(float x, float z);

}  // namespace demoterrain
