/*
 * Implements what OpenAL buffers share. The constructor translates the engine's format code into
 * an AL format and a frame size once, getDuration derives milliseconds from the stored byte size,
 * and unregister lets the device forget the buffer only once.
 */
#include "audio/OpenALAudioBaseBuffer.h"

#include "audio/AudioFormat.h"
#include "audio/OpenALSoundDevice.h"

OpenALAudioBaseBuffer::OpenALAudioBaseBuffer(OpenALSoundDevice& device, int format, int frequency, bool streamed)
    : m_device(&device),
      m_streamed(streamed),
      m_alFormat(alFormatOf(format)),
      m_frequency(frequency),
      m_bytesPerFrame(audioformat::bytesPerFrame(format)) {}

OpenALAudioBaseBuffer::~OpenALAudioBaseBuffer() = default;

ALenum OpenALAudioBaseBuffer::alFormatOf(int format) {
    switch (format) {
        case audioformat::Mono8: return AL_FORMAT_MONO8;
        case audioformat::Stereo8: return AL_FORMAT_STEREO8;
        case audioformat::Mono16: return AL_FORMAT_MONO16;
        case audioformat::Stereo16: return AL_FORMAT_STEREO16;
        // Unknown codes map to AL_NONE, which getFormat then reports.
        default: return AL_NONE;
    }
}

float OpenALAudioBaseBuffer::getDuration() const {
    // A buffer without frequency or frame size has no duration (and must
    // not divide by zero).
    if (m_frequency <= 0 || m_bytesPerFrame <= 0) return 0.0f;
    // With 4 bytes per frame, 176400 bytes at 44100 Hz give 176400 / 4 / 44100 * 1000 = 1000 ms.
    // Working in double keeps large byte counts exact until the final float.
    return static_cast<float>(static_cast<double>(m_size) / m_bytesPerFrame / m_frequency * 1000.0);
}

void OpenALAudioBaseBuffer::unregister() {
    // Clearing m_device afterwards makes a second call, or one after detachFromDevice, do nothing.
    if (m_device) m_device->releaseBuffer(this);
    m_device = nullptr;
}
