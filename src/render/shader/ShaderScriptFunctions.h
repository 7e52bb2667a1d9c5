#pragma once
class IScriptSystem;

// Shape methods owned by materials: setShaderParameter and
// setReflectionMapObjectMask. Call after the scene graph registered its
// classes.
void registerShaderScriptFunctions(IScriptSystem& system);
