#pragma once

// Sample formats of buffer descriptions: the layout of the PCM data.
namespace audioformat {

constexpr int Mono8 = 0;
constexpr int Stereo8 = 1;
constexpr int Mono16 = 2;
constexpr int Stereo16 = 3;

// Bytes of one sample frame (all channels): 1, 2, 2, 4; 0 for other codes.
inline int bytesPerFrame(int format) {
    switch (format) {
        case Mono8: return 1;
        case Stereo8: return 2;
        case Mono16: return 2;
        case Stereo16: return 4;
        default: return 0;
    }
}

// The format of `channels` channels of `bits` bits; -1 when there is none.
inline int fromLayout(int channels, int bits) {
    if (channels == 1) return bits == 16 ? Mono16 : (bits == 8 ? Mono8 : -1);
    if (channels == 2) return bits == 16 ? Stereo16 : (bits == 8 ? Stereo8 : -1);
    return -1;
}

}  // namespace audioformat
