#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Decoded sound: interleaved PCM frames (8-bit unsigned or 16-bit signed
// little-endian) with their layout.
struct PcmData {
    int format = 0;  // audioformat codes
    int frequency = 0;
    int channels = 0;
    std::vector<uint8_t> bytes;

    // Stereo becomes mono, as 3-D sources need: 8-bit frames average their
    // unsigned bytes ((l + r) >> 1), 16-bit frames their signed samples
    // ((l + r) / 2, truncated). Mono data is left alone.
    void downmixToMono();
};

// Decoded sizes of whole samples are capped: a damaged or hostile file
// must not make the engine allocate without bound.
constexpr size_t kMaxDecodedSampleBytes = 256u * 1024u * 1024u;
