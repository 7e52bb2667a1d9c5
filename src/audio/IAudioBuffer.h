#pragma once

// Sound data a device holds, whole (static) or fed from a reader
// (streamed). Unregisters from its device when destroyed.
class IAudioBuffer {
public:
    virtual ~IAudioBuffer() = default;
    virtual int getFormat() const = 0;
    virtual int getFrequency() const = 0;
    // Milliseconds of sound; 0 for a streamed buffer.
    virtual float getDuration() const = 0;
    // Bytes of sound data; 0 for a streamed buffer.
    virtual int getSize() const = 0;
};
