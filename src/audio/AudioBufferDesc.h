#pragma once
#include <cstdint>

class IStreamedData;

// What a device needs to make a buffer: PCM data to copy (static buffers)
// or a reader to pull it from while playing (streamed buffers).
struct AudioBufferDesc {
    int format = 0;     // audioformat codes
    int frequency = 0;  // sample frames per second
    int channels = 0;   // 1 or 2; not used by the devices
    const uint8_t* data = nullptr;  // not owned; copied at creation
    int size = 0;                   // bytes of data
    IStreamedData* streamReader = nullptr;  // present: the buffer is streamed
};
