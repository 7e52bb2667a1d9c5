#pragma once
#include "audio/AudioBufferDesc.h"
#include "audio/IAudioResourceLoader.h"
#include "audio/VorbisDecoder.h"

#include <memory>
#include <string>

class ISoundDevice;
class StreamPrefetcher;
class StreamedOggVorbis;

// An Ogg Vorbis file opened for streaming: its decoder, a worker that
// decodes ahead, the stream reader and the streamed buffer. Opening reads
// only the stream's headers.
class AudioOGGLoader : public IAudioResourceLoader {
public:
    // Opens `path`; without a decodable stream of one or two channels the
    // loader has no buffer.
    AudioOGGLoader(const std::string& path, ISoundDevice& device);
    // The buffer goes first (its sources must be gone already), then the
    // reader, the worker and the decoder.
    ~AudioOGGLoader() override;

    int read(int count, void* destination) override;
    int64_t getTotalSamples() const override { return m_decoder.getTotalFrames(); }
    IAudioBuffer* getBuffer() const override { return m_buffer.get(); }

    // Bytes per streaming buffer, a quarter second of sound: mono rate / 2
    // rounded down to an even number, stereo rate rounded down to a
    // multiple of 4; 0 for other channel counts.
    int getChunkSize() const { return m_chunkSize; }
    void rewind();

    static int chunkSizeFor(int channels, int rate);

private:
    VorbisDecoder m_decoder;
    std::unique_ptr<StreamPrefetcher> m_prefetcher;
    AudioBufferDesc m_desc;
    int m_chunkSize = 0;
    std::unique_ptr<StreamedOggVorbis> m_reader;
    std::unique_ptr<IAudioBuffer> m_buffer;
};
