/*
 * Wraps one playable sound. load takes a shared SampleChunk from the resource manager under its
 * 2-D or 3-D name, listens for the chunk's deletion and creates a source bound to the chunk's
 * buffer on the current sound device. Setters forward values to the source and remember them;
 * cloneSample loads a fresh copy from the same file and reapplies those values. The destructor
 * drops the source before releasing the chunk reference.
 */
#include "audio/Sample.h"

#include "audio/AudioSourceDesc.h"
#include "audio/IAudioBuffer.h"
#include "audio/IAudioServices.h"
#include "audio/IAudioSource.h"
#include "audio/ISoundDevice.h"
#include "audio/SampleChunk.h"
#include "base/util/Log.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"

Sample::Sample(const std::string& name, IAudioServices& services) : Entity(name, true), m_services(services) {}

Sample::~Sample() {
    // The source goes before the data it plays.
    m_source.reset();
    if (m_chunk) {
        m_chunk->removeDeleteListener(this);
        ResourceManager::instance().release(m_chunk);
    }
}

void Sample::actionPerformed(Entity* source, ActionEvent event, int, int) {
    // The chunk went away without us (the resource manager's tear-down):
    // its buffer's sources were stopped, and there is nothing to release.
    if (event == ActionEvent::EntityDeleted && source == m_chunk) m_chunk = nullptr;
}

bool Sample::load(const std::string& file, bool is3D) {
    if (m_loaded) {
        logger() << "Error: Sample file already loaded, unload before loading another file." << "\n";
        return false;
    }
    m_fileName = file;
    ISoundDevice* device = m_services.getSoundDevice();
    Resource* resource =
        device ? ResourceManager::instance().load(SampleChunk::resourceName(file, is3D),
                                                  is3D ? resourcetype::SpatialSample : resourcetype::Sample, &file, true)
               : nullptr;
    // A resource of another class under this name is released again, so the reference taken by
    // load is not kept.
    auto* chunk = dynamic_cast<SampleChunk*>(resource);
    if (!chunk) {
        if (resource) ResourceManager::instance().release(resource);
        logger() << "Error: Can't load sample " << file << ". " << "\n";
        return false;
    }
    m_chunk = chunk;
    m_chunk->addDeleteListener(this);
    m_is3D = is3D;
    AudioSourceDesc desc;
    desc.buffer = chunk->getBuffer();
    desc.is3D = is3D;
    // If createSource gives no source, the sample still counts as loaded, while play and the
    // setters do nothing.
    m_source = device->createSource(desc);
    m_loaded = true;
    return true;
}

void Sample::play(int loops, float volume, float offsetSeconds) {
    if (!m_loaded || !m_source) return;
    // The third argument is the looping flag. loops 0 passes 1, while play(3, ...) passes 0 and
    // plays once. The pitch stays at the source's current value.
    m_source->play(volume, m_source->getPitch(), loops == 0 ? 1 : 0, offsetSeconds);
}

void Sample::stop() {
    if (m_source) m_source->stop();
}

void Sample::setPitch(float pitch) {
    if (m_source) m_source->setPitch(pitch);
}

float Sample::getPitch() const { return m_source ? m_source->getPitch() : 0.0f; }

void Sample::setVolume(float volume) {
    if (!m_source) return;
    // Stored only when a source exists, so cloneSample copies only values that were really
    // applied.
    m_volume = volume;
    m_source->setVolume(volume);
}

float Sample::getVolume() const { return m_source ? m_source->getVolume() : 0.0f; }

float Sample::getDuration() const {
    IAudioBuffer* buffer = m_source ? m_source->getBuffer() : nullptr;
    return buffer ? buffer->getDuration() : 0.0f;
}

void Sample::setVelocity(const Vector3& velocity) {
    if (!m_source) return;
    m_velocity = velocity;
    m_source->setVelocity(velocity);
}

void Sample::setPosition(const Vector3& position) {
    if (!m_source) return;
    m_position = position;
    m_source->setPosition(position);
}

void Sample::setDirection(const Vector3& direction) {
    if (!m_source) return;
    m_direction = direction;
    m_source->setDirection(direction);
}

std::unique_ptr<Sample> Sample::cloneSample() const {
    auto copy = std::make_unique<Sample>(getName(), m_services);
    if (!m_loaded || !copy->load(m_fileName, m_is3D)) {
        logger() << "Error: Can't clone sample " << getName() << ". " << "\n";
        return copy;
    }
    copy->setVolume(m_volume);
    copy->setDirection(m_direction);
    copy->setPosition(m_position);
    copy->setVelocity(m_velocity);
    return copy;
}
