/*
 * Declares the silent device's source, which stores only the buffer pointer it was built with.
 * Play calls and setters discard their arguments, so the getters return fixed values instead of
 * what was set. isPlaying is always false, so code waiting for playback to end sees it finished at
 * once.
 */
#pragma once
#include "audio/IAudioSource.h"

// A source of the silent device: every operation does nothing; the pitch
// reads 1 and every other getter 0.
class NullAudioSource : public IAudioSource {
public:
    // The pointer is not owned; getBuffer returns it unchanged.
    explicit NullAudioSource(IAudioBuffer* buffer) : m_buffer(buffer) {}

    void play(float, float, int, float) override {}
    void play3D(const Vector3&, const Vector3&, const Vector3&, float, float, int) override {}
    bool isPlaying() const override { return false; }
    void pause() override {}
    void stop() override {}
    void resume() override {}

    void setVolume(float) override {}
    float getVolume() const override { return 0.0f; }
    void setPosition(const Vector3&) override {}
    Vector3 getPosition() const override { return Vector3(); }
    void setVelocity(const Vector3&) override {}
    Vector3 getVelocity() const override { return Vector3(); }
    void setDirection(const Vector3&) override {}
    Vector3 getDirection() const override { return Vector3(); }
    void setRange(float) override {}
    float getRange() const override { return 0.0f; }
    void setInnerRange(float) override {}
    float getInnerRange() const override { return 0.0f; }
    void setPitch(float) override {}
    // Pitch reads 1, the OpenAL source's starting pitch, while volume reads 0 even though the
    // OpenAL source starts at 1.
    float getPitch() const override { return 1.0f; }

    void enableFX(int) override {}
    void disableFX() override {}
    void enableFilter(const FilterParameters&) override {}
    void disableFilter() override {}

    IAudioBuffer* getBuffer() const override { return m_buffer; }

private:
    IAudioBuffer* m_buffer;
};
