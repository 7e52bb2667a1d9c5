#pragma once

class IScriptSystem;
class ISceneServices;

// loadI3DFile, through the engine's scene loader.
void registerSceneLoaderScriptFunctions(IScriptSystem& system, ISceneServices& services);
