#pragma once

class IScriptSystem;

// setFog, setVolumeFog, setAmbientColor, setStereoRendering and
// setInvertStereoRendering, acting on SceneRenderer::getInstance().
void registerRendererScriptFunctions(IScriptSystem& system);
