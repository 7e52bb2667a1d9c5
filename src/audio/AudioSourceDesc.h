#pragma once

class IAudioBuffer;

// What a device needs to make a source.
struct AudioSourceDesc {
    IAudioBuffer* buffer = nullptr;  // not owned; outlives the source
    bool is3D = false;
};
