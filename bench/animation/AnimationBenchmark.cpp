// Character animation figures: a crowd of 200 characters of 40 bones (one
// character's clips shared by all, as clones share them, each at its own
// time) playing 1, 2 or 4 blended tracks of 30-key clips, against composing
// the same 8,000 local matrices from known components; a paused set;
// sampling a long track against a short one.
#include "base/3d/Matrix4.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Builds a crowd of 200 characters, each a 40-bone chain under its own root, driven by one
// CharacterSet per character. The first set owns the clips, and every later set is built on the
// first set's source, so all characters play the same clips from different start times.
// BM_CrowdFrame advances every set by 16.7 per iteration. BM_PausedSet times updates of a single
// set whose tracks have zero speed. BM_SampleTrack times lookups into one track of 10 or 10,000
// keys.
constexpr int kCharacters = 200;
constexpr int kBones = 40;

std::unique_ptr<Clip> makeClip(int keys, float duration, float phase) {
    auto clip = std::make_unique<Clip>("clip", duration);
    for (int b = 0; b < kBones; ++b) {
        ClipTrack track(b);
        for (int k = 0; k < keys; ++k) {
            Keyframe key;
            // Keys are spread evenly from 0 to the full duration inclusive, so keys must be at
            // least 2. With 30 keys and 1000, key k sits at 1000·k/29 and the last key lands
            // exactly on 1000.
            key.time = duration * static_cast<float>(k) / static_cast<float>(keys - 1);
            key.flags = Keyframe::TRANSLATION | Keyframe::ROTATION | Keyframe::ROTATION_IN | Keyframe::ROTATION_OUT;
            // The phase differs per clip and the bone index enters the sine, so tracks and bones
            // do not all hold the same pose.
            key.translation = Vector3(0.0f, 0.1f * std::sin(phase + k + b), 0.0f);
            key.rotation = Vector3(0.3f * std::sin(phase + 0.5f * k), 0.2f * std::cos(phase + k), 0.0f);
            track.addKeyframe(key);
        }
        track.finish();
        clip->addTrack(std::move(track));
    }
    return clip;
}

struct Crowd {
    explicit Crowd(int tracks) {
        for (int c = 0; c < kCharacters; ++c) {
            std::vector<TransformGroup*> bones;
            auto root = std::make_unique<TransformGroup>("root");
            // Each new bone becomes the child of the previous one, giving a chain 40 deep rather
            // than 40 siblings.
            TransformGroup* parent = root.get();
            for (int b = 0; b < kBones; ++b) {
                auto* bone = new TransformGroup("bone");
                bone->setTranslation(Vector3(0, 0.2f, 0));
                parent->addChild(bone);
                bones.push_back(bone);
                parent = bone;
            }
            // Only the first character gets a fresh set; the rest are built on `sets.front()`'s
            // source so they reuse its clips.
            RefPtr<CharacterSet> set(sets.empty() ? new CharacterSet("crowd")
                                                  : new CharacterSet("crowd", RefPtr<CharacterSetSource>(
                                                                                  &sets.front()->getSource())));
            // Clips are added only once, to the first set, because the later sets reach them
            // through the shared source.
            if (sets.empty())
                for (int t = 0; t < tracks; ++t) set->addClip(makeClip(30, 1000.0f, static_cast<float>(t)));
            set->bindNodes(bones);
            for (int t = 0; t < tracks; ++t) {
                CharacterSet::Track& track = *set->getTrack(t);
                set->assignClip(track, t);
                set->setEnabled(track, true);
                track.loop = true;
                // Start times are staggered by 37 per character, e.g. character 5 starts at 185
                // and character 199 at 7363.
                set->setTime(track, 37.0f * static_cast<float>(c));
                // The weights of all tracks sum to one: with 4 tracks each weighs 0.25.
                set->setBlendWeight(track, 1.0f / static_cast<float>(tracks));
            }
            sets.push_back(set);
            roots.push_back(std::move(root));
        }
    }
    std::vector<std::unique_ptr<TransformGroup>> roots;
    std::vector<RefPtr<CharacterSet>> sets;
};

void BM_CrowdFrame(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (auto& set : crowd.sets) set->update(16.7f);
    // Reports the bones updated per iteration, 200 × 40 = 8,000.
    state.counters["bones"] = kCharacters * kBones;
}
BENCHMARK(BM_CrowdFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of local matrices composed from known
// translation, rotation and scale.
void BM_ComposeMatricesBaseline(benchmark::State& state) {
    std::vector<Matrix4> out(kCharacters * kBones);
    float phase = 0.0f;
    for (auto _ : state) {
        phase += 0.01f;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = Matrix4::compose(Vector3(0, 0.2f, 0), Vector3(phase, 0.5f * phase, 0), Vector3(1, 1, 1));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ComposeMatricesBaseline)->Unit(benchmark::kMicrosecond);

void BM_PausedSet(benchmark::State& state) {
    Crowd crowd(2);
    CharacterSet& set = *crowd.sets.front();
    // One zero-time update runs before both tracks' speed is set to 0, so the timed updates start
    // from an already updated set.
    set.update(0.0f);
    for (int t = 0; t < 2; ++t) set.getTrack(t)->speedScale = 0.0f;
    for (auto _ : state) set.update(16.7f);
}
BENCHMARK(BM_PausedSet);

void BM_SampleTrack(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    ClipTrack track;
    for (int k = 0; k < keys; ++k) {
        Keyframe key;
        key.time = static_cast<float>(k);
        key.flags = Keyframe::TRANSLATION;
        track.addKeyframe(key);
    }
    track.finish();
    float t = 0.0f;
    // The step sweeps t from the first key to the last in about 997 iterations, then wraps to 0.
    // With 10 keys it is about 0.009; with 10,000 keys it is about 10.03.
    const float step = static_cast<float>(keys - 1) / 997.0f;
    for (auto _ : state) {
        t += step;
        if (t > static_cast<float>(keys - 1)) t = 0.0f;
        // Reading `k0` keeps the sample from being optimised away.
        benchmark::DoNotOptimize(track.sample(t).k0);
    }
}
BENCHMARK(BM_SampleTrack)->Arg(10)->Arg(10000);

}  // namespace
