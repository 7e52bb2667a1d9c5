/*
 * Parses a RIFF WAVE file by walking its chunks from byte 12, reading the format chunk and noting
 * where the data chunk lies, then reads the data in one piece into PcmData. Each read goes through
 * readAt, which seeks first, so chunk order does not matter; a later chunk of the same type
 * replaces an earlier one.
 */
#include "audio/WavReader.h"

#include "audio/AudioFormat.h"
#include "audio/PcmData.h"
#include "base/io/File.h"

#include <cstring>

namespace wavreader {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPlainFmtSize = 16;
constexpr uint32_t kExtensibleFmtSize = 40;

// Decodes little-endian whatever the host byte order; the bytes 0x10 0x27 give 10000.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// True only when the whole count was read; a short read counts as a failure.
bool readAt(File& file, uint64_t offset, void* buffer, uint64_t count) {
    if (file.seek(static_cast<int64_t>(offset)) < 0) return false;
    return file.read(buffer, static_cast<int64_t>(count)) == static_cast<int64_t>(count);
}

struct Format {
    bool found = false;
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

bool readFormat(File& file, uint64_t offset, uint32_t size, Format& format) {
    if (size < kPlainFmtSize) return false;
    // Zero-filled, so a 16- or 18-byte fmt chunk leaves the extension fields zero.
    uint8_t fmt[kExtensibleFmtSize] = {};
    const uint32_t count = size < kExtensibleFmtSize ? size : kExtensibleFmtSize;
    if (!readAt(file, offset, fmt, count)) return false;
    format.found = true;
    format.tag = u16(fmt);
    format.channels = u16(fmt + 2);
    format.rate = u32(fmt + 4);
    // Bits per sample sits at offset 14, after the block align field at 12.
    format.bits = u16(fmt + 14);
    // An extensible format names its real format in the first two bytes
    // of its sub-format GUID.
    if (format.tag == kFormatExtensible) format.tag = count >= kExtensibleFmtSize ? u16(fmt + 24) : 0;
    return true;
}

}  // namespace

bool read(File& file, PcmData& out) {
    const int64_t fileSize = file.getSize();
    // Twelve bytes is the RIFF header alone: "RIFF", a size that is ignored, and "WAVE".
    if (fileSize < 12) return false;
    const uint64_t size = static_cast<uint64_t>(fileSize);
    uint8_t header[12];
    if (!readAt(file, 0, header, sizeof(header))) return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;

    Format format;
    bool haveData = false;
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint64_t position = 12;
    // Stops when fewer than 8 bytes remain for a chunk header, so trailing bytes after the last
    // chunk are ignored.
    while (position + 8 <= size) {
        uint8_t chunk[8];
        if (!readAt(file, position, chunk, sizeof(chunk))) return false;
        const uint32_t chunkSize = u32(chunk + 4);
        const uint64_t body = position + 8;
        // Every chunk must lie within the file.
        if (body + chunkSize > size) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!readFormat(file, body, chunkSize, format)) return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            haveData = true;
            dataOffset = body;
            dataSize = chunkSize;
        }
        // Chunks of odd size are followed by one pad byte.
        position = body + chunkSize + (chunkSize & 1u);
    }

    if (!format.found || !haveData) return false;
    if (format.tag != kFormatPcm || format.rate == 0) return false;
    const int layout = audioformat::fromLayout(format.channels, format.bits);
    if (layout < 0) return false;
    // dataSize already lies within the file; this also caps it at the decoded-sample limit before
    // the buffer is allocated.
    if (dataSize > kMaxDecodedSampleBytes) return false;
    const uint32_t frameBytes = static_cast<uint32_t>(audioformat::bytesPerFrame(layout));
    // A trailing partial frame is dropped: 1001 bytes of 16-bit stereo (4-byte frames) keep 1000.
    const uint32_t usable = dataSize - dataSize % frameBytes;

    std::vector<uint8_t> bytes(usable);
    if (usable > 0 && !readAt(file, dataOffset, bytes.data(), usable)) return false;
    out.format = layout;
    // The rate is clamped to fit an int.
    out.frequency = static_cast<int>(format.rate > 0x7fffffffu ? 0x7fffffffu : format.rate);
    out.channels = format.channels;
    out.bytes.swap(bytes);
    return true;
}

}  // namespace wavreader
