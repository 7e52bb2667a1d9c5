#pragma once
#include "audio/EfxFunctions.h"
#include "audio/ISoundDevice.h"
#include "audio/VoicePool.h"

#include <AL/alc.h>

#include <memory>
#include <vector>

class OpenALAudioBaseBuffer;
class OpenALAudioBaseSource;
class OpenALAudioStreamedSource;
class ReverbSlot;

// Sound output through OpenAL with EFX reverb and filters. Voices are
// shared through the voice pool; reverb and filters use the mixer slot.
class OpenALSoundDevice : public ISoundDevice {
public:
    // Voices asked of the context (all mono) and thus the pool's size.
    static constexpr int kMonoSources = VoicePool::kCapacity;
    static constexpr int kMaxReverbSlots = 4;

    // Opens the output for `kind` (sounddevicekind; on Linux always the
    // default device) and logs the start-up lines. Null when no output can
    // be opened or used (logged).
    static std::unique_ptr<OpenALSoundDevice> create(int kind);
    // A device that mixes into memory when asked instead of playing
    // (OpenAL Soft's loopback device, stereo float samples at `frequency`):
    // for tests and offline rendering. Null when the library has none.
    static std::unique_ptr<OpenALSoundDevice> createLoopback(int frequency);
    // Detaches the voices from the reverb slots, deletes slots, effects and
    // filters, then closes the context and the device.
    ~OpenALSoundDevice() override;

    std::unique_ptr<IAudioBuffer> createBuffer(const AudioBufferDesc& desc) override;
    // Sources still playing the buffer stop and let go of it first.
    void releaseBuffer(IAudioBuffer* buffer) override;
    std::unique_ptr<IAudioSource> createSource(const AudioSourceDesc& desc) override;
    void releaseSource(IAudioSource* source) override;

    void setListenerPosition(float x, float y, float z) override;
    void setListenerVelocity(float x, float y, float z) override;
    void setListenerOrientation(const float atUp[6]) override;

    std::string getVendor() const override;
    std::string getRenderer() const override;
    void getVersion(int& major, int& minor) const override;

    int getNumSources() const override { return m_sources.count; }
    int getMaxNumSources() const override { return m_sources.peak; }
    int getNumStaticBuffers() const override { return m_staticBuffers.count; }
    int getMaxNumStaticBuffers() const override { return m_staticBuffers.peak; }
    int getNumStreamedBuffers() const override { return m_streamedBuffers.count; }
    int getMaxNumStreamedBuffers() const override { return m_streamedBuffers.peak; }
    int getNumEffectSlots() const override { return static_cast<int>(m_reverbSlots.size()); }
    int64_t getBufferMemory() const override { return m_bufferBytes.count; }
    int64_t getMaxBufferMemory() const override { return m_bufferBytes.peak; }

    bool hasError() const override { return m_hasError; }

    void setDopplerFactor(float factor) override;
    float getDopplerFactor() const override;
    void setDopplerVelocity(float velocity) override;
    float getDopplerVelocity() const override;
    void setSpeedOfSound(float speed) override;
    float getSpeedOfSound() const override;
    void setListenerGain(float gain) override;
    float getListenerGain() const override;

    void stopAllSources() override;
    void updateStreams() override;

    // ---- for buffers and sources ----
    VoicePool& getVoicePool() { return m_voicePool; }
    // The slot all reverb and filters use; null without EFX.
    ReverbSlot* getMixerSlot() const { return m_mixerSlot; }
    void removeStreamedSource(OpenALAudioStreamedSource* source);
    // Voices available when the device opened (reported at start-up).
    int getAvailableVoices() const { return m_availableVoices; }
    int getKind() const { return m_kind; }
    // Mixes the next `frames` stereo frames into `out` (loopback devices
    // only; false otherwise).
    bool renderLoopback(float* out, int frames);

private:
    template <typename T>
    struct Counter {
        T count = 0;
        T peak = 0;
        void add(T amount) {
            count += amount;
            if (count > peak) peak = count;
        }
    };

    explicit OpenALSoundDevice(int kind);
    // The start-up steps after the device opened; false (logged) when the
    // output cannot be used.
    bool open(int loopbackFrequency);
    void logContextAttributes();
    void createReverbSlots();
    void checkAlError();

    int m_kind;
    bool m_initialised = false;
    bool m_hasError = false;
    Counter<int> m_sources, m_staticBuffers, m_streamedBuffers;
    Counter<int64_t> m_bufferBytes;
    ALCdevice* m_alcDevice = nullptr;
    ALCcontext* m_alcContext = nullptr;
    int m_versionMajor = 0, m_versionMinor = 0;
    int m_availableVoices = 0;
    bool m_loopback = false;
    std::vector<OpenALAudioStreamedSource*> m_streamedSources;
    std::vector<OpenALAudioBaseSource*> m_allSources;
    std::vector<OpenALAudioBaseBuffer*> m_allBuffers;
    VoicePool m_voicePool;
    EfxFunctions m_efx;
    std::vector<std::unique_ptr<ReverbSlot>> m_reverbSlots;
    ReverbSlot* m_mixerSlot = nullptr;
};
