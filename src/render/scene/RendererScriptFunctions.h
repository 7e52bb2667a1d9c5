#pragma once

class IScriptSystem;
class ISceneRendererServices;

// setFog, setVolumeFog, setAmbientColor, setStereoRendering and
// setInvertStereoRendering, acting on the engine's scene renderer.
void registerRendererScriptFunctions(IScriptSystem& system, ISceneRendererServices& services);
