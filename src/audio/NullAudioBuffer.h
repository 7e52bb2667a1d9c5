#pragma once
#include "audio/IAudioBuffer.h"

// A buffer of the silent device: keeps the description's format code and
// frequency, holds no data.
class NullAudioBuffer : public IAudioBuffer {
public:
    NullAudioBuffer(int format, int frequency) : m_format(format), m_frequency(frequency) {}

    int getFormat() const override { return m_format; }
    int getFrequency() const override { return m_frequency; }
    float getDuration() const override { return 0.0f; }
    int getSize() const override { return 0; }

private:
    int m_format;
    int m_frequency;
};
