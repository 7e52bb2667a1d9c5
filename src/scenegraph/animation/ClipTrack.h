#pragma once
#include "scenegraph/animation/Keyframe.h"

#include <vector>

// The keys of one animated node in one clip, times strictly increasing,
// all with the same channels. An index table over the track's time span
// (64 entries, more for long tracks: one per key) finds the keys around a
// time in close to constant time.
class ClipTrack {
public:
    static constexpr size_t kMinTableSize = 64;
    static constexpr size_t kMaxTableSize = size_t(1) << 16;

    // The keys around a time and the weight of the first one per channel
    // (1 at its time, 0 at the second key's).
    struct Sample {
        const Keyframe* k0 = nullptr;
        const Keyframe* k1 = nullptr;
        float translation = 1.0f;
        float rotation = 1.0f;
        float scale = 1.0f;
    };

    explicit ClipTrack(int nodeIndex = 0) : m_nodeIndex(nodeIndex) {}

    // False (logged) when the key is dropped: not later than the last one,
    // or other channels than the track's.
    bool addKeyframe(const Keyframe& key);
    // Builds the index table once the keys are in.
    void finish();

    int getNodeIndex() const { return m_nodeIndex; }
    void setNodeIndex(int index) { m_nodeIndex = index; }
    uint32_t getChannels() const { return m_channels; }
    const std::vector<Keyframe>& getKeys() const { return m_keys; }

    // Only valid with at least one key.
    Sample sample(float time) const;
    // The same, starting from `hint`, the segment the caller found last
    // time (updated): a track played forward stays in or next to it, so
    // most frames skip the search.
    Sample sample(float time, int& hint) const;

private:
    // The first or last key for a time outside the keys (true), else false.
    bool sampleEnds(float time, Sample& s) const;
    size_t findSegment(float time) const;  // with a time inside the track
    Sample weights(size_t segment, float time) const;

    int m_nodeIndex;
    std::vector<Keyframe> m_keys;
    // The key times again, packed: the search reads only these.
    std::vector<float> m_times;
    uint32_t m_channels = 0;
    float m_span = 0.0f;
    std::vector<int> m_table;
    float m_slotsPerMs = 0.0f;
    std::vector<float> m_inverseLength;  // [i]: 1 / (time of key i - time of key i - 1)
};
