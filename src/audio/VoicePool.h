#pragma once
#include <cstddef>
#include <vector>

class OpenALAudioBaseSource;

// Shares the device's AL sources (voices) among any number of audio
// sources. A source holds its voice from its first play; a non-looping or
// stopped static source becomes a reclaim candidate and gives its voice
// back lazily, at an acquisition after it has finished. Candidates are
// kept by the earliest time they could have finished, so an acquisition
// asks AL only about those that may be done: a busy pool costs no scan.
class VoicePool {
public:
    static constexpr int kCapacity = 512;

    VoicePool();

    // Reclaims finished candidates, then gives `source` a voice when fewer
    // than kCapacity are held. True when the source got one.
    bool acquire(OpenALAudioBaseSource& source);
    // The source holds its voice after a non-looping play or a stop: it is
    // a candidate from `delayMs` on (0: at the next acquisition).
    void mark(OpenALAudioBaseSource& source, double delayMs);
    // The source is going away (its voice is released already).
    void forget(OpenALAudioBaseSource& source);
    // Candidates whose time has come give their voice back when finished.
    void reclaim();

    // A device that mixes in real time lets the pool skip candidates that
    // cannot have finished yet; one that mixes on request (loopback) does
    // not, and every candidate is asked at each acquisition.
    void setRealTime(bool realTime) { m_realTime = realTime; }

    int getNumVoices() const { return m_voices; }
    size_t getNumCandidates() const { return m_candidates.size(); }

    // Milliseconds on the pool's clock.
    static double now();

private:
    struct Candidate {
        double due;
        OpenALAudioBaseSource* source;
        bool operator<(const Candidate& o) const { return due > o.due; }  // earliest on top
    };

    int m_voices = 0;
    bool m_realTime = true;
    std::vector<Candidate> m_candidates;  // a heap
};
