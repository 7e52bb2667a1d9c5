// Feeds arbitrary bytes to the Ogg Vorbis decoder as a file: a whole-sample
// decode within a size limit, then a rewind and a streaming read in
// quarter-second chunks. Whatever comes out must be whole 16-bit frames.
#include "audio/AudioOGGLoader.h"
#include "audio/PcmData.h"
#include "audio/VorbisDecoder.h"
#include "base/io/MemoryBufferedFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kLimit = 8u << 20;
    VorbisDecoder decoder;
    if (!decoder.open(std::make_unique<MemoryBufferedFile>(std::vector<uint8_t>(data, data + size)))) return 0;
    PcmData pcm;
    if (decoder.decodeAll(pcm, kLimit) && !pcm.bytes.empty()) {
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.frequency <= 0) __builtin_trap();
        if (pcm.bytes.size() > kLimit || pcm.bytes.size() % (2u * static_cast<size_t>(pcm.channels)) != 0)
            __builtin_trap();
        if (decoder.getTotalFrames() >= 0 &&
            pcm.bytes.size() > static_cast<size_t>(decoder.getTotalFrames()) * 2u * static_cast<size_t>(pcm.channels))
            __builtin_trap();
    }
    const int chunk = AudioOGGLoader::chunkSizeFor(decoder.getChannels(), decoder.getRate());
    if (chunk <= 0 || !decoder.rewind()) return 0;
    std::vector<uint8_t> staging(static_cast<size_t>(chunk));
    size_t total = 0;
    for (int pass = 0; pass < 64 && total <= kLimit; ++pass) {
        const int got = decoder.read(chunk, staging.data());
        if (got < 0 || got > chunk || got % (2 * decoder.getChannels()) != 0) __builtin_trap();
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return 0;
}
