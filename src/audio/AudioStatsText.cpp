#include "audio/AudioStatsText.h"

#include "audio/ISoundDevice.h"

#include <cstdio>

std::string formatAudioStats(const ISoundDevice& device) {
    char memory[64], peak[64];
    std::snprintf(memory, sizeof(memory), "%7.2f", static_cast<double>(device.getBufferMemory()) / 1048576.0);
    std::snprintf(peak, sizeof(peak), "%7.2f", static_cast<double>(device.getMaxBufferMemory()) / 1048576.0);
    std::string text = "Audio Stats\n\n";
    text += "Sources " + std::to_string(device.getNumSources()) + " Max " + std::to_string(device.getMaxNumSources()) +
            "\n";
    text += "Buffers " + std::to_string(device.getNumStaticBuffers()) + " Max " +
            std::to_string(device.getMaxNumStaticBuffers()) + "\n";
    text += "Streamed Buffers " + std::to_string(device.getNumStreamedBuffers()) + " Max " +
            std::to_string(device.getMaxNumStreamedBuffers()) + "\n";
    text += std::string("Buffer memory ") + memory + " MB max: " + peak + " MB" + "\n";
    text += "SFX slots " + std::to_string(device.getNumEffectSlots()) + "\n\n";
    return text;
}
