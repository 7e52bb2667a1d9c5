#pragma once
#include "audio/FilterParameters.h"
#include "base/3d/Vector3.h"

class IAudioBuffer;

// One playable instance of a buffer: 2-D (heard at the listener) or 3-D
// (placed in the world). A static source takes `loop` as a flag, a
// streamed one as a loop count (0: forever; n: the data n + 1 times).
class IAudioSource {
public:
    virtual ~IAudioSource() = default;

    virtual void play(float volume, float pitch, int loop, float offsetSeconds) = 0;
    virtual void play3D(const Vector3& position, const Vector3& velocity, const Vector3& direction, float volume,
                        float pitch, int loop) = 0;
    virtual bool isPlaying() const = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void resume() = 0;

    virtual void setVolume(float volume) = 0;
    virtual float getVolume() const = 0;
    virtual void setPosition(const Vector3& position) = 0;
    virtual Vector3 getPosition() const = 0;
    virtual void setVelocity(const Vector3& velocity) = 0;
    virtual Vector3 getVelocity() const = 0;
    virtual void setDirection(const Vector3& direction) = 0;
    virtual Vector3 getDirection() const = 0;
    // Distance at which the sound has faded to 0.05.
    virtual void setRange(float range) = 0;
    virtual float getRange() const = 0;
    // Distance up to which the sound is at full volume.
    virtual void setInnerRange(float innerRange) = 0;
    virtual float getInnerRange() const = 0;
    virtual void setPitch(float pitch) = 0;
    virtual float getPitch() const = 0;

    // Reverb preset (1 … 68; other numbers: the initial set).
    virtual void enableFX(int preset) = 0;
    virtual void disableFX() = 0;
    virtual void enableFilter(const FilterParameters& filter) = 0;
    virtual void disableFilter() = 0;

    virtual IAudioBuffer* getBuffer() const = 0;
};
