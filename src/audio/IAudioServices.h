#pragma once

class ISoundDevice;

// How samples, sample data and the sound script functions find the
// engine's sound device (null before it exists and after tear-down).
class IAudioServices {
public:
    virtual ~IAudioServices() = default;
    virtual ISoundDevice* getSoundDevice() const = 0;
};
