#pragma once
#include "base/3d/Vector3.h"
#include "base/util/ActionListener.h"
#include "base/util/Entity.h"

#include <memory>
#include <string>

class IAudioServices;
class IAudioSource;
class SampleChunk;

// A sound loaded whole from a file, played through a source of its own,
// 2-D or 3-D. The sound data is a shared chunk resource (mono for 3-D).
// Loads once; destroying it destroys the source and releases the chunk.
class Sample : public Entity, private ActionListener {
public:
    Sample(const std::string& name, IAudioServices& services);
    ~Sample() override;

    const char* getClassName() const override { return "Sample"; }

    // False (logged) when already loaded or when the file cannot be
    // loaded.
    bool load(const std::string& file, bool is3D);
    // loops 0 loops forever, any other count plays once.
    void play(int loops, float volume, float offsetSeconds);
    void stop();

    bool isLoaded() const { return m_loaded; }
    bool is3D() const { return m_is3D; }
    const std::string& getFileName() const { return m_fileName; }
    IAudioSource* getSource() const { return m_source.get(); }
    SampleChunk* getChunk() const { return m_chunk; }

    // The source's values; 0 (1 for the pitch of a silent source) without
    // one.
    void setPitch(float pitch);
    float getPitch() const;
    void setVolume(float volume);
    float getVolume() const;
    // The buffer's duration in milliseconds; 0 without a source.
    float getDuration() const;
    void setVelocity(const Vector3& velocity);
    const Vector3& getVelocity() const { return m_velocity; }
    void setPosition(const Vector3& position);
    const Vector3& getPosition() const { return m_position; }
    void setDirection(const Vector3& direction);
    const Vector3& getDirection() const { return m_direction; }

    // A new sample of the same name loaded from the same file, with this
    // one's volume, position, direction and velocity; unloaded (logged)
    // when the copy cannot load.
    std::unique_ptr<Sample> cloneSample() const;

private:
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    IAudioServices& m_services;
    SampleChunk* m_chunk = nullptr;  // one reference through the resource manager
    float m_volume = 1.0f;
    bool m_loaded = false;
    std::unique_ptr<IAudioSource> m_source;
    std::string m_fileName;
    bool m_is3D = false;
    Vector3 m_position, m_direction, m_velocity;
};
