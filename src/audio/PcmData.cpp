/*
 * Turns interleaved stereo PCM into mono in place by averaging the two samples of each frame. It
 * then shrinks the byte vector and updates the format and channel count. Any other format returns
 * before anything changes.
 */
#include "audio/PcmData.h"

#include "audio/AudioFormat.h"

void PcmData::downmixToMono() {
    if (format == audioformat::Stereo8) {
        const size_t frames = bytes.size() / 2;
        for (size_t i = 0; i < frames; ++i)
            bytes[i] = static_cast<uint8_t>((bytes[2 * i] + bytes[2 * i + 1]) >> 1);
        bytes.resize(frames);
        format = audioformat::Mono8;
    } else if (format == audioformat::Stereo16) {
        const size_t frames = bytes.size() / 4;
        for (size_t i = 0; i < frames; ++i) {
            const uint8_t* f = &bytes[4 * i];
            const int left = static_cast<int16_t>(f[0] | (f[1] << 8));
            const int right = static_cast<int16_t>(f[2] | (f[3] << 8));
            const int16_t mixed = static_cast<int16_t>((left + right) / 2);
            bytes[2 * i] = static_cast<uint8_t>(mixed & 0xff);
            bytes[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(mixed) >> 8) & 0xff);
        }
        bytes.resize(frames * 2);
        format = audioformat::Mono16;
    } else {
        return;
    }
    channels = 1;
}
