#pragma once
// The demo game's sounds, made here as 16-bit mono WAV files: a soft hum
// that loops without a seam (every partial completes whole cycles in the
// loop) and a short bell.

#include <cstdint>
#include <string>
#include <vector>

namespace demosounds {

// Mono 16-bit samples at `rate`.
std::vector<int16_t> hum(int rate);
std::vector<int16_t> chime(int rate);
// The samples as a RIFF WAVE file.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int rate);

// Writes "hum.wav" and "chime.wav" into `folder` (ending in "/"); false on
// the first failure.
bool writeAll(const std::string& folder);

}  // namespace demosounds
