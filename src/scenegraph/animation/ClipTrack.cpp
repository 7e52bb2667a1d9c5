#include "scenegraph/animation/ClipTrack.h"

#include "base/util/Log.h"
#include "scenegraph/animation/AnimationMath.h"

#include <algorithm>
#include <cmath>

bool ClipTrack::addKeyframe(const Keyframe& key) {
    if (!m_keys.empty()) {
        if (!(key.time > m_keys.back().time)) {
            logger() << "Error: Can't add keyframe. Time is not strictly monotonic increasing\n";
            return false;
        }
        if ((key.flags & Keyframe::CHANNELS) != m_channels) {
            logger() << "Error: Can't add keyframe. Keyframe controls not the same attributes.\n";
            return false;
        }
    } else {
        m_channels = key.flags & Keyframe::CHANNELS;
    }
    m_keys.push_back(key);
    m_times.push_back(key.time);
    return true;
}

void ClipTrack::finish() {
    if (m_keys.empty()) return;
    m_span = m_keys.back().time - m_keys.front().time;
    if (!(m_span > 0.0f)) return;
    // Entry j: the first key later than first time + span * j / size.
    size_t size = kMinTableSize;
    while (size < m_times.size() && size < kMaxTableSize) size *= 2;
    m_table.assign(size, 0);
    m_slotsPerMs = static_cast<float>(size) / m_span;
    // Sampling multiplies by these instead of dividing.
    m_inverseLength.assign(m_times.size(), 0.0f);
    for (size_t i = 1; i < m_times.size(); ++i) {
        const float inverse = 1.0f / (m_times[i] - m_times[i - 1]);
        // Keys a denormal apart: the later key holds the whole segment.
        m_inverseLength[i] = std::isfinite(inverse) ? inverse : 0.0f;
    }
    const float first = m_times.front();
    size_t key = 0;
    for (size_t j = 0; j < size; ++j) {
        const float limit = first + m_span * static_cast<float>(j) / static_cast<float>(size);
        while (key < m_times.size() && !(m_times[key] > limit)) ++key;
        m_table[j] = static_cast<int>(key < m_times.size() ? key : m_times.size() - 1);
    }
}

bool ClipTrack::sampleEnds(float time, Sample& s) const {
    const size_t n = m_times.size();
    if (n == 0) return true;
    if (n == 1 || time < m_times.front() || !(m_span > 0.0f)) {
        s.k0 = s.k1 = &m_keys.front();
        return true;
    }
    if (time >= m_times.back()) {
        s.k0 = s.k1 = &m_keys.back();
        return true;
    }
    return false;
}

ClipTrack::Sample ClipTrack::sample(float time) const {
    Sample s;
    if (sampleEnds(time, s)) return s;
    return weights(findSegment(time), time);
}

ClipTrack::Sample ClipTrack::sample(float time, int& hint) const {
    Sample s;
    if (sampleEnds(time, s)) return s;
    // The segment of the last call, or the one after it.
    const size_t n = m_times.size();
    size_t i = static_cast<size_t>(hint);
    if (!(i >= 1 && i < n && m_times[i - 1] < time && time <= m_times[i])) {
        ++i;
        if (!(i >= 1 && i < n && m_times[i - 1] < time && time <= m_times[i])) i = findSegment(time);
    }
    hint = static_cast<int>(i);
    return weights(i, time);
}

size_t ClipTrack::findSegment(float time) const {
    const size_t n = m_times.size();
    const size_t size = m_table.size();
    // Not negative here, so the conversion rounds down.
    const float position = (time - m_times.front()) * m_slotsPerMs;
    const size_t slot = position <= 0.0f ? 0 : std::min(static_cast<size_t>(position), size - 1);
    // The answer lies between this slot's entry and the next one's: a
    // binary search there keeps long tracks as quick as short ones.
    size_t low = static_cast<size_t>(m_table[slot]);
    size_t high = slot + 1 < size ? static_cast<size_t>(m_table[slot + 1]) : n - 1;
    if (low == 0) low = 1;
    if (high < low) high = low;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (time > m_times[middle]) low = middle + 1;
        else high = middle;
    }
    // Rounding in the slot can put the time a hair outside the bucket.
    size_t i = low;
    while (i < n - 1 && time > m_times[i]) ++i;
    while (i > 1 && !(time > m_times[i - 1])) --i;
    return i;
}

ClipTrack::Sample ClipTrack::weights(size_t i, float time) const {
    Sample s;
    s.k0 = &m_keys[i - 1];
    s.k1 = &m_keys[i];
    const float f = (m_times[i] - time) * m_inverseLength[i];
    s.translation = s.rotation = s.scale = f;
    const float eased = animmath::smooth(f);
    if (f > 0.5f) {
        // The first half of the segment: the first key's way out.
        if (s.k0->flags & Keyframe::TRANSLATION_OUT) s.translation = eased;
        if (s.k0->flags & Keyframe::ROTATION_OUT) s.rotation = eased;
        if (s.k0->flags & Keyframe::SCALE_OUT) s.scale = eased;
    } else {
        if (s.k1->flags & Keyframe::TRANSLATION_IN) s.translation = eased;
        if (s.k1->flags & Keyframe::ROTATION_IN) s.rotation = eased;
        if (s.k1->flags & Keyframe::SCALE_IN) s.scale = eased;
    }
    return s;
}
