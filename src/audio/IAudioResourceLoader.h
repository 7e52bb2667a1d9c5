#pragma once
#include <cstdint>

class IAudioBuffer;

// A sound file opened for a device buffer.
class IAudioResourceLoader {
public:
    virtual ~IAudioResourceLoader() = default;
    // The next `count` bytes of PCM data (fewer at the end).
    virtual int read(int count, void* destination) = 0;
    // Sample frames of the whole stream; -1 when unknown.
    virtual int64_t getTotalSamples() const = 0;
    // The buffer it made; null when the file could not be used.
    virtual IAudioBuffer* getBuffer() const = 0;
};
