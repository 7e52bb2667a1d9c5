#pragma once
#include "audio/OpenALAudioBaseSource.h"

// A source on a static buffer. Takes a voice from the pool at its first
// play; a non-looping play or a stop makes it a reclaim candidate.
class OpenALAudioStaticSource : public OpenALAudioBaseSource {
public:
    OpenALAudioStaticSource(OpenALSoundDevice& device, IAudioBuffer* buffer, bool is3D);
    ~OpenALAudioStaticSource() override;

    void play(float volume, float pitch, int loop, float offsetSeconds) override;
    void play3D(const Vector3& position, const Vector3& velocity, const Vector3& direction, float volume, float pitch,
                int loop) override;
    void stop() override;
    void resume() override;

    bool acquireVoice() override;
    double reclaimDelayMs() const override;
    void dropBuffer() override;

private:
    // A voice from the pool when the source has none; false (one log line)
    // when none is free.
    bool ensureVoice();
    // Milliseconds of the buffer still to play at the highest pitch.
    double shortestRemainingMs(float fromSeconds) const;

    ALuint m_alBuffer;
    bool m_looping = false;
};
