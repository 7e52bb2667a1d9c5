#pragma once

class IScriptSystem;

// The global curve functions: position, direction, orientation, length
// and control points of the curve a shape shows, in world space.
void registerSplineScriptFunctions(IScriptSystem& system);
