/*
 * Loads one Ogg file into a streaming loader and a 2-D source, then forwards playback calls to
 * that source. Each playback call first checks that a file is loaded and a source exists, and logs
 * the message its caller passes when not.
 */
#include "audio/StreamedSample.h"

#include "audio/AudioOGGLoader.h"
#include "audio/AudioSourceDesc.h"
#include "audio/IAudioServices.h"
#include "audio/IAudioSource.h"
#include "audio/ISoundDevice.h"
#include "base/util/Log.h"
#include "base/util/StringUtil.h"

StreamedSample::StreamedSample(const std::string& name, IAudioServices& services)
    : Entity(name, true), m_services(services) {}

StreamedSample::~StreamedSample() {
    m_source.reset();
    m_loader.reset();
}

bool StreamedSample::load(const std::string& file) {
    if (m_loaded) {
        logger() << "Error: Stream sample already loaded, please unload before loading another file.\n";
        return false;
    }
    // The test ignores case, so a name such as Music.OGG passes.
    if (stringutil::toLower(file).find(".ogg") == std::string::npos) return false;
    ISoundDevice* device = m_services.getSoundDevice();
    if (!device) return false;
    auto loader = std::make_unique<AudioOGGLoader>(file, *device);
    // A loader without a buffer could not be opened; it is dropped here and nothing is kept.
    if (!loader->getBuffer()) return false;
    AudioSourceDesc desc;
    desc.buffer = loader->getBuffer();
    desc.is3D = false;
    // The loader is kept before the source is created, so a failed source leaves m_loader set
    // while m_loaded stays false, and a later load may try again.
    m_loader = std::move(loader);
    m_source = device->createSource(desc);
    m_loaded = m_source != nullptr;
    return m_loaded;
}

bool StreamedSample::canPlay(const char* notLoaded, const char* noSource) const {
    if (!m_loaded) {
        logger() << notLoaded;
        return false;
    }
    if (!m_source) {
        logger() << noSource;
        return false;
    }
    return true;
}

void StreamedSample::play(int loops) {
    // The source's own volume and pitch are passed back, so only the loop count changes.
    if (canPlay("Error: Can't play stream sample, no file loaded.\n", "Error: streamed sampled play\n"))
        m_source->play(m_source->getVolume(), m_source->getPitch(), loops, 0.0f);
}

void StreamedSample::pause() {
    if (canPlay("Error: Can't pause, no background music file loaded.\n", "Error: streamed sampled pause\n"))
        m_source->pause();
}

void StreamedSample::resume() {
    if (canPlay("Error: Can't play, no background music file loaded.\n", "Error: streamed sampled resume\n"))
        m_source->resume();
}

void StreamedSample::stop() {
    if (!m_loaded) {
        logger() << "Error: Can't stop streamed sample, no file loaded.\n";
        return;
    }
    // Unlike the other calls, stop with no source logs nothing.
    if (m_source) m_source->stop();
}

void StreamedSample::setVolume(float volume) {
    if (m_source) m_source->setVolume(volume);
}

float StreamedSample::getVolume() const { return m_source ? m_source->getVolume() : 0.0f; }
