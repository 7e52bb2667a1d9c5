// Feeds arbitrary bytes to the WAV reader as a file. Whatever it accepts
// must be whole frames of a known layout that fit in the file.
#include "audio/AudioFormat.h"
#include "audio/PcmData.h"
#include "audio/WavReader.h"
#include "base/io/MemoryBufferedFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryBufferedFile file(std::vector<uint8_t>(data, data + size));
    PcmData pcm;
    if (!wavreader::read(file, pcm)) {
        if (!pcm.bytes.empty()) __builtin_trap();
        return 0;
    }
    const int frameBytes = audioformat::bytesPerFrame(pcm.format);
    if (frameBytes <= 0 || pcm.frequency <= 0) __builtin_trap();
    if (pcm.channels != (pcm.format == audioformat::Mono8 || pcm.format == audioformat::Mono16 ? 1 : 2))
        __builtin_trap();
    if (pcm.bytes.size() % static_cast<size_t>(frameBytes) != 0 || pcm.bytes.size() > size) __builtin_trap();
    // A 3-D sample's down-mix halves stereo data.
    const size_t before = pcm.bytes.size();
    pcm.downmixToMono();
    if (pcm.channels != 1 || pcm.bytes.size() != before / static_cast<size_t>(frameBytes) * (pcm.format == audioformat::Mono8 ? 1 : 2))
        __builtin_trap();
    return 0;
}
