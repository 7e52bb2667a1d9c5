#pragma once

class IScriptSystem;

// The script classes ParticleSystem and Precipitation: methods on the
// geometry ids scripts get with getGeometry of the showing shape.
void registerEffectsScriptFunctions(IScriptSystem& system);
