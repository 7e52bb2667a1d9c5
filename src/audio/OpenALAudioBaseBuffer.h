#pragma once
#include "audio/IAudioBuffer.h"

#include <AL/al.h>

class OpenALSoundDevice;

// What static and streamed OpenAL buffers share: the AL format, frequency
// and size. Unregisters from its device when destroyed.
class OpenALAudioBaseBuffer : public IAudioBuffer {
public:
    ~OpenALAudioBaseBuffer() override;

    // The AL format (AL_FORMAT_MONO8 … AL_FORMAT_STEREO16).
    int getFormat() const override { return m_alFormat; }
    int getFrequency() const override { return m_frequency; }
    float getDuration() const override;
    int getSize() const override { return m_size; }

    bool isStreamed() const { return m_streamed; }
    ALuint getAlBuffer() const { return m_alBuffer; }
    int getBytesPerFrame() const { return m_bytesPerFrame; }
    // The device is going away first.
    void detachFromDevice() { m_device = nullptr; }

    // The AL format of an audioformat code (AL_NONE for other codes).
    static ALenum alFormatOf(int format);

protected:
    OpenALAudioBaseBuffer(OpenALSoundDevice& device, int format, int frequency, bool streamed);
    // Unregisters from the device (which stops the sources on this buffer).
    void unregister();

    OpenALSoundDevice* m_device;
    bool m_streamed;
    ALenum m_alFormat;
    ALuint m_alBuffer = 0;
    int m_frequency;
    int m_bytesPerFrame;
    int m_size = 0;
};
