#pragma once
#include "base/util/Entity.h"
#include "scenegraph/animation/ClipTrack.h"

#include <string>
#include <vector>

// A named animation of the nodes of a character set: one track per node,
// a duration in milliseconds.
class Clip : public Entity {
public:
    static constexpr uint32_t kClassBit = 0x40000;

    Clip(const std::string& name, float durationMs);

    const char* getClassName() const override { return "Clip"; }

    float getDuration() const { return m_duration; }
    void addTrack(ClipTrack track);
    const std::vector<ClipTrack>& getTracks() const { return m_tracks; }
    uint32_t getChannels() const { return m_channels; }
    // The track animating bound node `nodeIndex`, or null.
    const ClipTrack* findTrack(int nodeIndex) const;

    // The time a track's time samples: past the end it wraps (looping, in
    // both directions) or stays at the end; a clip without a positive
    // duration samples its start.
    float sampleTime(float time, bool loop) const;

private:
    float m_duration;
    std::vector<ClipTrack> m_tracks;
    std::vector<int> m_trackOfNode;  // node index -> track position, -1 none
    uint32_t m_channels = 0;
};
