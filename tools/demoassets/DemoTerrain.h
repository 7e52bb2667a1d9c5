#pragma once
// The demo's terrain: hills around the courtyard (a 16-bit height map of
// 129 x 129 samples, 4 m apart), the weights of its grass and rock
// layers, a density map of flower patches on the slopes and the small
// custom shader the flowers are drawn with.

#include <string>

namespace demoterrain {

// Writes the maps into `folder` + "terrain/" and the shader into `folder`
// + "shaders/" (folders ending in "/", made by the caller); false on the
// first failure.
bool writeAll(const std::string& folder);

// The terrain's height in metres at a world point (the node stands at
// y = -1).
float heightAt(float x, float z);

}  // namespace demoterrain
