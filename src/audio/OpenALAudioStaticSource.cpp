/*
 * Implements a source that plays a whole AL buffer and holds an AL voice from the device's voice
 * pool only while it needs one. play and play3D get a voice through ensureVoice, which asks the
 * pool; acquireVoice then builds and configures a fresh AL source from the stored properties. A
 * non-looping start marks the source with the pool, together with a lower bound on how long it
 * will still play; reclaimDelayMs recomputes that bound, and stop marks it with 0. The destructor
 * returns the voice and leaves the pool unless the device was detached first.
 */
#include "audio/OpenALAudioStaticSource.h"

#include "audio/OpenALAudioBaseBuffer.h"
#include "audio/OpenALErrors.h"
#include "audio/OpenALSoundDevice.h"
#include "audio/VoicePool.h"
#include "base/util/Log.h"

#include <algorithm>

namespace {
// The mixer may run a little ahead of the wall clock.
constexpr double kMixAheadMs = 50.0;
// Remaining time is divided by the highest pitch setPitch allows, since playing at twice the rate
// halves the time left.
constexpr double kHighestPitch = 2.0;
// How often a paused or looping candidate is asked again.
constexpr double kIdleRecheckMs = 100.0;
}  // namespace

OpenALAudioStaticSource::OpenALAudioStaticSource(OpenALSoundDevice& device, IAudioBuffer* buffer, bool is3D)
    : OpenALAudioBaseSource(device, buffer, is3D) {
    auto* alBuffer = dynamic_cast<OpenALAudioBaseBuffer*>(buffer);
    // A null buffer, or one of another kind, gives AL buffer 0, which AL treats as no buffer.
    m_alBuffer = alBuffer ? alBuffer->getAlBuffer() : 0;
}

OpenALAudioStaticSource::~OpenALAudioStaticSource() {
    if (!m_device) return;
    releaseVoice();
    m_device->getVoicePool().forget(*this);
    m_device->releaseSource(this);
}

bool OpenALAudioStaticSource::acquireVoice() {
    if (m_voice) return true;
    if (!generateVoice("Error (alGenSources): Creating source (OpenAL)\n")) return false;
    // Any failing setup step deletes the half-made voice and discards further errors, leaving the
    // source without a voice.
    auto fail = [this]() {
        alDeleteSources(1, &m_voice);
        alerrors::clear();
        m_voice = 0;
        return false;
    };
    alSourcei(m_voice, AL_BUFFER, static_cast<ALint>(m_alBuffer));
    if (alerrors::failed("Error (alSourcei - AL_BUFFER): Creating source (OpenAL)\n")) return fail();
    alSourcef(m_voice, AL_PITCH, 1.0f);
    if (alerrors::failed("Error (alSourcef - AL_PITCH): Creating source (OpenAL)\n")) return fail();
    alSourcef(m_voice, AL_GAIN, 1.0f);
    if (alerrors::failed("Error (alSourcef - AL_GAIN): Creating source (OpenAL)\n")) return fail();
    alSourcei(m_voice, AL_SOURCE_RELATIVE, m_is3D ? AL_FALSE : AL_TRUE);
    if (alerrors::failed("Error (alSourcei - AL_SOURCE_RELATIVE): Creating source (OpenAL)\n")) return fail();
    alSource3f(m_voice, AL_POSITION, m_position.x, m_position.y, m_position.z);
    if (alerrors::failed("Error: Setting AL_POSITION on source (OpenAL)\n")) return fail();
    alSource3f(m_voice, AL_VELOCITY, m_velocity.x, m_velocity.y, m_velocity.z);
    if (alerrors::failed("Error: Setting AL_VELOCITY on source (OpenAL)\n")) return fail();
    alSource3f(m_voice, AL_DIRECTION, m_direction.x, m_direction.y, m_direction.z);
    if (alerrors::failed("Error: Setting AL_DIRECTION on source (OpenAL)\n")) return fail();
    alSourcei(m_voice, AL_LOOPING, AL_FALSE);
    // A 2-D source is placed relative to the listener with no distance attenuation; for a 3-D
    // source, applyRange below sets the roll-off.
    if (!m_is3D) alSourcef(m_voice, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(m_voice, AL_MIN_GAIN, 0.0f);
    if (alerrors::failed("Error (alSourcei - AL_MIN_GAIN): Creating source (OpenAL)\n")) return fail();
    // Range and effects are reapplied last, so a fresh voice carries every setting made while the
    // source had none.
    applyRange();
    applyEffectsToVoice();
    return true;
}

bool OpenALAudioStaticSource::ensureVoice() {
    if (m_voice) return true;
    // The voice pool decides whether a voice can be had for this source; false means none was
    // given.
    if (m_device && m_device->getVoicePool().acquire(*this)) return true;
    logger() << "Warning: No free sound voice, the sound is not played (OpenAL)\n";
    return false;
}

double OpenALAudioStaticSource::shortestRemainingMs(float fromSeconds) const {
    const double duration = m_buffer ? m_buffer->getDuration() : 0.0;
    // For a 2000 ms buffer started at 0.5 s this gives (2000 - 500) / 2 - 50 = 700 ms; a negative
    // result is clamped to 0.
    return std::max(0.0, (duration - fromSeconds * 1000.0) / kHighestPitch - kMixAheadMs);
}

void OpenALAudioStaticSource::play(float volume, float pitch, int loop, float offsetSeconds) {
    m_looping = loop != 0;
    if (!ensureVoice()) return;
    alerrors::failed("Error: Playing source (OpenAL) \n");
    // Pitch and volume go through the clamping setters, so the stored values match what the voice
    // gets.
    setPitch(pitch);
    setVolume(volume);
    alSourcei(m_voice, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
    // Playing a playing voice restarts it from the beginning and drops an
    // offset set before: a stopped voice keeps it for its next start.
    if (offsetSeconds != 0.0f) alSourceStop(m_voice);
    alSourcef(m_voice, AL_SEC_OFFSET, offsetSeconds);
    const int error = alerrors::take();
    if (error != AL_NO_ERROR)
        alerrors::report(error, "Error: setting source offset with a value of: " + formatNumber(offsetSeconds) + " \n");
    alSourcePlay(m_voice);
    alerrors::failed("Error: Playing source (OpenAL) \n");
    // A looping play gets no mark, since it has no end to predict.
    if (!m_looping) m_device->getVoicePool().mark(*this, shortestRemainingMs(offsetSeconds));
}

void OpenALAudioStaticSource::play3D(const Vector3& position, const Vector3& velocity, const Vector3& direction,
                                     float volume, float pitch, int loop) {
    m_looping = loop != 0;
    if (!ensureVoice()) return;
    if (m_is3D) {
        setPosition(position);
        setVelocity(velocity);
        setDirection(direction);
    }
    setPitch(pitch);
    setVolume(volume);
    alSourcei(m_voice, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(m_voice);
    alerrors::failed("Error: Playing source p2 (OpenAL)\n");
    if (!m_looping) m_device->getVoicePool().mark(*this, shortestRemainingMs(0.0f));
}

void OpenALAudioStaticSource::stop() {
    if (!m_voice) return;
    OpenALAudioBaseSource::stop();
    // A stopped source gives its voice back at the next acquisition.
    m_device->getVoicePool().mark(*this, 0.0);
}

void OpenALAudioStaticSource::resume() {
    if (!m_voice) return;
    ALint state = AL_STOPPED;
    alGetSourcei(m_voice, AL_SOURCE_STATE, &state);
    // Only a paused voice restarts, so resume never plays a stopped sound from the beginning.
    if (state != AL_PAUSED) return;
    alSourcePlay(m_voice);
    alerrors::failed("Error: Playing source (OpenAL) \n");
}

double OpenALAudioStaticSource::reclaimDelayMs() const {
    if (!m_voice) return 0.0;
    ALint state = AL_STOPPED;
    alGetSourcei(m_voice, AL_SOURCE_STATE, &state);
    // A paused, stopped or looping source is asked again after 100 ms, because its offset does not
    // predict its end.
    if (state != AL_PLAYING || m_looping) return kIdleRecheckMs;
    ALfloat offset = 0.0f;
    alGetSourcef(m_voice, AL_SEC_OFFSET, &offset);
    // For a 3000 ms buffer at offset 1 s this gives (3000 - 1000) / 2 - 50 = 950 ms.
    return shortestRemainingMs(offset);
}

void OpenALAudioStaticSource::dropBuffer() {
    OpenALAudioBaseSource::dropBuffer();
    // Also forgets the AL buffer name, so a later acquireVoice binds buffer 0 instead of the
    // released one.
    m_alBuffer = 0;
}
