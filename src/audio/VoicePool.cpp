/*
 * Counts the voices handed to sources and keeps the sources that may give theirs back in a
 * min-heap ordered by due time. acquire reclaims first and then grants a voice below kCapacity;
 * mark makes a source a candidate, and forget removes it. A source's m_poolState (None, Holding or
 * Candidate) records where it stands, and each change to it is paired with the voice count.
 */
#include "audio/VoicePool.h"

#include "audio/OpenALAudioBaseSource.h"
#include "platform/Platform.h"

#include <algorithm>

namespace {
// A candidate that is not done yet is asked again after at least this long.
constexpr double kMinRecheckMs = 5.0;
}  // namespace

VoicePool::VoicePool() { m_candidates.reserve(kCapacity); }

double VoicePool::now() {
    // The frequency is read once and the counter is scaled to milliseconds: a 10 MHz counter at
    // 25,000,000 ticks gives 2500 ms.
    static const double frequency = static_cast<double>(platform::getPerformanceFrequency());
    return static_cast<double>(platform::getPerformanceCounter()) * 1000.0 / frequency;
}

void VoicePool::reclaim() {
    if (m_candidates.empty()) return;
    if (!m_realTime) {
        // Every candidate, in the order they became candidates.
        std::sort(m_candidates.begin(), m_candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.due < b.due; });
        // Compacts in place: kept sources move to the front in due order, and the rest leave the
        // pool along with their voice.
        size_t kept = 0;
        for (size_t i = 0; i < m_candidates.size(); ++i) {
            OpenALAudioBaseSource* source = m_candidates[i].source;
            if (source->releaseVoiceIfDone()) {
                source->m_poolState = OpenALAudioBaseSource::PoolState::None;
                --m_voices;
            } else {
                m_candidates[kept++] = m_candidates[i];
            }
        }
        m_candidates.resize(kept);
        std::make_heap(m_candidates.begin(), m_candidates.end());
        return;
    }
    const double time = now();
    // Only candidates whose due time has passed are asked; the earliest is on top, so the loop
    // stops at the first one not yet due.
    while (!m_candidates.empty() && m_candidates.front().due <= time) {
        std::pop_heap(m_candidates.begin(), m_candidates.end());
        OpenALAudioBaseSource* source = m_candidates.back().source;
        if (source->releaseVoiceIfDone()) {
            m_candidates.pop_back();
            source->m_poolState = OpenALAudioBaseSource::PoolState::None;
            --m_voices;
        } else {
            // An unfinished source is pushed back with a new time at least 5 ms ahead, so this
            // loop does not ask it again.
            m_candidates.back().due = time + std::max(kMinRecheckMs, source->reclaimDelayMs());
            std::push_heap(m_candidates.begin(), m_candidates.end());
        }
    }
}

bool VoicePool::acquire(OpenALAudioBaseSource& source) {
    reclaim();
    if (m_voices >= kCapacity) return false;
    if (!source.acquireVoice()) return false;
    source.m_poolState = OpenALAudioBaseSource::PoolState::Holding;
    ++m_voices;
    return true;
}

void VoicePool::mark(OpenALAudioBaseSource& source, double delayMs) {
    if (source.m_poolState == OpenALAudioBaseSource::PoolState::None) return;
    // Without real-time mixing every candidate is due at once, since reclaim then ignores the
    // times anyway.
    if (!m_realTime) delayMs = 0.0;
    const double due = now() + std::max(0.0, delayMs);
    if (source.m_poolState == OpenALAudioBaseSource::PoolState::Candidate) {
        // Stopped: ask at the next acquisition, not at the old time.
        if (delayMs > 0.0) return;
        for (Candidate& c : m_candidates)
            if (c.source == &source) c.due = due;
        std::make_heap(m_candidates.begin(), m_candidates.end());
        return;
    }
    source.m_poolState = OpenALAudioBaseSource::PoolState::Candidate;
    m_candidates.push_back(Candidate{due, &source});
    std::push_heap(m_candidates.begin(), m_candidates.end());
}

void VoicePool::forget(OpenALAudioBaseSource& source) {
    if (source.m_poolState == OpenALAudioBaseSource::PoolState::Candidate) {
        m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                          [&](const Candidate& c) { return c.source == &source; }),
                           m_candidates.end());
        std::make_heap(m_candidates.begin(), m_candidates.end());
    }
    // Holding and Candidate sources both count as holding a voice.
    if (source.m_poolState != OpenALAudioBaseSource::PoolState::None) --m_voices;
    source.m_poolState = OpenALAudioBaseSource::PoolState::None;
}
