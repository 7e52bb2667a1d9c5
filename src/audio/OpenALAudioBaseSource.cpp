/*
 * Implements the OpenAL source behaviour shared by static and streamed sources. Each setter first
 * stores its value and touches AL only while a voice (the AL source in m_voice) is held, so
 * properties outlive any one voice. Subclass acquireVoice reapplies them, with reverb and filter
 * added through applyEffectsToVoice. Voices go back through releaseVoiceIfDone and releaseVoice,
 * dropBuffer ends the source when its buffer goes, and detachFromDevice covers a device that dies
 * first.
 */
#include "audio/OpenALAudioBaseSource.h"

#include "audio/OpenALErrors.h"
#include "audio/OpenALSoundDevice.h"
#include "audio/ReverbSlot.h"
#include "base/util/Log.h"

#include <algorithm>

namespace {
// setPitch clamps into [0.5, 2]: for example, 3 becomes 2 and 0.1 becomes 0.5.
constexpr float kMinPitch = 0.5f;
constexpr float kMaxPitch = 2.0f;
// The gain the inverse-distance-clamped model reaches at `range`.
constexpr float kGainAtRange = 0.05f;
}  // namespace

OpenALAudioBaseSource::OpenALAudioBaseSource(OpenALSoundDevice& device, IAudioBuffer* buffer, bool is3D)
    : m_device(&device), m_buffer(buffer), m_is3D(is3D) {}

OpenALAudioBaseSource::~OpenALAudioBaseSource() = default;

float OpenALAudioBaseSource::rolloffFactor(float innerRange, float range) {
    // The negated test also sends NaN to 0, so an empty, inverted or NaN range gets no roll-off
    // instead of a division by zero or a negative factor.
    if (!(innerRange < range)) return 0.0f;
    // Solves ref / (ref + rolloff * (range - ref)) = 0.05 for rolloff. With the defaults 1 and 10
    // this gives (20 - 1) / 9 ≈ 2.11, and the gain at 10 is 1 / (1 + 19) = 0.05.
    return (innerRange / kGainAtRange - innerRange) / (range - innerRange);
}

bool OpenALAudioBaseSource::isPlaying() const {
    if (!m_voice) return false;
    // If the query writes nothing, the source reads as stopped.
    ALint state = AL_STOPPED;
    alGetSourcei(m_voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenALAudioBaseSource::pause() {
    if (!m_voice) return;
    alSourcePause(m_voice);
    alerrors::failed("Error: pausing on source (OpenAL)\n");
}

void OpenALAudioBaseSource::stop() {
    if (!m_voice) return;
    alSourceStop(m_voice);
    alerrors::failed("Error: Setting AL_STOP on source (OpenAL)\n");
}

void OpenALAudioBaseSource::setVolume(float volume) {
    // Negative volumes are stored as 0; values above 1 pass unchanged.
    m_volume = volume < 0.0f ? 0.0f : volume;
    if (!m_voice) return;
    alSourcef(m_voice, AL_GAIN, m_volume);
    alerrors::failed("Error: Setting AL_GAIN on source (OpenAL)\n");
}

void OpenALAudioBaseSource::setPitch(float pitch) {
    m_pitch = std::min(kMaxPitch, std::max(kMinPitch, pitch));
    if (!m_voice) return;
    alSourcef(m_voice, AL_PITCH, m_pitch);
    // The error is taken rather than only checked, so the message can carry the requested,
    // unclamped pitch.
    const int error = alerrors::take();
    if (error != AL_NO_ERROR)
        alerrors::report(error, "Error: Setting pitch properties (OpenAL), value: " + formatNumber(pitch) + "\n");
}

void OpenALAudioBaseSource::setVector(Vector3& stored, const Vector3& value, ALenum parameter, const char* message) {
    // A 2-D source does not even store the vector, so its getters keep returning their initial
    // values.
    if (!m_is3D) return;
    stored = value;
    if (!m_voice) return;
    alSource3f(m_voice, parameter, value.x, value.y, value.z);
    alerrors::failed(message);
}

void OpenALAudioBaseSource::setPosition(const Vector3& position) {
    setVector(m_position, position, AL_POSITION, "Error: Setting AL_POSITION on source (OpenAL)\n");
}

void OpenALAudioBaseSource::setVelocity(const Vector3& velocity) {
    setVector(m_velocity, velocity, AL_VELOCITY, "Error: Setting AL_VELOCITY on source (OpenAL)\n");
}

void OpenALAudioBaseSource::setDirection(const Vector3& direction) {
    setVector(m_direction, direction, AL_DIRECTION, "Error: Setting AL_DIRECTION on source (OpenAL)\n");
}

bool OpenALAudioBaseSource::generateVoice(const char* message) {
    // Clears earlier errors first so the check after alGenSources blames only that call. On
    // failure m_voice is reset so hasVoice stays false.
    alerrors::clear();
    alGenSources(1, &m_voice);
    if (!alerrors::failed(message)) return true;
    m_voice = 0;
    return false;
}

void OpenALAudioBaseSource::setRange(float range) {
    m_range = range;
    applyRange();
}

void OpenALAudioBaseSource::setInnerRange(float innerRange) {
    m_innerRange = innerRange;
    applyRange();
}

void OpenALAudioBaseSource::applyRange() {
    // Without a voice nothing is sent; acquireVoice calls this again once a voice exists, so the
    // stored ranges still take effect.
    if (!m_is3D || !m_voice) return;
    alSourcef(m_voice, AL_REFERENCE_DISTANCE, m_innerRange);
    alSourcef(m_voice, AL_MAX_DISTANCE, m_range);
    alSourcef(m_voice, AL_ROLLOFF_FACTOR, rolloffFactor(m_innerRange, m_range));
    alerrors::failed("Error: Setting range values on source (OpenAL)\n");
}

void OpenALAudioBaseSource::enableFX(int preset) {
    // Heard from the next voice acquisition on.
    m_reverb = ReverbParameters::preset(preset);
    m_reverbEnabled = true;
}

void OpenALAudioBaseSource::disableFX() {
    // Only a held voice needs detaching. The flag is cleared either way, so a later voice gets no
    // reverb.
    if (ReverbSlot* mixer = m_device ? m_device->getMixerSlot() : nullptr) {
        if (m_voice) mixer->detach(m_voice);
    }
    m_reverbEnabled = false;
}

void OpenALAudioBaseSource::enableFilter(const FilterParameters& filter) {
    ReverbSlot* mixer = m_device ? m_device->getMixerSlot() : nullptr;
    // Without a mixer the filter is refused and not stored, unlike enableFX, which always stores
    // its preset.
    if (!mixer) {
        logger() << "Error: Can't adding Filter\n";
        return;
    }
    // Kept for a voice acquired later, too.
    m_filter = filter;
    m_filterEnabled = true;
    if (m_voice) mixer->setFilter(m_voice, filter);
}

void OpenALAudioBaseSource::disableFilter() {
    ReverbSlot* mixer = m_device ? m_device->getMixerSlot() : nullptr;
    if (!mixer) {
        logger() << "Error: Can't removing Filter\n";
        return;
    }
    m_filterEnabled = false;
    if (m_voice) mixer->clearFilter(m_voice);
}

void OpenALAudioBaseSource::applyEffectsToVoice() {
    if (!m_voice || !m_device) return;
    ReverbSlot* mixer = m_device->getMixerSlot();
    // Reverb without a mixer is logged, while a filter without one is skipped silently.
    if (m_reverbEnabled) {
        if (mixer) mixer->attach(m_voice, m_reverb);
        else logger() << "Error no mixer available (OpenAL)\n";
    }
    if (m_filterEnabled && mixer) mixer->setFilter(m_voice, m_filter);
}

bool OpenALAudioBaseSource::releaseVoice() {
    if (!m_voice) return true;
    // The voice is stopped and its buffer detached before deletion. On an AL error m_voice stays
    // set and false is returned, so a later call tries again.
    alSourceStop(m_voice);
    alerrors::clear();
    alSourcei(m_voice, AL_BUFFER, 0);
    if (alerrors::failed("Error: Detaching buffer from device (OpenAL)\n")) return false;
    // Reverb is detached only if it was enabled; forgetVoice is called for every released voice.
    if (ReverbSlot* mixer = m_device ? m_device->getMixerSlot() : nullptr) {
        if (m_reverbEnabled) mixer->detach(m_voice);
        mixer->forgetVoice(m_voice);
    }
    alDeleteSources(1, &m_voice);
    if (alerrors::failed("Error: Deleting source (OpenAL)\n")) return false;
    m_voice = 0;
    return true;
}

bool OpenALAudioBaseSource::releaseVoiceIfDone() {
    if (!m_voice) return true;
    ALint state = AL_STOPPED;
    alGetSourcei(m_voice, AL_SOURCE_STATE, &state);
    // A paused source keeps its voice so that it can be resumed.
    if (state == AL_PLAYING || state == AL_PAUSED) return false;
    return releaseVoice();
}

void OpenALAudioBaseSource::dropBuffer() {
    releaseVoice();
    if (m_device) m_device->getVoicePool().forget(*this);
    // getBuffer now returns null, and duration-based timing in subclasses sees a duration of 0.
    m_buffer = nullptr;
}

void OpenALAudioBaseSource::detachFromDevice() {
    // The device is being torn down, so the voice is deleted directly, without stopping it or
    // telling the mixer or pool, and any AL error is discarded. The null m_device then makes later
    // device calls, such as those in a subclass destructor, get skipped.
    if (m_voice) {
        alDeleteSources(1, &m_voice);
        alerrors::clear();
        m_voice = 0;
    }
    m_poolState = PoolState::None;
    m_device = nullptr;
}
