/*
 * Opens an OpenAL output, either a real device or a loopback that mixes into memory. It then sets
 * up a context sized for the voice pool, probes how many voices the library gives, and creates EFX
 * reverb slots when the extension loads. It creates buffers and sources and keeps unowned lists of
 * them, with count-and-peak counters for sources, buffers and buffer bytes. Each source removes
 * itself from these lists through releaseSource when it is destroyed. updateStreams must be called
 * regularly so streamed sources refill. The destructor detaches every registered source and buffer
 * before tearing down the context and the device.
 */
#include "audio/OpenALSoundDevice.h"

#include "audio/AudioBufferDesc.h"
#include "audio/AudioSourceDesc.h"
#include "audio/OpenALAudioStaticBuffer.h"
#include "audio/OpenALAudioStaticSource.h"
#include "audio/OpenALAudioStreamedBuffer.h"
#include "audio/OpenALAudioStreamedSource.h"
#include "audio/OpenALErrors.h"
#include "audio/ReverbSlot.h"
#include "audio/SoundDeviceKind.h"
#include "base/util/Log.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>

namespace {
// Erases every entry equal to item; a pointer that is not in the list leaves it unchanged.
template <typename T>
void removeFrom(std::vector<T*>& list, const void* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

// The constructor is private, so devices only come from here or createLoopback. A device whose
// open failed is destroyed on return, closing whatever it had opened.
std::unique_ptr<OpenALSoundDevice> OpenALSoundDevice::create(int kind) {
    std::unique_ptr<OpenALSoundDevice> device(new OpenALSoundDevice(kind));
    if (!device->open(0)) return nullptr;
    return device;
}

std::unique_ptr<OpenALSoundDevice> OpenALSoundDevice::createLoopback(int frequency) {
    std::unique_ptr<OpenALSoundDevice> device(new OpenALSoundDevice(sounddevicekind::DefaultDevice));
    // A frequency of zero or less is refused, because open reads zero as a request for a normal
    // output.
    if (frequency <= 0 || !device->open(frequency)) return nullptr;
    return device;
}

bool OpenALSoundDevice::renderLoopback(float* out, int frames) {
    if (!m_loopback || !m_alcDevice || frames <= 0) return false;
    // The extension function is looked up on each call; false when the library does not provide
    // it.
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(m_alcDevice, "alcRenderSamplesSOFT"));
    if (!render) return false;
    render(m_alcDevice, out, frames);
    return true;
}

OpenALSoundDevice::OpenALSoundDevice(int kind) : m_kind(kind) {}

bool OpenALSoundDevice::open(int loopbackFrequency) {
    // 1. OpenAL Soft names no "Generic Software" or "Generic Hardware"
    // device: every kind opens the default output.
    std::vector<ALCint> attributes = {ALC_STEREO_SOURCES, 0, ALC_MONO_SOURCES, kMonoSources};
    if (loopbackFrequency > 0) {
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_alcDevice = openLoopback ? openLoopback(nullptr) : nullptr;
        m_loopback = m_alcDevice != nullptr;
        // A loopback context needs its output format in the attributes: stereo float samples at
        // the requested rate.
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_FREQUENCY, loopbackFrequency});
    } else {
        m_alcDevice = alcOpenDevice(nullptr);
    }
    // The terminating zero goes after any loopback attributes, so the list stays a valid key/value
    // list.
    attributes.push_back(0);
    if (!m_alcDevice) {
        m_hasError = true;
        return false;
    }

    // 2. Version and a context with mono voices for the whole pool.
    alcGetIntegerv(m_alcDevice, ALC_MAJOR_VERSION, 1, &m_versionMajor);
    alcGetIntegerv(m_alcDevice, ALC_MINOR_VERSION, 1, &m_versionMinor);
    m_alcContext = alcCreateContext(m_alcDevice, attributes.data());
    if (!m_alcContext || !alcMakeContextCurrent(m_alcContext)) {
        // The error text comes from this device's pending ALC error.
        const ALCchar* text = alcGetString(m_alcDevice, alcGetError(m_alcDevice));
        logger() << "ALC: error.... " << (text ? text : "") << "\n";
        logger() << "Error: OpenAL is not available \n";
        m_hasError = true;
        return false;
    }

    // 3.
    const ALCchar* name = alcGetString(m_alcDevice, ALC_DEVICE_SPECIFIER);
    logger() << "Sound\n"
             << "  Driver: OpenAL\n"
             << "  Device:  " << (name ? name : "") << "\n"
             << "  Version: " << m_versionMajor << "." << m_versionMinor << "\n";

    // 4. Voices available: generated one at a time, then deleted again.
    std::vector<ALuint> voices;
    voices.reserve(kMonoSources);
    alerrors::clear();
    // Generates voices one at a time until AL refuses or the pool size is reached, for example
    // stopping at 8 when the ninth generation fails. They are deleted again, so only the count is
    // kept.
    while (static_cast<int>(voices.size()) < kMonoSources) {
        ALuint voice = 0;
        alGenSources(1, &voice);
        if (alGetError() != AL_NO_ERROR) break;
        voices.push_back(voice);
    }
    m_availableVoices = static_cast<int>(voices.size());
    if (!voices.empty()) alDeleteSources(static_cast<ALsizei>(voices.size()), voices.data());
    alerrors::clear();
    logger() << "  Max. sources: " << m_availableVoices << "\n";

    // 5.
    if (alerrors::alcFailed()) {
        logger() << "Error: OpenAL is not available \n";
        m_hasError = true;
        return false;
    }

    // 6.
    logContextAttributes();

    // 7.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // An ALC error here marks the device as faulty, but opening goes on.
    if (alerrors::alcFailed()) m_hasError = true;
    setDopplerFactor(1.0f);

    // 8.
    if (m_efx.load(m_alcDevice)) {
        logger() << "  EFX extensions initialized \n";
        createReverbSlots();
    } else {
        logger() << "  EFX: not availabel \n";
    }

    // 9.
    m_voicePool.setRealTime(!m_loopback);
    m_initialised = true;
    return true;
}

// The attribute list holds key/value pairs ending at a zero key; the i + 1 bound keeps a value
// read inside the list. Only the five known keys are logged.
void OpenALSoundDevice::logContextAttributes() {
    ALCint size = 0;
    alcGetIntegerv(m_alcDevice, ALC_ATTRIBUTES_SIZE, 1, &size);
    if (size <= 0) return;
    std::vector<ALCint> list(static_cast<size_t>(size), 0);
    alcGetIntegerv(m_alcDevice, ALC_ALL_ATTRIBUTES, size, list.data());
    // Stops at a zero key or when no full pair remains.
    for (size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2) {
        const char* label = nullptr;
        switch (list[i]) {
            case ALC_FREQUENCY: label = "  ALC_FREQUENCY = "; break;
            case ALC_REFRESH: label = "  ALC_REFRESH = "; break;
            case ALC_SYNC: label = "  ALC_SYNC = "; break;
            case ALC_MONO_SOURCES: label = "  ALC_MONO_SOURCES = "; break;
            case ALC_STEREO_SOURCES: label = "  ALC_STEREO_SOURCES = "; break;
            default: break;
        }
        if (label) logger() << label << list[i + 1] << "\n";
    }
}

// Creates up to kMaxReverbSlots slots and stops at the first failure. If the first one fails, it
// returns with no slots, no log line and no mixer slot.
void OpenALSoundDevice::createReverbSlots() {
    alerrors::clear();
    for (int i = 0; i < kMaxReverbSlots; ++i) {
        ALuint slot = 0;
        m_efx.genAuxiliaryEffectSlots(1, &slot);
        if (alGetError() != AL_NO_ERROR) {
            if (i == 0) return;
            break;
        }
        m_reverbSlots.push_back(std::make_unique<ReverbSlot>(m_efx, slot));
    }
    logger() << "  Generated " << static_cast<int>(m_reverbSlots.size()) << " Aux Effect Slot(s)\n";
    // The mixer is the slot named 1 (OpenAL Soft numbers its slots from 1);
    // should a library number them otherwise, the first slot serves, so
    // reverb and filters still work.
    for (const auto& slot : m_reverbSlots)
        if (slot->getName() == 1) m_mixerSlot = slot.get();
    if (!m_mixerSlot && !m_reverbSlots.empty()) m_mixerSlot = m_reverbSlots.front().get();
}

OpenALSoundDevice::~OpenALSoundDevice() {
    // Whatever still exists is told the device is gone (their AL names go
    // with the context).
    for (OpenALAudioBaseSource* source : m_allSources) source->detachFromDevice();
    for (OpenALAudioBaseBuffer* buffer : m_allBuffers) buffer->detachFromDevice();
    m_allSources.clear();
    m_allBuffers.clear();
    m_streamedSources.clear();
    // Slots are released while the context is still current, before it is unset and destroyed.
    m_mixerSlot = nullptr;
    m_reverbSlots.clear();
    if (m_alcContext) {
        // The context is made non-current before it is destroyed, and the device closes last.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_alcContext);
    }
    if (m_alcDevice) alcCloseDevice(m_alcDevice);
}

// ---- buffers and sources ----------------------------------------------------------------

std::unique_ptr<IAudioBuffer> OpenALSoundDevice::createBuffer(const AudioBufferDesc& desc) {
    // A description with a reader gives a streamed buffer. Only static buffers add their size to
    // the byte counter here; a streamed source adds its two chunks in createSource.
    std::unique_ptr<OpenALAudioBaseBuffer> buffer;
    if (desc.streamReader) {
        buffer = std::make_unique<OpenALAudioStreamedBuffer>(*this, desc);
        m_streamedBuffers.add(1);
    } else {
        buffer = std::make_unique<OpenALAudioStaticBuffer>(*this, desc);
        m_staticBuffers.add(1);
        m_bufferBytes.add(buffer->getSize());
    }
    m_allBuffers.push_back(buffer.get());
    return buffer;
}

// Unknown buffers are ignored, so releasing twice does not move the counters twice.
void OpenALSoundDevice::releaseBuffer(IAudioBuffer* buffer) {
    auto it = std::find(m_allBuffers.begin(), m_allBuffers.end(), buffer);
    if (it == m_allBuffers.end()) return;
    OpenALAudioBaseBuffer* alBuffer = *it;
    m_allBuffers.erase(it);
    if (alBuffer->isStreamed()) {
        m_streamedBuffers.add(-1);
    } else {
        m_staticBuffers.add(-1);
        m_bufferBytes.add(-alBuffer->getSize());
    }
    // A buffer must not vanish under a voice that plays it.
    for (OpenALAudioBaseSource* source : m_allSources)
        if (source->getBuffer() == buffer) source->dropBuffer();
}

// A null or non-streamed buffer gives a static source. A streamed source counts two chunks of
// memory, for example 8192 bytes for 4096-byte chunks.
std::unique_ptr<IAudioSource> OpenALSoundDevice::createSource(const AudioSourceDesc& desc) {
    auto* buffer = dynamic_cast<OpenALAudioBaseBuffer*>(desc.buffer);
    std::unique_ptr<OpenALAudioBaseSource> source;
    if (buffer && buffer->isStreamed()) {
        auto streamed = std::make_unique<OpenALAudioStreamedSource>(*this, desc.buffer, desc.is3D);
        m_bufferBytes.add(2 * static_cast<int64_t>(streamed->getChunkSize()));
        m_streamedSources.push_back(streamed.get());
        source = std::move(streamed);
    } else {
        source = std::make_unique<OpenALAudioStaticSource>(*this, desc.buffer, desc.is3D);
    }
    m_sources.add(1);
    m_allSources.push_back(source.get());
    return source;
}

// Called from a source's destructor. The streamed source's destructor still has its own dynamic
// type here, so the cast finds it and its two chunks are subtracted. Sources not in the list
// return before any counter moves.
void OpenALSoundDevice::releaseSource(IAudioSource* source) {
    auto it = std::find(m_allSources.begin(), m_allSources.end(), source);
    if (it == m_allSources.end()) return;
    m_allSources.erase(it);
    m_sources.add(-1);
    if (auto* streamed = dynamic_cast<OpenALAudioStreamedSource*>(source))
        m_bufferBytes.add(-2 * static_cast<int64_t>(streamed->getChunkSize()));
    removeFrom(m_streamedSources, source);
}

// Removes the source only from the service list, keeping it in the other registries and counters.
void OpenALSoundDevice::removeStreamedSource(OpenALAudioStreamedSource* source) {
    removeFrom(m_streamedSources, source);
}

// ---- listener and global state ----------------------------------------------------------

void OpenALSoundDevice::setListenerPosition(float x, float y, float z) { alListener3f(AL_POSITION, x, y, z); }
void OpenALSoundDevice::setListenerVelocity(float x, float y, float z) { alListener3f(AL_VELOCITY, x, y, z); }
// The six floats are the "at" vector followed by the "up" vector.
void OpenALSoundDevice::setListenerOrientation(const float atUp[6]) { alListenerfv(AL_ORIENTATION, atUp); }

std::string OpenALSoundDevice::getVendor() const {
    // A null string from AL gives an empty string.
    const ALchar* text = alGetString(AL_VENDOR);
    return text ? text : "";
}

std::string OpenALSoundDevice::getRenderer() const {
    const ALchar* text = alGetString(AL_RENDERER);
    return text ? text : "";
}

// The values read from ALC at open; zero if open never got that far.
void OpenALSoundDevice::getVersion(int& major, int& minor) const {
    major = m_versionMajor;
    minor = m_versionMinor;
}

// The message is empty, so only the AL error text is logged. m_hasError is only ever set, never
// cleared, by this file.
void OpenALSoundDevice::checkAlError() {
    if (alerrors::failed("")) m_hasError = true;
}

void OpenALSoundDevice::setDopplerFactor(float factor) {
    alDopplerFactor(factor);
    checkAlError();
}

// Read from the AL state each time, not cached.
float OpenALSoundDevice::getDopplerFactor() const { return alGetFloat(AL_DOPPLER_FACTOR); }

void OpenALSoundDevice::setDopplerVelocity(float velocity) {
    alDopplerVelocity(velocity);
    checkAlError();
}

float OpenALSoundDevice::getDopplerVelocity() const { return alGetFloat(AL_DOPPLER_VELOCITY); }

void OpenALSoundDevice::setSpeedOfSound(float speed) {
    alSpeedOfSound(speed);
    checkAlError();
}

float OpenALSoundDevice::getSpeedOfSound() const { return alGetFloat(AL_SPEED_OF_SOUND); }

void OpenALSoundDevice::setListenerGain(float gain) {
    alListenerf(AL_GAIN, gain);
    checkAlError();
}

float OpenALSoundDevice::getListenerGain() const {
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void OpenALSoundDevice::stopAllSources() {
    // Stops every registered source, static and streamed.
    for (OpenALAudioBaseSource* source : m_allSources) source->stop();
}

void OpenALSoundDevice::updateStreams() {
    // Services each streamed source once per call; the refills happen only as often as this is
    // called.
    for (OpenALAudioStreamedSource* source : m_streamedSources) source->service();
}
