#pragma once
#include <string>

class ISoundDevice;

// The audio statistics page's text: each of the device's counters with its
// peak, buffer memory in megabytes, and the number of effect slots.
std::string formatAudioStats(const ISoundDevice& device);
