#pragma once

// A source of PCM data read piecewise by a streamed buffer's source.
class IStreamedData {
public:
    virtual ~IStreamedData() = default;
    // Copies up to `count` bytes into `destination`; fewer at the end of the
    // data (0 once it has ended).
    virtual int read(int count, void* destination) = 0;
    // Bytes per streaming buffer (a quarter second of sound).
    virtual int getChunkSize() const = 0;
    // Back to the start of the data.
    virtual void rewind() = 0;
};
