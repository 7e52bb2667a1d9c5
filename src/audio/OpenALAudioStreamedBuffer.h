#pragma once
#include "audio/OpenALAudioBaseBuffer.h"

class IStreamedData;
struct AudioBufferDesc;

// Sound data fed piecewise from a reader; each source on it keeps its own
// two AL buffers.
class OpenALAudioStreamedBuffer : public OpenALAudioBaseBuffer {
public:
    OpenALAudioStreamedBuffer(OpenALSoundDevice& device, const AudioBufferDesc& desc);
    ~OpenALAudioStreamedBuffer() override;

    IStreamedData* getStreamReader() const { return m_streamReader; }

private:
    IStreamedData* m_streamReader;  // not owned
};
