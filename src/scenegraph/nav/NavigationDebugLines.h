#pragma once

class DebugLineList;

// The debug view of navigation: the polygons of every navigation mesh node
// in a scene and the curve of every built path.
void addNavigationDebugLines(DebugLineList& lines);
