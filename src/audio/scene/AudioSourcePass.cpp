/*
 * Runs the audio pass on a fixed interval taken from the frame time, walking the scene from the
 * render root. Each pass collects the visible sources whose audio bounds hold the camera. It then
 * stops the previous pass's sources that were not found again, and finally updates the found ones
 * and records their ids. Between passes, sources are kept only as ids looked up in the entity
 * registry, so sources that are gone are skipped rather than touched.
 */
#include "audio/scene/AudioSourcePass.h"

#include "audio/scene/AudioSource.h"
#include "base/util/EntityRegistry.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderContext.h"

AudioSourcePass::AudioSourcePass() {
    // Reserved up front so that ordinary passes do not allocate.
    m_audible.reserve(256);
    m_recordedIds.reserve(256);
    m_stack.reserve(256);
}

void AudioSourcePass::run(float frameTimeMs, const Vector3& cameraPosition, DebugLineList* debugLines) {
    m_timeMs += frameTimeMs;
    m_accumulator += frameTimeMs;
    // The test is strictly more than 100 ms: at 16 ms frames the seventh frame reaches 112, runs a
    // pass and keeps 12.
    if (m_accumulator > kIntervalMs) {
        m_accumulator -= kIntervalMs;
        // A long stall must not leave a backlog of passes.
        if (m_accumulator > kIntervalMs) m_accumulator = 0.0f;
        if (RawTransformGroup* root = asRawTransformGroup(RenderContext::instance().getRootNode()))
            update(*root, cameraPosition, m_timeMs);
    }
    if (!debugLines) return;
    for (int id : m_recordedIds) {
        Entity* entity = EntityRegistry::instance().lookup(id);
        // An id may outlive its entity or belong to another kind, so each one is checked before
        // the cast.
        if (!entity || !entity->hasClassBits(AudioSource::kClassBit)) continue;
        auto* source = static_cast<AudioSource*>(entity);
        debugLines->addSphere(source->getWorldTransform().getTranslation(), source->getRange());
    }
}

void AudioSourcePass::collect(RawTransformGroup& root, const Vector3& camera) {
    m_stack.clear();
    m_stack.push_back(&root);
    while (!m_stack.empty()) {
        RawTransformGroup* node = m_stack.back();
        m_stack.pop_back();
        const BoundingSphere& sphere = node->getWorldBounds(BOUNDS_AUDIO);
        // Out of range: the whole subtree is skipped.
        if (sphere.radius() <= 0.0f || !sphere.containsPoint(camera)) continue;
        if (AudioSource* source = asAudioSource(node)) {
            if (source->isVisible()) {
                // Found again this pass: the flag is cleared so that the stop loop in update,
                // which runs before the flag is set back, leaves this source playing.
                source->setActiveLastPass(false);
                m_audible.push_back(source);
            }
        }
        const std::vector<Node*>& children = node->getChildren();
        // Children are pushed in reverse so the first child is popped first. Children that are not
        // a RawTransformGroup are not descended into.
        for (size_t i = children.size(); i-- > 0;)
            if (RawTransformGroup* child = asRawTransformGroup(children[i])) m_stack.push_back(child);
    }
}

void AudioSourcePass::update(RawTransformGroup& root, const Vector3& cameraPosition, double nowMs) {
    m_audible.clear();
    collect(root, cameraPosition);
    // Those of the previous pass not found again have gone out of range.
    for (int id : m_recordedIds) {
        Entity* entity = EntityRegistry::instance().lookup(id);
        if (!entity || !entity->hasClassBits(AudioSource::kClassBit)) continue;
        auto* source = static_cast<AudioSource*>(entity);
        // Only sources whose flag collect did not clear are stopped. isStarted keeps sources that
        // were already stopped from being stopped again.
        if (source->isActiveLastPass() && source->isStarted()) source->stopPlaying();
    }
    m_recordedIds.clear();
    for (AudioSource* source : m_audible) {
        m_recordedIds.push_back(source->getId());
        source->update(nowMs);
        source->setActiveLastPass(true);
    }
}
