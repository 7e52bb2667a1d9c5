#pragma once
#include "audio/IAudioSource.h"
#include "audio/ReverbParameters.h"

#include <AL/al.h>

class OpenALSoundDevice;
class VoicePool;

// What the static and streamed OpenAL sources share: the stored
// properties, applied to the voice while the source holds one, range and
// roll-off, reverb and filter settings, and the voice's release.
class OpenALAudioBaseSource : public IAudioSource {
public:
    OpenALAudioBaseSource(OpenALSoundDevice& device, IAudioBuffer* buffer, bool is3D);
    ~OpenALAudioBaseSource() override;

    bool isPlaying() const override;
    void pause() override;
    void stop() override;

    void setVolume(float volume) override;
    float getVolume() const override { return m_volume; }
    void setPosition(const Vector3& position) override;
    Vector3 getPosition() const override { return m_position; }
    void setVelocity(const Vector3& velocity) override;
    Vector3 getVelocity() const override { return m_velocity; }
    void setDirection(const Vector3& direction) override;
    Vector3 getDirection() const override { return m_direction; }
    void setRange(float range) override;
    float getRange() const override { return m_range; }
    void setInnerRange(float innerRange) override;
    float getInnerRange() const override { return m_innerRange; }
    void setPitch(float pitch) override;
    float getPitch() const override { return m_pitch; }

    void enableFX(int preset) override;
    void disableFX() override;
    void enableFilter(const FilterParameters& filter) override;
    void disableFilter() override;

    IAudioBuffer* getBuffer() const override { return m_buffer; }

    // ---- for the device and its voice pool ----
    // Generates and sets up a voice when the source has none.
    virtual bool acquireVoice() = 0;
    // Gives the voice back when the source is neither playing nor paused.
    virtual bool releaseVoiceIfDone();
    // How long a candidate that is not done yet may still play at least.
    virtual double reclaimDelayMs() const { return 0.0; }
    // Its buffer is going away: the source stops for good.
    virtual void dropBuffer();
    // The device is going away first: forget it and the voice.
    void detachFromDevice();

    ALuint getVoice() const { return m_voice; }
    bool is3D() const { return m_is3D; }
    const ReverbParameters& getReverbParameters() const { return m_reverb; }
    bool isReverbEnabled() const { return m_reverbEnabled; }

    enum class PoolState { None, Holding, Candidate };
    PoolState m_poolState = PoolState::None;  // kept by the voice pool

    // The AL roll-off that gives full volume up to innerRange and 0.05 at
    // range under the inverse-distance-clamped model; 0 when inner ≥ range.
    static float rolloffFactor(float innerRange, float range);

protected:
    // Stores a 3-D source's position, velocity or direction and applies it
    // to the voice; a 2-D source ignores it.
    void setVector(Vector3& stored, const Vector3& value, ALenum parameter, const char* message);
    // A new AL source as the voice; false (logged with `message`) when AL
    // has none to give.
    bool generateVoice(const char* message);
    // Applies AL_REFERENCE_DISTANCE, AL_MAX_DISTANCE and AL_ROLLOFF_FACTOR
    // to a 3-D source's voice.
    void applyRange();
    // Reverb (when enabled) and the kept filter, on a freshly made voice.
    void applyEffectsToVoice();
    // Stops, detaches and deletes the voice; false (logged) on an AL error.
    bool releaseVoice();
    bool hasVoice() const { return m_voice != 0; }

    OpenALSoundDevice* m_device;
    IAudioBuffer* m_buffer;
    Vector3 m_position, m_velocity, m_direction;
    float m_range = 10.0f;
    float m_innerRange = 1.0f;
    bool m_is3D;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    ALuint m_voice = 0;
    ReverbParameters m_reverb;
    bool m_reverbEnabled = false;
    FilterParameters m_filter;
    bool m_filterEnabled = false;
};
