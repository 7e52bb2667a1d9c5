/*
 * Declares a sound device that satisfies ISoundDevice without producing any output. createBuffer
 * and createSource return placeholder objects, and every other method either ignores its arguments
 * or returns a fixed value. It keeps no state, so the release calls do nothing and every counter
 * and memory figure reads 0.
 */
#pragma once
#include "audio/ISoundDevice.h"

// The silent device: accepts every call and produces nothing. Used when
// sound is switched off or no output can be opened.
class NullAudioDevice : public ISoundDevice {
public:
    // Returned by getSpeedOfSound; it is the same 343.3 that velocityFromMotion uses as its
    // fastest motion.
    static constexpr float kSpeedOfSound = 343.3f;

    // Logs "Sound" and "  Driver: NULL".
    NullAudioDevice();

    std::unique_ptr<IAudioBuffer> createBuffer(const AudioBufferDesc& desc) override;
    void releaseBuffer(IAudioBuffer*) override {}
    std::unique_ptr<IAudioSource> createSource(const AudioSourceDesc& desc) override;
    void releaseSource(IAudioSource*) override {}

    void setListenerPosition(float, float, float) override {}
    void setListenerVelocity(float, float, float) override {}
    void setListenerOrientation(const float*) override {}

    std::string getVendor() const override { return "TOLVEX"; }
    std::string getRenderer() const override { return "NullAudioDevice"; }
    // Both version numbers read 0.
    void getVersion(int& major, int& minor) const override { major = minor = 0; }

    int getNumSources() const override { return 0; }
    int getMaxNumSources() const override { return 0; }
    int getNumStaticBuffers() const override { return 0; }
    int getMaxNumStaticBuffers() const override { return 0; }
    int getNumStreamedBuffers() const override { return 0; }
    int getMaxNumStreamedBuffers() const override { return 0; }
    int getNumEffectSlots() const override { return 0; }
    int64_t getBufferMemory() const override { return 0; }
    int64_t getMaxBufferMemory() const override { return 0; }

    // Never reports an error, so callers that check hasError never take their error path.
    bool hasError() const override { return false; }

    void setDopplerFactor(float) override {}
    // The Doppler and gain getters read 0 rather than what was set, because the setters store
    // nothing.
    float getDopplerFactor() const override { return 0.0f; }
    void setDopplerVelocity(float) override {}
    float getDopplerVelocity() const override { return 0.0f; }
    void setSpeedOfSound(float) override {}
    float getSpeedOfSound() const override { return kSpeedOfSound; }
    void setListenerGain(float) override {}
    float getListenerGain() const override { return 0.0f; }

    void stopAllSources() override {}
    void updateStreams() override {}
};
