#pragma once
#include "audio/IStreamedData.h"

class AudioOGGLoader;

// The stream reader of a streamed Ogg Vorbis buffer: reads through its
// loader.
class StreamedOggVorbis : public IStreamedData {
public:
    explicit StreamedOggVorbis(AudioOGGLoader& loader) : m_loader(loader) {}

    int read(int count, void* destination) override;
    int getChunkSize() const override;
    void rewind() override;

private:
    AudioOGGLoader& m_loader;
};
