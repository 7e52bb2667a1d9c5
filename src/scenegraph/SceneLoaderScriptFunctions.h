#pragma once

class IScriptSystem;

// loadI3DFile.
void registerSceneLoaderScriptFunctions(IScriptSystem& system);
