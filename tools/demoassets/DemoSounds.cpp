/*
 * Synthesises two mono sound effects and writes them as 16-bit PCM WAV files. hum and chime sum
 * sine partials into sample vectors, and toSample clamps and scales each value. wavFile wraps the
 * samples in a 44-byte little-endian RIFF header built with the put helpers. writeAll runs these
 * steps for hum first, then chime.
 */
#include "DemoSounds.h"

#include <cmath>
#include <fstream>

namespace demosounds {

namespace {
// At 11025 Hz, the hum is 22050 frames and the chime 8820.
constexpr int kRate = 11025;
constexpr double kPi = 3.14159265358979;

// Values are clamped to -1..1 and then scaled, so the output spans -32767..32767.
int16_t toSample(double v) {
    v = v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
    return static_cast<int16_t>(std::lround(v * 32767.0));
}

// Writes the low byte first, as RIFF requires.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
}  // namespace

std::vector<int16_t> hum(int rate) {
    // Two seconds; partials at multiples of 0.5 Hz and a tremolo of 1 Hz
    // all end where they began, so the loop has no seam.
    const int frames = 2 * rate;
    // The amplitudes sum to 0.46, so even at the tremolo's peak the signal stays below clipping.
    const double partials[][2] = {{110.0, 0.22}, {165.0, 0.12}, {220.5, 0.08}, {330.0, 0.04}};
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (const auto& p : partials) v += p[1] * std::sin(2.0 * kPi * p[0] * t);
        // The gain swings between 0.5 and 1.0 once per second.
        v *= 0.75 + 0.25 * std::sin(2.0 * kPi * 1.0 * t);
        out[static_cast<size_t>(i)] = toSample(v);
    }
    return out;
}

std::vector<int16_t> chime(int rate) {
    // This is 0.8 s. With integer arithmetic at 11025 Hz it gives 8820 frames.
    const int frames = rate * 4 / 5;
    const double partials[][3] = {{880.0, 0.35, 3.0}, {1320.0, 0.2, 4.5}, {1760.0, 0.12, 6.0}, {2640.0, 0.06, 9.0}};
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // A 5 ms linear fade-in prevents a click at the start.
        const double attack = t < 0.005 ? t / 0.005 : 1.0;
        double v = 0.0;
        // Each partial decays at its own rate, p[2] per second, so higher partials fade faster.
        for (const auto& p : partials) v += p[1] * std::exp(-p[2] * t) * std::sin(2.0 * kPi * p[0] * t);
        out[static_cast<size_t>(i)] = toSample(v * attack);
    }
    return out;
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> out;
    // The data chunk holds two bytes per sample.
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    putTag(out, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte "WAVE", the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus the sample bytes.
    put32(out, 36 + dataSize);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(rate));
    // The byte rate is rate × 2 and the block align is 2, for one channel of 16 bits.
    put32(out, static_cast<uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataSize);
    for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
    return out;
}

// Returns false on the first file that fails. A file written before the failure stays on disk.
bool writeAll(const std::string& folder) {
    const struct {
        const char* name;
        std::vector<int16_t> samples;
    } sounds[] = {{"hum.wav", hum(kRate)}, {"chime.wav", chime(kRate)}};
    for (const auto& sound : sounds) {
        const std::vector<uint8_t> bytes = wavFile(sound.samples, kRate);
        // The folder path and file name are concatenated directly, which is why folder must end in
        // "/".
        std::ofstream out(folder + sound.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) return false;
    }
    return true;
}

}  // namespace demosounds
