/*
 * Implements the audio scene node. setUp or createCopy gives it an owned Sample. The audio pass
 * calls update while the camera is in range and stopPlaying when it leaves. The node's audio
 * bounds come from mergeOwnBounds. Ownership of the sample changes only through adoptSample, which
 * moves the delete listener m_watch along with it, so a script that deletes the sample makes this
 * node release it instead of destroying it again.
 */
#include "audio/scene/AudioSource.h"

#include "audio/IAudioSource.h"
#include "audio/MotionVelocity.h"
#include "audio/Sample.h"

AudioSource::AudioSource(const std::string& name, IAudioServices& services)
    : TransformGroup(name), m_services(services) {
    // The class bit lets asAudioSource and the audio pass recognise this node behind a Node or
    // Entity pointer.
    addClassBits(kClassBit);
}

AudioSource::~AudioSource() {
    // The sound goes with the node, before the node's children and
    // transform go.
    adoptSample(nullptr);
}

void AudioSource::SampleWatch::actionPerformed(Entity* source, ActionEvent event, int, int) {
    // Only the sample this node currently holds counts; delete events from any other entity are
    // ignored.
    if (event == ActionEvent::EntityDeleted && source == m_owner.m_sample.get()) {
        // Deleted by a script: not ours to destroy any more.
        (void)m_owner.m_sample.release();
        // Nothing can play any more, so the started flag must not say otherwise.
        m_owner.m_started = false;
    }
}

void AudioSource::adoptSample(std::unique_ptr<Sample> sample) {
    // The listener is removed before the move-assignment destroys the old sample, so m_watch is
    // never left registered on a sample this node no longer holds.
    if (m_sample) m_sample->removeDeleteListener(&m_watch);
    m_sample = std::move(sample);
    if (m_sample) m_sample->addDeleteListener(&m_watch);
}

void AudioSource::applyRangeToSource() {
    IAudioSource* source = m_sample ? m_sample->getSource() : nullptr;
    // Without a sample or a loaded source, the ranges are kept only in the members.
    if (!source) return;
    source->setInnerRange(m_innerRange);
    source->setRange(m_range);
}

void AudioSource::setUp(const std::string& file, float range, float innerRange, float volume, int loops) {
    auto sample = std::make_unique<Sample>("Sample_" + getName(), m_services);
    sample->load(file, true);
    adoptSample(std::move(sample));
    m_range = range;
    m_innerRange = innerRange;
    m_volume = volume;
    m_loops = loops;
    // The audio sphere depends on m_range, so the cached bounds must be recomputed.
    invalidateBounds();
    applyRangeToSource();
    // Playback waits for the audio pass: update starts the sound once the camera is inside the
    // range.
    m_sample->stop();
}

void AudioSource::mergeOwnBounds(int kind, BoundingSphere& sphere) {
    // Only the audio bound kind gets a sphere, centred on the node in its local space; a range of
    // 0 or less adds nothing.
    if (kind == BOUNDS_AUDIO && m_range > 0.0f) sphere.merge(BoundingSphere(Vector3(), m_range), &m_local);
}

void AudioSource::update(double nowMs) {
    if (!m_sample) return;
    const Vector3 position = getWorldTransform().getTranslation();
    m_sample->setPosition(position);
    if (m_hasPrevious)
        m_sample->setVelocity(velocityFromMotion(m_previousPosition, position, (nowMs - m_lastUpdateMs) / 1000.0));
    m_previousPosition = position;
    m_lastUpdateMs = nowMs;
    m_hasPrevious = true;
    if (!m_started) {
        // The sound starts once per stay in range; m_started stays true until stopPlaying runs or
        // the sample is deleted.
        m_sample->play(m_loops, m_volume, 0.0f);
        m_started = true;
    }
}

void AudioSource::stopPlaying() {
    if (m_sample) m_sample->stop();
    m_started = false;
    // Coming back later is no movement since now.
    m_hasPrevious = false;
}

RawTransformGroup* AudioSource::createCopy() const {
    auto* copy = new AudioSource(getName(), m_services);
    copyComponentsTo(*copy);
    copy->m_range = m_range;
    copy->m_innerRange = m_innerRange;
    copy->m_volume = m_volume;
    copy->m_loops = m_loops;
    // The copy gets its own sample, with the copy's own m_watch registered on it. Its m_started
    // stays false, so it starts on its first update.
    if (m_sample) copy->adoptSample(m_sample->cloneSample());
    copy->invalidateBounds();
    copy->applyRangeToSource();
    return copy;
}
