#pragma once
#include "audio/OpenALAudioBaseSource.h"

#include <cstdint>
#include <vector>

class IStreamedData;

// A source on a streamed buffer: two AL buffers of one chunk each, queued
// on its voice and refilled from the reader by the device's stream
// service. It keeps its voice for life.
class OpenALAudioStreamedSource : public OpenALAudioBaseSource {
public:
    OpenALAudioStreamedSource(OpenALSoundDevice& device, IAudioBuffer* buffer, bool is3D);
    ~OpenALAudioStreamedSource() override;

    // `loop` is a loop count: 0 loops forever, n plays the data n + 1
    // times. A stream that was stopped or has ended starts from the
    // beginning; a paused one goes on.
    void play(float volume, float pitch, int loop, float offsetSeconds) override;
    void play3D(const Vector3& position, const Vector3& velocity, const Vector3& direction, float volume, float pitch,
                int loop) override;
    void pause() override;
    void stop() override;
    void resume() override;

    bool acquireVoice() override;
    // Streams keep their voice.
    bool releaseVoiceIfDone() override { return false; }
    void dropBuffer() override;

    // Refills processed buffers while playing; restarts a voice that ran
    // dry. A stopped or finished stream is left alone.
    void service();

    int getChunkSize() const { return m_chunkSize; }
    bool hasFailed() const { return m_failed; }

private:
    enum class State { Stopped, Playing, Paused };

    // Reads the next chunk (looping as the loop count allows) into `buffer`
    // and queues it. False when nothing was queued.
    bool fill(ALuint buffer);
    // Fills both buffers from the reader's current position and starts.
    void fillAndStart();
    // Unqueues every buffer of a stopped voice.
    void dropQueue();
    ALint alState() const;

    IStreamedData* m_reader = nullptr;  // not owned
    std::vector<uint8_t> m_staging;
    ALuint m_buffers[2] = {0, 0};
    int m_chunkSize = 0;
    int m_frequency = 0;
    ALenum m_alFormat = AL_NONE;
    int m_bytesPerFrame = 0;
    int m_loopsLeft = 0;
    bool m_loopForever = false;
    State m_recorded = State::Stopped;
    bool m_failed = false;
    bool m_endOfData = false;
};
