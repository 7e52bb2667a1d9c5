#pragma once
#include "audio/ISoundDevice.h"

#include <memory>

// Owns the engine's sound device and knows its kind. Selecting a kind
// destroys the current device first, then creates the new one; an OpenAL
// kind whose output cannot be opened falls back to the silent device.
class SoundDeviceHolder {
public:
    SoundDeviceHolder() = default;
    ~SoundDeviceHolder() = default;

    // sounddevicekind; the device that results (never null).
    ISoundDevice* select(int kind);
    ISoundDevice* get() const { return m_device.get(); }
    // The kind of the device in use (Silent after a fallback).
    int getKind() const { return m_kind; }
    void reset() { m_device.reset(); }

private:
    std::unique_ptr<ISoundDevice> m_device;
    int m_kind = -1;
};
