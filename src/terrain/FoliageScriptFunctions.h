#pragma once

class IScriptSystem;
class ITerrainServices;

// The script class FoliageTransformGroup (growth, growth state files, the
// layer's view distance; the density functions come from the detail
// layer) and the FoliageConstructor class, whose finalize makes a foliage
// layer on a terrain with the services' device.
void registerFoliageScriptFunctions(IScriptSystem& system, ITerrainServices& services);
