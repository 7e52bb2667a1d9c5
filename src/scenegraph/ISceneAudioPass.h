#pragma once

class DebugLineList;
struct Vector3;

// The scene renderer's "Render Audio" step: sound in the scene follows the
// camera of the frame. The renderer calls it once per frame after the
// camera set-up; the engine installs the sound layer's pass.
class ISceneAudioPass {
public:
    virtual ~ISceneAudioPass() = default;
    // `frameTimeMs` is the frame's time, `cameraPosition` the camera's world
    // position; `debugLines` receives debug shapes while debug rendering is
    // on (null otherwise).
    virtual void run(float frameTimeMs, const Vector3& cameraPosition, DebugLineList* debugLines) = 0;
};
