#pragma once

class IRenderDevice;
class IScriptSystem;
class ISceneMaterialFactory;

// What loading a scene file uses of the engine. Each may be null: without
// a device meshes get no buffers (tools, tests), without a factory no
// materials are made, without a script system onCreate callbacks are not
// called.
struct SceneLoadServices {
    IRenderDevice* renderDevice = nullptr;
    ISceneMaterialFactory* materialFactory = nullptr;
    IScriptSystem* scriptSystem = nullptr;
};
