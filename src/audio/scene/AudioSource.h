#pragma once
#include "base/util/ActionListener.h"
#include "scenegraph/TransformGroup.h"

#include <memory>
#include <string>

class IAudioServices;
class Sample;

// A scene node that owns a 3-D sample and plays it while the camera is
// within its range, following the node's position. Its audio bounding
// sphere (bound kind 2) is centred on the node with radius = range.
class AudioSource : public TransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x4000;
    static constexpr float kDefaultRange = 10.0f;
    static constexpr float kDefaultInnerRangeFactor = 0.33f;

    AudioSource(const std::string& name, IAudioServices& services);
    ~AudioSource() override;

    const char* getClassName() const override { return "AudioSource"; }

    // Loads the sample "Sample_" + name from `file` as 3-D, keeps the
    // values, sets the audio sphere and the source's ranges, and stops the
    // source. The node exists also when the file cannot be loaded (logged).
    void setUp(const std::string& file, float range, float innerRange, float volume, int loops);

    Sample* getSample() const { return m_sample.get(); }
    float getRange() const { return m_range; }
    float getInnerRange() const { return m_innerRange; }
    float getVolume() const { return m_volume; }
    int getLoops() const { return m_loops; }
    bool isStarted() const { return m_started; }

    // ---- for the audio-source pass ----
    bool isActiveLastPass() const { return m_activeLastPass; }
    void setActiveLastPass(bool active) { m_activeLastPass = active; }
    // Follows the node: the sample's position and its velocity (units per
    // second since the previous update at `nowMs`), and starts the sound
    // from its beginning when it is not playing.
    void update(double nowMs);
    // The camera left the range: the sound stops and starts anew when it
    // comes back.
    void stopPlaying();

    RawTransformGroup* createCopy() const override;

protected:
    void mergeOwnBounds(int kind, BoundingSphere& sphere) override;

private:
    // Told when a script deletes the sample, which the node owns.
    class SampleWatch : public ActionListener {
    public:
        explicit SampleWatch(AudioSource& owner) : m_owner(owner) {}
        void actionPerformed(Entity* source, ActionEvent event, int, int) override;

    private:
        AudioSource& m_owner;
    };

    void adoptSample(std::unique_ptr<Sample> sample);
    void applyRangeToSource();

    IAudioServices& m_services;
    SampleWatch m_watch{*this};
    std::unique_ptr<Sample> m_sample;
    float m_range = kDefaultRange;
    float m_innerRange = kDefaultRange * kDefaultInnerRangeFactor;
    float m_volume = 1.0f;
    int m_loops = 0;
    bool m_activeLastPass = false;
    bool m_started = false;
    bool m_hasPrevious = false;
    Vector3 m_previousPosition;
    double m_lastUpdateMs = 0.0;
};

inline AudioSource* asAudioSource(Node* node) {
    return node && node->hasClassBits(AudioSource::kClassBit) ? static_cast<AudioSource*>(node) : nullptr;
}
