#pragma once
#include <string>

class DebugLineList;

// Debugging aids for character animation, used by the console.
namespace charactersetdebug {

// One line per live character set: id, name, ready state, clip count, then
// one line per track with a clip (clip, time, speed, weight, loop, enabled).
std::string describeAll();

// A line from every bound node of every ready set to its parent when the
// parent is bound to the same set: the skeleton as it is posed now.
void addBoneLines(DebugLineList& lines);

}  // namespace charactersetdebug
