#pragma once
#include "base/util/Entity.h"

#include <memory>
#include <string>

class AudioOGGLoader;
class IAudioServices;
class IAudioSource;

// Background music streamed from an Ogg Vorbis file a quarter second at a
// time while it plays. Loads once; destroying it destroys the source, then
// the loader (reader, buffer, decoder, file).
class StreamedSample : public Entity {
public:
    StreamedSample(const std::string& name, IAudioServices& services);
    ~StreamedSample() override;

    const char* getClassName() const override { return "StreamedSample"; }

    // Only names containing ".ogg" are streamed; false when already loaded
    // (logged) or the file cannot be streamed.
    bool load(const std::string& file);
    // The script functions' behaviour, messages included: loops 0 loops
    // forever, n plays the music n + 1 times.
    void play(int loops);
    void pause();
    void resume();
    void stop();
    void setVolume(float volume);
    float getVolume() const;

    bool isLoaded() const { return m_loaded; }
    IAudioSource* getSource() const { return m_source.get(); }

private:
    // False (with the message that fits) without a file or a source.
    bool canPlay(const char* notLoaded, const char* noSource) const;

    IAudioServices& m_services;
    bool m_loaded = false;
    // The loader outlives the source, which reads through it.
    std::unique_ptr<AudioOGGLoader> m_loader;
    std::unique_ptr<IAudioSource> m_source;
};
