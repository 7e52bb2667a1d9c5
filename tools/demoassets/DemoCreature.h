#pragma once
// The demo's creatures: reeds of six bones with a skinned, tapering stem,
// each with a character set playing a looping "sway" clip, in a bed by the
// red lamp; a scene file of their own.

#include <string>

namespace democreature {

// The whole "i3d" text: node "reedBed" holding "reed1" .. "reed9", each
// with bones "bone0" .. "bone5" and the skin "stem".
std::string sceneText();

}  // namespace democreature
