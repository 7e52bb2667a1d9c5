#pragma once

class I3DLoader;

// What the scene graph's script functions need of the engine: the scene
// loader (null before the renderer exists and after tear-down).
class ISceneServices {
public:
    virtual ~ISceneServices() = default;
    virtual const I3DLoader* getSceneLoader() const = 0;
};
