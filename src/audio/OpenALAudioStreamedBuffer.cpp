/*
 * Builds a streamed base buffer that keeps the description's reader without owning it, and
 * unregisters itself on destruction.
 */
#include "audio/OpenALAudioStreamedBuffer.h"

#include "audio/AudioBufferDesc.h"

OpenALAudioStreamedBuffer::OpenALAudioStreamedBuffer(OpenALSoundDevice& device, const AudioBufferDesc& desc)
    : OpenALAudioBaseBuffer(device, desc.format, desc.frequency, true), m_streamReader(desc.streamReader) {}

OpenALAudioStreamedBuffer::~OpenALAudioStreamedBuffer() { unregister(); }
