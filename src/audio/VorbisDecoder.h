#pragma once
#include "audio/VorbisFileWrap.h"

#include <cstdint>
#include <memory>
#include <string>

#include <vorbis/vorbisfile.h>

struct PcmData;

// One Ogg Vorbis stream decoded to 16-bit little-endian signed PCM through
// libvorbisfile, read through the engine's file loaders.
class VorbisDecoder {
public:
    VorbisDecoder() = default;
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Opens `path` and reads the stream's headers; false when the file is
    // missing or no Vorbis stream.
    bool open(const std::string& path);
    // Same on an open file (taken over).
    bool open(std::unique_ptr<File> file);
    bool isOpen() const { return m_open; }

    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    // Sample frames of the whole stream; -1 when unknown.
    int64_t getTotalFrames() const { return m_totalFrames; }

    // Decodes until `count` bytes are written or the decoder delivers
    // nothing more; returns the bytes written (whole frames).
    int read(int count, uint8_t* destination);
    // Back to the first frame; false when the stream cannot seek.
    bool rewind();
    // Decodes the whole stream into `out`, at most `maxBytes`; false when
    // the stream is larger than that.
    bool decodeAll(PcmData& out, size_t maxBytes);

private:
    std::unique_ptr<VorbisFileWrap> m_wrap;
    OggVorbis_File m_file{};
    bool m_open = false;
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_totalFrames = -1;
};
