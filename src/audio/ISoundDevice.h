#pragma once
#include <cstdint>
#include <memory>
#include <string>

class IAudioBuffer;
class IAudioSource;
struct AudioBufferDesc;
struct AudioSourceDesc;

// The process-wide sound output: makes buffers and sources, places the
// listener and keeps streams fed. Buffers and sources unregister from it
// when destroyed, so it must outlive them. Main thread only.
class ISoundDevice {
public:
    virtual ~ISoundDevice() = default;

    virtual std::unique_ptr<IAudioBuffer> createBuffer(const AudioBufferDesc& desc) = 0;
    virtual void releaseBuffer(IAudioBuffer* buffer) = 0;
    virtual std::unique_ptr<IAudioSource> createSource(const AudioSourceDesc& desc) = 0;
    virtual void releaseSource(IAudioSource* source) = 0;

    virtual void setListenerPosition(float x, float y, float z) = 0;
    virtual void setListenerVelocity(float x, float y, float z) = 0;
    // The "at" vector, then the "up" vector.
    virtual void setListenerOrientation(const float atUp[6]) = 0;

    virtual std::string getVendor() const = 0;
    virtual std::string getRenderer() const = 0;
    virtual void getVersion(int& major, int& minor) const = 0;

    // Counters; the Max queries give the peak since creation.
    virtual int getNumSources() const = 0;
    virtual int getMaxNumSources() const = 0;
    virtual int getNumStaticBuffers() const = 0;
    virtual int getMaxNumStaticBuffers() const = 0;
    virtual int getNumStreamedBuffers() const = 0;
    virtual int getMaxNumStreamedBuffers() const = 0;
    virtual int getNumEffectSlots() const = 0;
    virtual int64_t getBufferMemory() const = 0;
    virtual int64_t getMaxBufferMemory() const = 0;

    virtual bool hasError() const = 0;

    virtual void setDopplerFactor(float factor) = 0;
    virtual float getDopplerFactor() const = 0;
    virtual void setDopplerVelocity(float velocity) = 0;
    virtual float getDopplerVelocity() const = 0;
    virtual void setSpeedOfSound(float speed) = 0;
    virtual float getSpeedOfSound() const = 0;
    virtual void setListenerGain(float gain) = 0;
    virtual float getListenerGain() const = 0;

    virtual void stopAllSources() = 0;
    // Refills the queues of the playing streams.
    virtual void updateStreams() = 0;
};
