#pragma once

// The devices the sound device holder can create. On Linux the three
// OpenAL kinds all open the system's default output: OpenAL Soft has no
// devices named "Generic Hardware" or "Generic Software".
namespace sounddevicekind {

constexpr int GenericHardware = 0;
constexpr int GenericSoftware = 1;
constexpr int DefaultDevice = 2;
constexpr int Silent = 3;

}  // namespace sounddevicekind
