/*
 * Builds the silent device's objects: buffers that keep only the description's format and
 * frequency, and sources that keep only their buffer pointer. Construction writes the driver lines
 * to the log.
 */
#include "audio/NullAudioDevice.h"

#include "audio/AudioBufferDesc.h"
#include "audio/AudioSourceDesc.h"
#include "audio/NullAudioBuffer.h"
#include "audio/NullAudioSource.h"
#include "base/util/Log.h"

NullAudioDevice::NullAudioDevice() { logger() << "Sound\n" << "  Driver: NULL\n"; }

std::unique_ptr<IAudioBuffer> NullAudioDevice::createBuffer(const AudioBufferDesc& desc) {
    return std::make_unique<NullAudioBuffer>(desc.format, desc.frequency);
}

std::unique_ptr<IAudioSource> NullAudioDevice::createSource(const AudioSourceDesc& desc) {
    return std::make_unique<NullAudioSource>(desc.buffer);
}
