#pragma once

class IScriptSystem;

// The script classes TerrainTransformGroup (getTerrainHeightAtWorldPos)
// and TerrainDetailTransformGroup (the density map functions), and the
// script names of the terrain's patch shapes and density maps.
void registerTerrainScriptFunctions(IScriptSystem& system);
