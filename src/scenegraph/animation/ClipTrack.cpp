#include "scenegraph/animation/ClipTrack.h"

#include "base/util/Log.h"
#include "scenegraph/animation/AnimationMath.h"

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
    return true;
}

void ClipTrack::finish() {
    if (m_keys.empty()) return;
    m_span = m_keys.back().time - m_keys.front().time;
    if (!(m_span > 0.0f)) return;
    // Entry j: the first key later than first time + span * j / 64.
    const float first = m_keys.front().time;
    size_t key = 0;
    for (int j = 0; j < kTableSize; ++j) {
        const float limit = first + m_span * static_cast<float>(j) / kTableSize;
        while (key < m_keys.size() && !(m_keys[key].time > limit)) ++key;
        m_table[j] = static_cast<int>(key < m_keys.size() ? key : m_keys.size() - 1);
    }
}

ClipTrack::Sample ClipTrack::sample(float time) const {
    Sample s;
    const size_t n = m_keys.size();
    if (n == 0) return s;
    if (n == 1 || time < m_keys.front().time || !(m_span > 0.0f)) {
        s.k0 = s.k1 = &m_keys.front();
        return s;
    }
    if (time >= m_keys.back().time) {
        s.k0 = s.k1 = &m_keys.back();
        return s;
    }
    int slot = static_cast<int>(std::floor((time - m_keys.front().time) * kTableSize / m_span));
    slot = slot < 0 ? 0 : (slot >= kTableSize ? kTableSize - 1 : slot);
    size_t i = static_cast<size_t>(m_table[slot]);
    if (i == 0) i = 1;
    while (i < n - 1 && time > m_keys[i].time) ++i;
    s.k0 = &m_keys[i - 1];
    s.k1 = &m_keys[i];
    const float t0 = s.k0->time, t1 = s.k1->time;
    const float f = t1 > t0 ? (t1 - time) / (t1 - t0) : 1.0f;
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
