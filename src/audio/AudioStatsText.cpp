/*
 * Formats the sound device's counters into a page, giving each count next to its peak except the
 * effect slot count. Both buffer memory figures are converted to megabytes, and the text ends with
 * a blank line.
 */
#include "audio/AudioStatsText.h"

#include "audio/ISoundDevice.h"
#include "base/util/StringUtil.h"

std::string formatAudioStats(const ISoundDevice& device) {
    const std::string memory = stringutil::formatMegabytes(static_cast<double>(device.getBufferMemory()));
    const std::string peak = stringutil::formatMegabytes(static_cast<double>(device.getMaxBufferMemory()));
    std::string text = "Audio Stats\n\n";
    text += "Sources " + std::to_string(device.getNumSources()) + " Max " + std::to_string(device.getMaxNumSources()) +
            "\n";
    text += "Buffers " + std::to_string(device.getNumStaticBuffers()) + " Max " +
            std::to_string(device.getMaxNumStaticBuffers()) + "\n";
    text += "Streamed Buffers " + std::to_string(device.getNumStreamedBuffers()) + " Max " +
            std::to_string(device.getMaxNumStreamedBuffers()) + "\n";
    // The current and peak buffer memory share one line, both in megabytes.
    text += "Buffer memory " + memory + " MB max: " + peak + " MB" + "\n";
    // Effect slots have only a current count, with no peak.
    text += "SFX slots " + std::to_string(device.getNumEffectSlots()) + "\n\n";
    return text;
}
