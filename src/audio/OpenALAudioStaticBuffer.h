#pragma once
#include "audio/OpenALAudioBaseBuffer.h"

struct AudioBufferDesc;

// Sound data held whole by OpenAL: the AL buffer is filled from the
// description's data at construction.
class OpenALAudioStaticBuffer : public OpenALAudioBaseBuffer {
public:
    OpenALAudioStaticBuffer(OpenALSoundDevice& device, const AudioBufferDesc& desc);
    ~OpenALAudioStaticBuffer() override;
};
