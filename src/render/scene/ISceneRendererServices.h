#pragma once

class SceneRenderer;

// How the renderer's script functions find the engine's scene renderer
// (null before it exists and after tear-down).
class ISceneRendererServices {
public:
    virtual ~ISceneRendererServices() = default;
    virtual SceneRenderer* getSceneRenderer() const = 0;
};
