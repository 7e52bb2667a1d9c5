#include "audio/VorbisDecoder.h"

#include "audio/AudioFormat.h"
#include "audio/PcmData.h"
#include "base/io/File.h"
#include "base/io/FileSystem.h"

#include <algorithm>

namespace {
// Consecutive decoder errors (holes in damaged data) after which a read
// gives up.
constexpr int kMaxDecodeErrors = 64;
}  // namespace

VorbisDecoder::~VorbisDecoder() {
    if (m_open) ov_clear(&m_file);
}

bool VorbisDecoder::open(const std::string& path) {
    std::unique_ptr<File> file(FileSystem::instance().openFile(path, File::Read));
    return file && open(std::move(file));
}

bool VorbisDecoder::open(std::unique_ptr<File> file) {
    if (m_open || !file) return false;
    m_wrap = std::make_unique<VorbisFileWrap>(std::move(file));
    if (ov_open_callbacks(m_wrap.get(), &m_file, nullptr, 0, VorbisFileWrap::callbacks()) != 0) {
        // ov_open_callbacks clears the state itself when it fails.
        m_wrap.reset();
        return false;
    }
    m_open = true;
    const vorbis_info* info = ov_info(&m_file, -1);
    m_channels = info ? info->channels : 0;
    m_rate = info && info->rate > 0 && info->rate <= 0x7fffffff ? static_cast<int>(info->rate) : 0;
    const ogg_int64_t total = ov_pcm_total(&m_file, -1);
    m_totalFrames = total >= 0 ? total : -1;
    return true;
}

int VorbisDecoder::read(int count, uint8_t* destination) {
    if (!m_open || count <= 0) return 0;
    const int frameBytes = 2 * std::max(1, m_channels);
    count -= count % frameBytes;
    int written = 0;
    int errors = 0;
    while (written < count) {
        int section = 0;
        const long got = ov_read(&m_file, reinterpret_cast<char*>(destination + written), count - written, 0, 2, 1,
                                 &section);
        if (got == 0) break;
        if (got < 0) {
            if (got == OV_HOLE && ++errors < kMaxDecodeErrors) continue;
            break;
        }
        // A chained stream whose next part has another layout would
        // scramble the frames: stop there.
        const vorbis_info* info = ov_info(&m_file, section);
        if (!info || info->channels != m_channels) break;
        errors = 0;
        written += static_cast<int>(got);
    }
    return written;
}

bool VorbisDecoder::rewind() { return m_open && ov_pcm_seek(&m_file, 0) == 0; }

bool VorbisDecoder::decodeAll(PcmData& out, size_t maxBytes) {
    if (!m_open || m_channels < 1 || m_channels > 2 || m_rate <= 0) return true;  // undecodable: empty
    const size_t frameBytes = 2u * static_cast<size_t>(m_channels);
    // Sized by the exact frame count, so short sounds keep their length;
    // memory grows only as the decoder delivers, since a damaged stream may
    // state any length.
    size_t limit = maxBytes;
    if (m_totalFrames >= 0) {
        if (static_cast<uint64_t>(m_totalFrames) > maxBytes / frameBytes) return false;
        limit = static_cast<size_t>(m_totalFrames) * frameBytes;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min<size_t>(limit, 4u << 20));
    constexpr size_t kBlock = 65536;
    while (bytes.size() < limit) {
        const size_t done = bytes.size();
        const size_t step = std::min(kBlock, limit - done);
        bytes.resize(done + step);
        const int got = read(static_cast<int>(step), bytes.data() + done);
        bytes.resize(done + static_cast<size_t>(std::max(got, 0)));
        if (got <= 0) break;
    }
    // More data than the stream stated, or an unknown length past the limit.
    if (bytes.size() >= maxBytes && m_totalFrames < 0) {
        uint8_t probe[4];
        if (read(static_cast<int>(frameBytes), probe) > 0) return false;
    }
    out.format = m_channels == 1 ? audioformat::Mono16 : audioformat::Stereo16;
    out.frequency = m_rate;
    out.channels = m_channels;
    out.bytes.swap(bytes);
    return true;
}
