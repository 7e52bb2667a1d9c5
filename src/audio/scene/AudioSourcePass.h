#pragma once
#include "scenegraph/ISceneAudioPass.h"

#include <vector>

class AudioSource;
class RawTransformGroup;
struct Vector3;

// The renderer's audio step: about every 100 ms it finds the audio sources
// whose range holds the camera, starts and moves them, and stops those the
// camera has left. Between passes it only draws a debug sphere per audible
// source while debug rendering is on.
class AudioSourcePass : public ISceneAudioPass {
public:
    static constexpr float kIntervalMs = 100.0f;

    AudioSourcePass();

    void run(float frameTimeMs, const Vector3& cameraPosition, DebugLineList* debugLines) override;
    // One pass over the scene under `root` (nowMs: the pass's clock).
    void update(RawTransformGroup& root, const Vector3& cameraPosition, double nowMs);

    // Ids of the sources the last pass found audible.
    const std::vector<int>& getAudibleIds() const { return m_recordedIds; }

private:
    void collect(RawTransformGroup& node, const Vector3& camera);

    float m_accumulator = 0.0f;
    double m_timeMs = 0.0;
    std::vector<AudioSource*> m_audible;
    std::vector<int> m_recordedIds;
    std::vector<RawTransformGroup*> m_stack;
};
