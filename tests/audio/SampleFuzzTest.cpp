// Damaged WAV and Ogg Vorbis files (cut short, bytes changed, sizes made
// huge or zero) never crash a reader, never read outside their data (the
// sanitizer build checks) and, when one is accepted, give consistent PCM.
#include "AudioTestSupport.h"
#include "audio/AudioFormat.h"
#include "audio/AudioOGGLoader.h"
#include "audio/IStreamedData.h"
#include "audio/PcmData.h"
#include "audio/StreamedSample.h"
#include "audio/VorbisDecoder.h"
#include "audio/WavReader.h"
#include "base/io/MemoryBufferedFile.h"

#include <random>

namespace {

// 4 << 20 is 4,194,304 bytes. This caps how much PCM the Vorbis decoder may produce from one
// damaged file. It is also the bound that accepted Ogg output is checked against.
constexpr size_t kDecodeLimit = 4u << 20;

// Runs only on accepted results. Any accepted result must have a format between Mono8 and
// Stereo16, a positive rate and a whole number of frames. WAV output can hold no more bytes than
// the file itself; Ogg output is bounded by the decode limit instead. An ASSERT failure returns
// from this function early.
void checkPcm(const PcmData& pcm, size_t fileSize, bool fromWav) {
    ASSERT_GE(pcm.format, audioformat::Mono8);
    ASSERT_LE(pcm.format, audioformat::Stereo16);
    ASSERT_GT(pcm.frequency, 0);
    EXPECT_EQ(pcm.bytes.size() % static_cast<size_t>(audioformat::bytesPerFrame(pcm.format)), 0u);
    if (fromWav) EXPECT_LE(pcm.bytes.size(), fileSize);
    else EXPECT_LE(pcm.bytes.size(), kDecodeLimit);
}

void readWav(const std::vector<uint8_t>& bytes) {
    MemoryBufferedFile file(bytes);
    PcmData pcm;
    if (wavreader::read(file, pcm)) checkPcm(pcm, bytes.size(), true);
}

// A failed open, a failed decode or an empty decode all count as refusals. Only non-empty output
// is checked.
void readOgg(const std::vector<uint8_t>& bytes) {
    VorbisDecoder decoder;
    if (!decoder.open(std::make_unique<MemoryBufferedFile>(bytes))) return;
    PcmData pcm;
    if (decoder.decodeAll(pcm, kDecodeLimit) && !pcm.bytes.empty()) checkPcm(pcm, bytes.size(), false);
}

class DamagedSounds : public AudioTest {
protected:
    // Runs in two phases: every truncation, then random byte damage. For a 1000-byte file the cuts
    // are the lengths 0 to 299, then 300, 397 and so on up to 979, which makes 308 reads before
    // the random rounds.
    template <typename Reader>
    void hammer(const std::string& name, Reader reader, int rounds) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> original = testsound::readFile(path(name));
        // Makes sure the file was written and is longer than the canonical 44-byte WAV header, so
        // the cuts reach into the data.
        ASSERT_GT(original.size(), 44u);
        // Every cut in the first few hundred bytes, then every 97th.
        for (size_t length = 0; length < original.size(); length += length < 300 ? 1 : 97)
            reader(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<long>(length)));
        // With a fixed seed, every run builds the same damaged files, so a failing round can be
        // replayed.
        std::mt19937 random(4711);
        for (int round = 0; round < rounds; ++round) {
            std::vector<uint8_t> damaged = original;
            // Each round changes between one and six bytes.
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < changes; ++i) {
                // Mostly in the headers, where the sizes live.
                const size_t span = random() % 3 ? std::min<size_t>(damaged.size(), 120) : damaged.size();
                const size_t at = random() % span;
                // Writes a random byte, all ones or zero; all ones and zero are the extreme values
                // for any size field the byte falls in.
                switch (random() % 3) {
                    case 0: damaged[at] = static_cast<uint8_t>(random()); break;
                    case 1: damaged[at] = 0xff; break;
                    default: damaged[at] = 0; break;
                }
            }
            reader(damaged);
        }
    }
};

// a.wav is stereo 8-bit with the padded odd chunk, and b.wav is the 40-byte extensible form. At
// 0.05 s and 8000 Hz each holds 400 frames, or 800 PCM bytes.
TEST_F(DamagedSounds, WavFiles) {
    testsound::WavLayout stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.oddChunkBeforeData = true;
    writeWav("a.wav", stereo8, testsound::tone(2, 8, 8000, 0.05, 440.0));
    testsound::WavLayout extensible;
    extensible.extensible = true;
    writeWav("b.wav", extensible, testsound::tone(1, 16, 8000, 0.05, 440.0));
    for (const char* name : {"a.wav", "b.wav"}) hammer(name, readWav, 1500);

    // Every size field of the file made huge, zero or odd.
    const std::vector<uint8_t> original = testsound::readFile(path("b.wav"));
    // In b.wav these offsets are 4 for the RIFF size, 16 for the fmt size, 24 for the rate, 28 for
    // the byte rate, and 32 for block align and bits together. Offset 60 starts the chunk that
    // follows the 40-byte fmt body.
    for (size_t field : {4u, 16u, 24u, 28u, 32u, 60u}) {
        // 0xfffffff8 wraps to 0 in 32 bits once 8 header bytes are added to it. Value 1 is odd, so
        // it brings in a pad byte.
        for (uint32_t value : {0u, 1u, 0x7fffffffu, 0xffffffffu, 0x80000000u, 0xfffffff8u}) {
            std::vector<uint8_t> damaged = original;
            std::memcpy(&damaged[field], &value, 4);
            readWav(damaged);
        }
    }
}

TEST_F(DamagedSounds, OggFiles) {
    sox("-n -r 8000 -c 1 '" + path("a.ogg") + "' synth 0.2 sine 440");
    sox("-n -r 11025 -c 2 '" + path("b.ogg") + "' synth 0.2 sine 440 sine 660");
    for (const char* name : {"a.ogg", "b.ogg"}) hammer(name, readOgg, 400);
}

// Odd rounds cut the file to a random shorter length, and even rounds overwrite four random bytes.
// A file that loads plays for 0.5 s through render, which calls updateStreams, so the decoder
// keeps reading damaged data during playback.
TEST_F(DamagedSounds, OggStreams) {
    sox("-n -r 8000 -c 2 '" + path("s.ogg") + "' synth 0.3 sine 440 sine 660");
    const std::vector<uint8_t> original = testsound::readFile(path("s.ogg"));
    std::mt19937 random(99);
    std::vector<uint8_t> chunk(64 * 1024);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> damaged = original;
        if (round % 2) damaged.resize(random() % damaged.size());
        else for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        testsound::writeFile(path("damaged.ogg"), damaged);
        StreamedSample music("music", services());
        // A refused load is an acceptable outcome; only crashes during playback are under test.
        if (!music.load(path("damaged.ogg"))) continue;
        music.play(1);
        render(0.5);
        music.stop();
    }
}

}  // namespace
