/*
 * Plays data from an IStreamedData reader by cycling two AL buffers of one chunk each through the
 * source's voice. fillAndStart primes both buffers from the reader's position and starts the
 * voice. The device's updateStreams calls service, which unqueues processed buffers and refills
 * them through fill until the data ends. m_recorded holds the state the caller asked for, apart
 * from AL's own state, so service can tell a voice that ran dry from one that was stopped or
 * paused. A failed construction or a dropped buffer sets m_failed, after which play, pause, stop,
 * resume and service do nothing.
 */
#include "audio/OpenALAudioStreamedSource.h"

#include "audio/IStreamedData.h"
#include "audio/OpenALAudioStreamedBuffer.h"
#include "audio/OpenALErrors.h"
#include "audio/OpenALSoundDevice.h"
#include "audio/ReverbSlot.h"
#include "audio/VoicePool.h"
#include "base/util/Log.h"

OpenALAudioStreamedSource::OpenALAudioStreamedSource(OpenALSoundDevice& device, IAudioBuffer* buffer, bool is3D)
    : OpenALAudioBaseSource(device, buffer, is3D) {
    // Null when the buffer is null or not a streamed buffer, which leads into the failure branch
    // below.
    auto* streamed = dynamic_cast<OpenALAudioStreamedBuffer*>(buffer);
    m_reader = streamed ? streamed->getStreamReader() : nullptr;
    m_chunkSize = m_reader ? m_reader->getChunkSize() : 0;
    if (!m_reader || m_chunkSize <= 0) {
        // Without data (or with chunks of nothing, which would never end a
        // fill) the source stays silent.
        m_failed = true;
        m_reader = nullptr;
        m_chunkSize = 0;
        logger() << "Error: no streamreader available ";
        return;
    }
    // Clears any earlier pending error so the check below reports only alGenBuffers.
    alerrors::clear();
    alGenBuffers(2, m_buffers);
    if (alerrors::failed("Error: Creating buffer (OpenALStreamedSample::play)\n")) {
        // Zeroed names make the destructor skip alDeleteBuffers.
        m_buffers[0] = m_buffers[1] = 0;
        m_failed = true;
    }
    // streamed is not null here, because a reader could only come from it.
    m_alFormat = streamed->getFormat();
    m_frequency = streamed->getFrequency();
    m_bytesPerFrame = streamed->getBytesPerFrame();
    // The staging area holds exactly one chunk; fill reads into it before handing the bytes to AL.
    m_staging.assign(static_cast<size_t>(m_chunkSize), 0);
}

OpenALAudioStreamedSource::~OpenALAudioStreamedSource() {
    if (!m_device) return;
    if (m_voice) {
        // Stopping first marks every queued buffer as processed, so dropQueue can unqueue them
        // all.
        alSourceStop(m_voice);
        dropQueue();
    }
    // Leaving the streamed list first means updateStreams no longer services this source while it
    // is torn down.
    m_device->removeStreamedSource(this);
    releaseVoice();
    // Deleted only after the queue was emptied and the voice let go; any AL error here is
    // discarded.
    if (m_buffers[0] || m_buffers[1]) {
        alDeleteBuffers(2, m_buffers);
        alerrors::clear();
    }
    m_device->getVoicePool().forget(*this);
    m_device->releaseSource(this);
}

// A source without a voice reports AL_INITIAL, so callers treat it as neither playing nor paused.
ALint OpenALAudioStreamedSource::alState() const {
    ALint state = AL_INITIAL;
    if (m_voice) alGetSourcei(m_voice, AL_SOURCE_STATE, &state);
    return state;
}

// A new voice gets the stored 3D placement or the listener-relative setup, the range and, with
// EFX, the filter, so it sounds like the source it now serves.
bool OpenALAudioStreamedSource::acquireVoice() {
    if (m_voice) return true;
    if (!generateVoice("Error: Creating Source-Id (OpenALAudioStreamedSource::load)\n")) return false;
    if (m_is3D) {
        alSource3f(m_voice, AL_POSITION, m_position.x, m_position.y, m_position.z);
        alSource3f(m_voice, AL_VELOCITY, m_velocity.x, m_velocity.y, m_velocity.z);
        alSource3f(m_voice, AL_DIRECTION, m_direction.x, m_direction.y, m_direction.z);
    } else {
        // Music is heard at the listener wherever the camera goes.
        alSourcei(m_voice, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(m_voice, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // Drops any error left by the setup calls so later checks do not blame them.
    alerrors::clear();
    applyRange();
    ReverbSlot* mixer = m_device ? m_device->getMixerSlot() : nullptr;
    if (m_filterEnabled && mixer) mixer->setFilter(m_voice, m_filter);
    return true;
}

void OpenALAudioStreamedSource::dropQueue() {
    ALint queued = 0;
    alGetSourcei(m_voice, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) {
        ALuint names[2];
        // At most two names are unqueued, the number of AL buffers this source owns and the size
        // of names.
        alSourceUnqueueBuffers(m_voice, queued > 2 ? 2 : queued, names);
        alerrors::failed("Error: Unqueueing buffers (OpenAL)\n");
    }
}

// Example with a 4096-byte chunk and 4 bytes per frame: a read near the end returns 1000; with a
// loop left the reader rewinds and 3096 more bytes fill the chunk, so 4096 bytes are queued.
// Without loops, 1000 bytes are queued and m_endOfData becomes true.
bool OpenALAudioStreamedSource::fill(ALuint buffer) {
    int count = m_reader->read(m_chunkSize, m_staging.data());
    // A negative result from the reader counts as no bytes.
    if (count < 0) count = 0;
    // At the end of the data a looping stream goes on from the beginning
    // within the same chunk, so loops are seamless.
    while (count < m_chunkSize && (m_loopForever || m_loopsLeft > 0)) {
        // A loop count of 1 allows one wrap, so the data plays twice.
        if (!m_loopForever) --m_loopsLeft;
        m_reader->rewind();
        const int more = m_reader->read(m_chunkSize - count, m_staging.data() + count);
        if (more <= 0) break;  // no data at all: nothing to loop
        count += more;
    }
    // Data ends only when the chunk came back short and no loop is left; a full chunk is never
    // treated as the end.
    m_endOfData = !(count == m_chunkSize || m_loopForever || m_loopsLeft > 0);
    // Trims a partial frame, for example 1003 bytes at 4 bytes per frame become 1000, so AL
    // receives whole frames.
    if (m_bytesPerFrame > 0) count -= count % m_bytesPerFrame;
    // False when nothing is left to queue; the buffer stays unqueued.
    if (count <= 0) return false;
    alBufferData(buffer, m_alFormat, m_staging.data(), count, m_frequency);
    if (alerrors::failed("Error: Creating buffer (OpenALStreamedSample::play)\n")) return false;
    alSourceQueueBuffers(m_voice, 1, &buffer);
    return !alerrors::failed("Error: Creating buffer (OpenALStreamedSample::play)\n");
}

// Stopping and emptying the queue first frees both owned buffers for refilling.
void OpenALAudioStreamedSource::fillAndStart() {
    alSourceStop(m_voice);
    dropQueue();
    alerrors::clear();
    m_endOfData = false;
    if (!fill(m_buffers[0])) return;
    // The second buffer is skipped when the first already reached the end of the data.
    if (!m_endOfData) fill(m_buffers[1]);
    alSourcePlay(m_voice);
    if (alerrors::failed("Error: Playing buffers (OpenALStreamedSample::play)\n")) return;
    // The source is recorded as playing only once AL accepted the play.
    m_recorded = State::Playing;
}

void OpenALAudioStreamedSource::play(float volume, float pitch, int loop, float) {
    if (m_failed) return;
    // A stream takes its voice once and keeps it; releaseVoiceIfDone never gives it back.
    if (!m_voice && !(m_device && m_device->getVoicePool().acquire(*this))) {
        logger() << "Warning: No free sound voice, the sound is not played (OpenAL)\n";
        return;
    }
    m_loopsLeft = loop;
    // A negative count is neither forever nor above zero, so such data plays once.
    m_loopForever = loop == 0;
    setPitch(pitch);
    setVolume(volume);
    const ALint state = alState();
    // Already playing: only the pitch and volume above take effect, and the loop count is
    // replaced.
    if (state == AL_PLAYING) return;
    // A pause recorded here, or seen in AL, goes on from where it stopped instead of restarting.
    if (m_recorded == State::Paused || state == AL_PAUSED) {
        resume();
        return;
    }
    // Stopped or ended: from the beginning, without the stale queue.
    m_reader->rewind();
    fillAndStart();
}

// The position, velocity and direction arguments are not applied; only volume, pitch and loop pass
// on to play.
void OpenALAudioStreamedSource::play3D(const Vector3&, const Vector3&, const Vector3&, float volume, float pitch,
                                       int loop) {
    play(volume, pitch, loop, 0.0f);
}

void OpenALAudioStreamedSource::pause() {
    if (!m_voice || m_failed) return;
    OpenALAudioBaseSource::pause();
    // Recorded so that play resumes instead of rewinding.
    m_recorded = State::Paused;
}

void OpenALAudioStreamedSource::stop() {
    if (!m_voice || m_failed) return;
    OpenALAudioBaseSource::stop();
    // Recorded so that service does not restart the voice and the next play starts from the
    // beginning.
    m_recorded = State::Stopped;
}

void OpenALAudioStreamedSource::resume() {
    if (!m_voice || m_failed) return;
    // Recorded before the AL checks, so a voice that is started later by fillAndStart, or by
    // service after a failure, counts as meant to play.
    m_recorded = State::Playing;
    const ALint state = alState();
    if (state == AL_PLAYING) return;
    if (state == AL_PAUSED) {
        alSourcePlay(m_voice);
        alerrors::failed("Error: Playing buffers (OpenALStreamedSample::play)\n");
        return;
    }
    // Neither playing nor paused: on from where the reader is.
    fillAndStart();
}

// While AL plays, each processed buffer is unqueued and refilled. Once data has ended, processed
// buffers are left unqueued, so the queue drains and AL stops by itself.
void OpenALAudioStreamedSource::service() {
    if (!m_voice || m_failed) return;
    const ALint state = alState();
    if (state == AL_PLAYING) {
        ALint processed = 0;
        alGetSourcei(m_voice, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(m_voice, 1, &buffer);
            if (alerrors::failed("Error: Unqueueing buffers (OpenAL)\n")) return;
            if (!m_endOfData) fill(buffer);
        }
        return;
    }
    // A voice that is not playing stays as it is when the caller did not ask for play, or when AL
    // has it paused.
    if (m_recorded != State::Playing || state == AL_PAUSED) return;
    if (m_endOfData) {
        // Everything queued has been played: the stream has ended.
        m_recorded = State::Stopped;
        return;
    }
    // The data ran dry while playing (the service came late): go on.
    fillAndStart();
}

// The queue is emptied while the reader is still set; m_failed then keeps every later play or
// service away from the missing reader.
void OpenALAudioStreamedSource::dropBuffer() {
    if (m_voice && m_device) {
        alSourceStop(m_voice);
        dropQueue();
    }
    m_reader = nullptr;
    m_failed = true;
    OpenALAudioBaseSource::dropBuffer();
}
