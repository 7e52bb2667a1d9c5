#include "audio/OpenALAudioStaticBuffer.h"

#include "audio/AudioBufferDesc.h"
#include "audio/OpenALErrors.h"

OpenALAudioStaticBuffer::OpenALAudioStaticBuffer(OpenALSoundDevice& device, const AudioBufferDesc& desc)
    : OpenALAudioBaseBuffer(device, desc.format, desc.frequency, false) {
    m_size = desc.size > 0 && desc.data ? desc.size : 0;
    alerrors::clear();
    alGenBuffers(1, &m_alBuffer);
    if (alerrors::failed("Error: Creating Sound buffer (OpenAL)\n")) {
        m_alBuffer = 0;
        return;
    }
    // An empty buffer (an undecodable file) stays empty: AL has nothing
    // to copy and may refuse its frequency.
    if (m_size == 0) return;
    alBufferData(m_alBuffer, m_alFormat, desc.data, m_size, m_frequency);
    alerrors::failed("Error: Creating Sound buffer (OpenAL)\n");
}

OpenALAudioStaticBuffer::~OpenALAudioStaticBuffer() {
    // The sources on this buffer let go of it first.
    unregister();
    if (m_alBuffer) {
        alDeleteBuffers(1, &m_alBuffer);
        alerrors::failed("Error: Deleting buffer (OpenAL)\n");
    }
}
