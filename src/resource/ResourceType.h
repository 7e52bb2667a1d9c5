#pragma once

// Resource type numbers; each has one loader in the ResourceManager.
namespace resourcetype {

constexpr int Texture = 0;
constexpr int Sample = 1;
constexpr int SpatialSample = 2;
constexpr int Script = 3;
constexpr int DensityMap = 4;

// "texture", "sample", "spatialSample", "script", "densityMap"; null for
// other numbers.
const char* getName(int type);
// The number of a name above (any letter case) or of a decimal number; -1
// when the text names no type.
int parse(const char* text);

}  // namespace resourcetype
