#pragma once
// Shared helpers of the sound tests: sound files written by the test (a
// small WAV writer, sox for Ogg Vorbis), a temporary folder served by the
// file loaders, a loopback device that mixes on request, and a reader and
// measures for mixed output (rendered here or written by OpenAL Soft's
// wave writer).
#include "audio/IAudioServices.h"
#include "audio/ISoundDevice.h"
#include "audio/OpenALSoundDevice.h"
#include "audio/SampleChunk.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/Log.h"
#include "resource/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// ---- writing sound files -------------------------------------------------------------------

namespace testsound {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
inline void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// A sine tone as PCM frames: 8-bit unsigned or 16-bit signed, every channel
// the same unless `rightFrequency` differs.
inline std::vector<uint8_t> tone(int channels, int bits, int rate, double seconds, double frequency,
                                 double amplitude = 0.5, double rightFrequency = 0.0) {
    std::vector<uint8_t> pcm;
    const int frames = static_cast<int>(std::lround(seconds * rate));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double f = c == 1 && rightFrequency > 0.0 ? rightFrequency : frequency;
            const double v = amplitude * std::sin(2.0 * M_PI * f * i / rate);
            if (bits == 8) pcm.push_back(static_cast<uint8_t>(std::lround(128.0 + 127.0 * v)));
            else put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767.0 * v))));
        }
    }
    return pcm;
}

// How a WAV file is laid out; the defaults make a plain PCM file.
struct WavLayout {
    int channels = 1;
    int bits = 16;
    int rate = 22050;
    uint16_t formatTag = 1;
    bool extensible = false;        // 40-byte fmt with the format in the sub-format
    uint16_t subFormat = 1;
    bool oddChunkBeforeData = false;  // a chunk of odd size (and its pad byte)
    bool withFmt = true;
    bool withData = true;
    int64_t statedDataSize = -1;    // what the data chunk header claims (-1: the truth)
};

inline std::vector<uint8_t> wav(const WavLayout& l, const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, 0);  // patched below
    putTag(out, "WAVE");
    if (l.withFmt) {
        putTag(out, "fmt ");
        put32(out, l.extensible ? 40 : 16);
        put16(out, l.extensible ? 0xFFFE : l.formatTag);
        put16(out, static_cast<uint32_t>(l.channels));
        put32(out, static_cast<uint32_t>(l.rate));
        const int block = l.channels * l.bits / 8;
        put32(out, static_cast<uint32_t>(l.rate * block));
        put16(out, static_cast<uint32_t>(block));
        put16(out, static_cast<uint32_t>(l.bits));
        if (l.extensible) {
            put16(out, 22);
            put16(out, static_cast<uint32_t>(l.bits));
            put32(out, l.channels == 2 ? 3 : 4);
            put16(out, l.subFormat);
            const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                      0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            out.insert(out.end(), rest, rest + 14);
        }
    }
    if (l.oddChunkBeforeData) {
        putTag(out, "note");
        put32(out, 3);
        out.insert(out.end(), {'a', 'b', 'c', 0});
    }
    if (l.withData) {
        putTag(out, "data");
        put32(out, static_cast<uint32_t>(l.statedDataSize >= 0 ? l.statedDataSize : static_cast<int64_t>(pcm.size())));
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    std::memcpy(&out[4], &riff, 4);
    return out;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs sox; false when it fails.
inline bool sox(const std::string& arguments) {
    return std::system(("sox " + arguments + " 2>/dev/null").c_str()) == 0;
}

}  // namespace testsound

// ---- reading and measuring mixed output ----------------------------------------------------

// Mixed output as mono (left and right averaged) float samples.
struct MixedSound {
    int rate = 44100;
    std::vector<float> samples;

    size_t index(double seconds) const {
        const double i = seconds * rate;
        return i <= 0 ? 0 : std::min(samples.size(), static_cast<size_t>(i));
    }
    double seconds() const { return static_cast<double>(samples.size()) / rate; }
    double rms(double from, double to) const {
        const size_t a = index(from), b = index(to);
        if (b <= a) return 0.0;
        double sum = 0.0;
        for (size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        return std::sqrt(sum / static_cast<double>(b - a));
    }
    double peak(double from, double to) const {
        double p = 0.0;
        for (size_t i = index(from); i < index(to); ++i) p = std::max(p, std::fabs(static_cast<double>(samples[i])));
        return p;
    }
    // Frequency from the rising zero crossings between two times.
    double frequency(double from, double to) const {
        const size_t a = index(from), b = index(to);
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = a + 1; i < b; ++i) {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
                if (crossings == 0) first = i;
                last = i;
                ++crossings;
            }
        }
        if (crossings < 2) return 0.0;
        return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
    }
    // Stretches of sound (10 ms windows above `threshold`), joined across
    // gaps shorter than `minGap`, as [start, end) in seconds.
    std::vector<std::pair<double, double>> segments(double threshold, double minGap = 0.05) const {
        std::vector<std::pair<double, double>> out;
        const double window = 0.01;
        for (double t = 0.0; t + window <= seconds(); t += window) {
            if (rms(t, t + window) < threshold) continue;
            if (!out.empty() && t - out.back().second < minGap) out.back().second = t + window;
            else out.push_back({t, t + window});
        }
        return out;
    }
    double soundingSeconds(double threshold) const {
        double total = 0.0;
        for (const auto& s : segments(threshold)) total += s.second - s.first;
        return total;
    }
};

// Reads what OpenAL Soft's wave writer wrote: float32 (or 16-bit) frames,
// any channel count, found through the RIFF chunks.
inline bool readMixedWave(const std::string& path, MixedSound& out) {
    const std::vector<uint8_t> file = testsound::readFile(path);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0) return false;
    int channels = 0, bits = 0;
    uint16_t tag = 0;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        const uint8_t* body = &file[at + 8];
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 16) {
            std::memcpy(&tag, body, 2);
            channels = body[2] | (body[3] << 8);
            uint32_t rate;
            std::memcpy(&rate, body + 4, 4);
            out.rate = static_cast<int>(rate);
            bits = body[14] | (body[15] << 8);
            if (tag == 0xFFFE && size >= 40) std::memcpy(&tag, body + 24, 2);
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
            // The writer may not have patched the size when it was stopped.
            const size_t available = std::min<size_t>(size, file.size() - at - 8);
            const size_t frameBytes = static_cast<size_t>(channels * bits / 8);
            if (frameBytes == 0) return false;
            const size_t frames = available / frameBytes;
            out.samples.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c) {
                    const uint8_t* p = body + f * frameBytes + static_cast<size_t>(c) * bits / 8;
                    if (tag == 3 && bits == 32) {
                        float v;
                        std::memcpy(&v, p, 4);
                        sum += v;
                    } else if (bits == 16) {
                        int16_t v;
                        std::memcpy(&v, p, 2);
                        sum += v / 32768.0;
                    }
                }
                out.samples[f] = static_cast<float>(sum / channels);
            }
            return true;
        }
        at += 8 + size + (size & 1u);
    }
    return false;
}

// ---- a device for the tests ------------------------------------------------------------------

class TestAudioServices : public IAudioServices {
public:
    static TestAudioServices& instance() {
        static TestAudioServices services;
        return services;
    }
    ISoundDevice* getSoundDevice() const override { return device; }
    ISoundDevice* device = nullptr;

private:
    TestAudioServices() {
        // Once per process: the resource manager keeps its first loaders.
        registerSampleResourceLoaders(*this);
    }
};

// A loopback device (mixed when the test asks), a folder for test sounds
// served by the file loaders, and the log.
class AudioTest : public ::testing::Test {
protected:
    static constexpr int kRate = 44100;

    void SetUp() override {
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10));
        device = OpenALSoundDevice::createLoopback(kRate);
        ASSERT_TRUE(device) << "OpenAL Soft's loopback device is missing";
        TestAudioServices::instance().device = device.get();
    }
    void TearDown() override {
        ResourceManager::instance().shutdown();
        // Loaders go with the shutdown: register them again for the next test.
        registerSampleResourceLoaders(TestAudioServices::instance());
        TestAudioServices::instance().device = nullptr;
        device.reset();
        FileSystem::instance().clearFileLoaders();
    }

    IAudioServices& services() { return TestAudioServices::instance(); }
    std::string path(const std::string& name) const { return dir.file(name); }
    void writeWav(const std::string& name, const testsound::WavLayout& layout, const std::vector<uint8_t>& pcm) {
        testsound::writeFile(dir.file(name), testsound::wav(layout, pcm));
    }
    // Runs sox in the test folder; the test fails when it does.
    void sox(const std::string& arguments) {
        ASSERT_TRUE(testsound::sox(arguments)) << arguments;
    }

    // Mixes `seconds` of output in steps of `stepMs`, feeding the streams
    // after each step as the frame loop does.
    MixedSound render(double seconds, double stepMs = 100.0) {
        MixedSound sound;
        sound.rate = kRate;
        const int step = static_cast<int>(kRate * stepMs / 1000.0);
        std::vector<float> block(static_cast<size_t>(step) * 2);
        for (int done = 0; done < seconds * kRate; done += step) {
            device->renderLoopback(block.data(), step);
            for (int i = 0; i < step; ++i) sound.samples.push_back(0.5f * (block[2 * i] + block[2 * i + 1]));
            device->updateStreams();
        }
        return sound;
    }

    TempDir dir;
    LogCapture log;
    std::unique_ptr<OpenALSoundDevice> device;
};
