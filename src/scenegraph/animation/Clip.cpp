/*
 * Stores a clip's tracks with an index from bound-node number to track position, and maps a track
 * time into the clip's duration for sampling.
 */
#include "scenegraph/animation/Clip.h"

#include <cmath>

Clip::Clip(const std::string& name, float durationMs) : Entity(name, false), m_duration(durationMs) {
    addClassBits(kClassBit);
}

void Clip::addTrack(ClipTrack track) {
    const int node = track.getNodeIndex();
    m_channels |= track.getChannels();
    if (node >= 0) {
        // The index grows to fit, with new entries -1. A track with a negative node index is
        // stored but never found.
        if (static_cast<size_t>(node) >= m_trackOfNode.size()) m_trackOfNode.resize(static_cast<size_t>(node) + 1, -1);
        // The first track of a node is the one that animates it.
        if (m_trackOfNode[static_cast<size_t>(node)] < 0)
            m_trackOfNode[static_cast<size_t>(node)] = static_cast<int>(m_tracks.size());
    }
    m_tracks.push_back(std::move(track));
}

const ClipTrack* Clip::findTrack(int nodeIndex) const {
    if (nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= m_trackOfNode.size()) return nullptr;
    const int track = m_trackOfNode[static_cast<size_t>(nodeIndex)];
    return track < 0 ? nullptr : &m_tracks[static_cast<size_t>(track)];
}

float Clip::sampleTime(float time, bool loop) const {
    if (!(m_duration > 0.0f) || !std::isfinite(time)) return 0.0f;
    if (loop) {
        // With duration 1000: 2500 gives 500, while exactly 1000 stays 1000.
        if (time > m_duration) return std::fmod(time, m_duration);
        // Backwards past the start comes round from the end.
        if (time < 0.0f) return m_duration + std::fmod(time, m_duration);
        return time;
    }
    // No clamp below: a negative time samples before the first key, and the track answers that
    // with its first key.
    return time > m_duration ? m_duration : time;
}
