// Clip sampling, blending and the per-frame rules of character sets,
// against values worked out by hand.
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "base/util/Updateable.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/AnimationMath.h"
#include "scenegraph/animation/CharacterSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr float kPi = 3.14159265f;

Keyframe key(float time, float x, uint32_t extra = 0) {
    Keyframe k;
    k.time = time;
    k.flags = Keyframe::TRANSLATION | extra;
    k.translation = Vector3(x, 0, 0);
    return k;
}

ClipTrack track(std::initializer_list<Keyframe> keys, int node = 0) {
    ClipTrack t(node);
    for (const Keyframe& k : keys) t.addKeyframe(k);
    t.finish();
    return t;
}

// The translation x a track gives at a time.
float sampleX(const ClipTrack& t, float time) {
    const ClipTrack::Sample s = t.sample(time);
    return animmath::lerp(s.k0->translation, s.k1->translation, 1.0f - s.translation).x;
}

struct LogCapture : ILogSink {
    LogCapture() { logger().addSink(this); }
    ~LogCapture() override { logger().removeSink(this); }
    void write(const std::string& text) override { log += text; }
    std::string log;
};

TEST(ClipTrack, SamplingTable) {
    const ClipTrack one = track({key(100, 7)});
    const ClipTrack linear = track({key(0, 0), key(100, 10), key(200, 30)});
    // Smoothed both ways at the middle key: in on the first segment's end,
    // out on the second's start.
    const ClipTrack smoothed = track({key(0, 0), key(100, 10, Keyframe::TRANSLATION_IN | Keyframe::TRANSLATION_OUT),
                                      key(200, 30)});
    // The first key eases out, the second is linear in: each half follows
    // its own key.
    const ClipTrack mixed = track({key(0, 0, Keyframe::TRANSLATION_OUT), key(100, 100)});
    const float s = animmath::smooth(0.75f);  // 0.84375
    struct Case {
        const ClipTrack* track;
        float time;
        float expected;
    } cases[] = {
        {&one, -50, 7},       {&one, 100, 7},        {&one, 900, 7},
        {&linear, -1, 0},     {&linear, 0, 0},       {&linear, 100, 10},   {&linear, 200, 30},
        {&linear, 25, 2.5f},  {&linear, 50, 5},      {&linear, 75, 7.5f},  {&linear, 150, 20},
        {&linear, 500, 30},
        // Smoothing: f is the first key's weight; the eased half uses 3f^2 - 2f^3.
        {&smoothed, 75, 10 * (1 - animmath::smooth(0.25f))},  // second half of segment 1: in-smoothing of key 1
        {&smoothed, 25, 2.5f},                                 // first half: key 0 is not smoothed out
        {&smoothed, 125, 10 + 20 * (1 - s)},                   // first half of segment 2: out-smoothing of key 1
        {&smoothed, 175, 25},                                  // second half: key 2 has no in-smoothing
        {&mixed, 25, 100 * (1 - s)},
        {&mixed, 50, 50},
        {&mixed, 75, 75},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(sampleX(*c.track, c.time), c.expected, 1e-3) << "time " << c.time;
}

TEST(ClipTrack, BadKeysAreDroppedWithTheirMessage) {
    LogCapture capture;
    ClipTrack t;
    EXPECT_TRUE(t.addKeyframe(key(10, 0)));
    EXPECT_FALSE(t.addKeyframe(key(10, 1)));
    EXPECT_FALSE(t.addKeyframe(key(5, 1)));
    Keyframe rotation = key(20, 1);
    rotation.flags = Keyframe::ROTATION;
    EXPECT_FALSE(t.addKeyframe(rotation));
    EXPECT_EQ(t.getKeys().size(), 1u);
    EXPECT_NE(capture.log.find("Error: Can't add keyframe. Time is not strictly monotonic increasing\n"),
              std::string::npos);
    EXPECT_NE(capture.log.find("Error: Can't add keyframe. Keyframe controls not the same attributes.\n"),
              std::string::npos);
}

TEST(ClipTrack, TheIndexTableAgreesWithALinearSearch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> gap(0.01f, 50.0f);
    for (int round = 0; round < 20; ++round) {
        ClipTrack t;
        float time = gap(random);
        const int count = 2 + static_cast<int>(random() % 300);
        for (int i = 0; i < count; ++i, time += gap(random)) t.addKeyframe(key(time, static_cast<float>(i)));
        t.finish();
        const auto& keys = t.getKeys();
        std::uniform_real_distribution<float> when(keys.front().time, keys.back().time);
        for (int probe = 0; probe < 200; ++probe) {
            const float x = probe == 0 ? keys.back().time : when(random);
            const ClipTrack::Sample s = t.sample(x);
            size_t i = 1;
            while (i < keys.size() - 1 && x > keys[i].time) ++i;
            if (x >= keys.back().time) {
                EXPECT_EQ(s.k0, &keys.back());
            } else {
                EXPECT_EQ(s.k1, &keys[i]) << "x " << x;
                EXPECT_EQ(s.k0, &keys[i - 1]);
            }
        }
        // Played forward, backward and jumping, starting from the last
        // segment found gives the same keys and weights as a fresh search.
        int hint = 0;
        for (int step = 0; step < 400; ++step) {
            const float x = step < 150 ? keys.front().time + (keys.back().time - keys.front().time) * step / 150.0f
                            : step < 300 ? keys.back().time - (keys.back().time - keys.front().time) * (step - 150) / 150.0f
                                         : when(random);
            const ClipTrack::Sample fresh = t.sample(x);
            const ClipTrack::Sample hinted = t.sample(x, hint);
            EXPECT_EQ(hinted.k0, fresh.k0) << "x " << x;
            EXPECT_EQ(hinted.k1, fresh.k1) << "x " << x;
            EXPECT_EQ(hinted.translation, fresh.translation) << "x " << x;
        }
    }
}

TEST(AnimationMath, AnglesGoTheShorterWay) {
    const float a = 10 * kPi / 180, b = 350 * kPi / 180;
    EXPECT_NEAR(animmath::angleLerp(a, b, 0.5f), 0.0f, 1e-5);
    EXPECT_NEAR(animmath::angleLerp(b, a, 0.5f), 2 * kPi, 1e-5);  // the same direction, seen from 350
    EXPECT_NEAR(animmath::angleLerp(0.0f, 1.0f, 0.25f), 0.25f, 1e-6);
    EXPECT_EQ(animmath::angleLerp(a, b, 1.0f), b);
    EXPECT_EQ(animmath::angleLerp(a, b, -1.0f), a);
}

// A set over `count` nodes with one clip per entry of `clips`; each clip
// moves node k from x = 0 to x = target over 1000 ms, linearly.
struct Rig {
    explicit Rig(int count, std::initializer_list<float> clips, float baseX = 0.0f) {
        set = RefPtr<CharacterSet>(new CharacterSet("rig"));
        for (int k = 0; k < count; ++k) {
            nodes.push_back(std::make_unique<TransformGroup>("bone" + std::to_string(k)));
            nodes.back()->setTranslation(Vector3(baseX, 0, 0));
        }
        int index = 0;
        for (float target : clips) {
            auto clip = std::make_unique<Clip>("clip" + std::to_string(index++), 1000.0f);
            for (int k = count - 1; k >= 0; --k)  // listed in reverse node order on purpose
                clip->addTrack(track({key(0, 0), key(1000, target * static_cast<float>(k + 1))}, k));
            set->addClip(std::move(clip));
        }
        std::vector<TransformGroup*> bound;
        for (auto& n : nodes) bound.push_back(n.get());
        ready = set->bindNodes(bound);
    }
    float x(int k) { return nodes[static_cast<size_t>(k)]->getTranslation().x; }
    CharacterSet::Track& trackAt(int t) { return *set->getTrack(t); }
    void play(int t, int clip, float time, float weight = 1.0f) {
        set->assignClip(trackAt(t), clip);
        set->setEnabled(trackAt(t), true);
        set->setTime(trackAt(t), time);
        set->setBlendWeight(trackAt(t), weight);
    }

    std::vector<std::unique_ptr<TransformGroup>> nodes;
    RefPtr<CharacterSet> set;
    bool ready = false;
};

TEST(CharacterSet, TracksAnimateTheNodesTheyNameWhateverTheirOrder) {
    Rig rig(3, {10});
    ASSERT_TRUE(rig.ready);
    rig.play(0, 0, 500);
    rig.set->update(0);
    EXPECT_FLOAT_EQ(rig.x(0), 5);
    EXPECT_FLOAT_EQ(rig.x(1), 10);
    EXPECT_FLOAT_EQ(rig.x(2), 15);
}

TEST(CharacterSet, BlendingIsAdditiveAroundTheBasePose) {
    {  // two tracks of one clip at 0.5 each give the clip pose
        Rig rig(1, {10});
        rig.play(0, 0, 1000, 0.5f);
        rig.play(1, 0, 1000, 0.5f);
        rig.set->update(0);
        EXPECT_FLOAT_EQ(rig.x(0), 10);
    }
    {  // with a base pose of 4, one track at 0.5 lands halfway to the clip
        Rig rig(1, {10}, 4.0f);
        rig.play(0, 0, 1000, 0.5f);
        rig.set->update(0);
        EXPECT_FLOAT_EQ(rig.x(0), 7);
    }
    {  // weights need not sum to 1
        Rig rig(1, {10, 2});
        rig.play(0, 0, 1000, 1.0f);
        rig.play(1, 1, 1000, 1.0f);
        rig.set->update(0);
        EXPECT_FLOAT_EQ(rig.x(0), 12);
    }
}

TEST(CharacterSet, VisibilityFollowsTheFirstKeyAboveHalfWeight) {
    auto node = std::make_unique<TransformGroup>("n");
    RefPtr<CharacterSet> set(new CharacterSet("v"));
    auto clip = std::make_unique<Clip>("blink", 100.0f);
    ClipTrack t(0);
    Keyframe hidden;
    hidden.flags = Keyframe::VISIBILITY;
    hidden.visible = false;
    t.addKeyframe(hidden);
    t.finish();
    clip->addTrack(t);
    set->addClip(std::move(clip));
    ASSERT_TRUE(set->bindNodes({node.get()}));
    CharacterSet::Track& track0 = *set->getTrack(0);
    set->assignClip(track0, 0);
    set->setEnabled(track0, true);
    set->setBlendWeight(track0, 0.5f);
    set->update(0);
    EXPECT_TRUE(node->isVisible());
    set->setBlendWeight(track0, 0.6f);
    set->update(0);
    EXPECT_FALSE(node->isVisible());
}

TEST(CharacterSet, LoopingWrapsBothWaysAndOnceClamps) {
    struct Case {
        bool loop;
        float speed;
        float start;
        float dt;
        float expected;  // x of node 0 (clip: 0 -> 10 over 1000 ms)
    } cases[] = {
        {true, 1, 900, 300, 2},     // 1200 -> 200
        {true, -1, 100, 300, 8},    // -200 -> 800
        {false, 1, 900, 300, 10},   // clamps at the end
        {false, -1, 100, 300, 0},   // before the first key
        {true, 2, 0, 250, 5},
    };
    for (const Case& c : cases) {
        Rig rig(1, {10});
        rig.play(0, 0, c.start);
        rig.trackAt(0).loop = c.loop;
        rig.trackAt(0).speedScale = c.speed;
        rig.set->update(c.dt);
        EXPECT_NEAR(rig.x(0), c.expected, 1e-4) << "loop " << c.loop << " speed " << c.speed;
    }
}

TEST(CharacterSet, OnlyChangesRecomposeNodes) {
    Rig rig(2, {10});
    rig.play(0, 0, 0);
    rig.set->update(0);
    const unsigned first = rig.set->getPoseWrites();
    EXPECT_EQ(first, 2u);
    // Paused: nothing recomposed.
    rig.trackAt(0).speedScale = 0;
    for (int i = 0; i < 5; ++i) rig.set->update(16);
    EXPECT_EQ(rig.set->getPoseWrites(), first);
    // Finished non-looping track: nothing after it passed the end.
    rig.trackAt(0).speedScale = 1;
    rig.set->update(2000);
    const unsigned ended = rig.set->getPoseWrites();
    rig.set->update(16);
    rig.set->update(16);
    EXPECT_EQ(rig.set->getPoseWrites(), ended);
    // Each change recomposes once. A paused track re-timed (milliseconds,
    // not clamped to [0, 1]) counts as a change.
    rig.trackAt(0).speedScale = 0;
    const unsigned before = rig.set->getPoseWrites();
    rig.set->setTime(rig.trackAt(0), 2);
    rig.set->update(16);
    rig.set->setTime(rig.trackAt(0), 3);
    rig.set->update(16);
    rig.set->setBlendWeight(rig.trackAt(0), 0.3f);
    rig.set->update(16);
    rig.set->setEnabled(rig.trackAt(0), false);
    rig.set->update(16);
    rig.set->update(16);
    EXPECT_EQ(rig.set->getPoseWrites(), before + 3 * 2);  // disabled: no track touches the nodes
}

TEST(CharacterSet, DestructionOnEitherSideLeavesNoDanglingLink) {
    {  // a deleted set (a script's delete) is forgotten by its nodes
        auto node = std::make_unique<TransformGroup>("n");
        auto* set = new CharacterSet("doomed");
        set->addClip(std::make_unique<Clip>("empty", 10.0f));
        set->bindNodes({node.get()});  // the clip lacks a track: not ready, but bound
        EXPECT_EQ(node->getCharacterSet(), set);
        delete set;
        EXPECT_EQ(node->getCharacterSet(), nullptr);
    }
    {  // a destroyed node leaves the set animating the others
        Rig rig(2, {10});
        rig.play(0, 0, 500);
        rig.nodes[0].reset();
        rig.set->update(0);
        EXPECT_FLOAT_EQ(rig.nodes[1]->getTranslation().x, 10);
    }
    {  // binding a node to another set lets the first one go
        Rig a(1, {10});
        Rig b(1, {10});
        b.set->bindNodes({a.nodes[0].get()});
        EXPECT_EQ(a.nodes[0]->getCharacterSet(), b.set.get());
        a.play(0, 0, 500);
        a.set->update(0);
        EXPECT_FLOAT_EQ(a.x(0), 0);  // a no longer moves it
    }
}

TEST(CharacterSet, UpdateablesSurviveDestructionDuringTheWalk) {
    struct SelfDestroying : Updateable {
        std::unique_ptr<SelfDestroying>* owner = nullptr;
        int* calls = nullptr;
        void update(float) override {
            ++*calls;
            owner->reset();
        }
    };
    int calls = 0;
    const size_t before = Updateable::count();
    std::unique_ptr<SelfDestroying> a(new SelfDestroying), b(new SelfDestroying);
    a->owner = &a;
    a->calls = &calls;
    b->owner = &b;
    b->calls = &calls;
    Updateable::updateAll(16);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Updateable::count(), before);
}

}  // namespace
