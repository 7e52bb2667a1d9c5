#include "audio/AudioOGGLoader.h"

#include "audio/AudioFormat.h"
#include "audio/IAudioBuffer.h"
#include "audio/ISoundDevice.h"
#include "audio/StreamPrefetcher.h"
#include "audio/StreamedOggVorbis.h"

namespace {
// Chunks the worker keeps decoded ahead: enough for both buffers of a
// play that starts at once.
constexpr int kChunksAhead = 2;
}  // namespace

int AudioOGGLoader::chunkSizeFor(int channels, int rate) {
    if (rate <= 0) return 0;
    if (channels == 1) return (rate / 2) & ~1;
    if (channels == 2) return rate & ~3;
    return 0;
}

AudioOGGLoader::AudioOGGLoader(const std::string& path, ISoundDevice& device) {
    if (!m_decoder.open(path)) return;
    m_chunkSize = chunkSizeFor(m_decoder.getChannels(), m_decoder.getRate());
    // Other layouts are refused: a chunk of nothing would never fill.
    if (m_chunkSize <= 0) return;
    m_desc.format = m_decoder.getChannels() == 1 ? audioformat::Mono16 : audioformat::Stereo16;
    m_desc.frequency = m_decoder.getRate();
    m_desc.channels = m_decoder.getChannels();
    m_prefetcher = std::make_unique<StreamPrefetcher>(m_decoder, kChunksAhead * m_chunkSize);
    m_reader = std::make_unique<StreamedOggVorbis>(*this);
    m_desc.streamReader = m_reader.get();
    m_buffer = device.createBuffer(m_desc);
}

AudioOGGLoader::~AudioOGGLoader() {
    m_buffer.reset();
    m_reader.reset();
    m_prefetcher.reset();
}

int AudioOGGLoader::read(int count, void* destination) {
    if (!m_prefetcher) return 0;
    return m_prefetcher->read(count, static_cast<uint8_t*>(destination));
}

void AudioOGGLoader::rewind() {
    if (m_prefetcher) m_prefetcher->rewind();
}
