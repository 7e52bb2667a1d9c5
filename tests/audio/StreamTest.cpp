// Streamed music on the loopback device: what a stream plays is counted
// in the mixed output, with the stream service run between 100 ms steps as
// the frame loop runs it.
#include "AudioTestSupport.h"
#include "audio/IAudioSource.h"
#include "audio/StreamedSample.h"

namespace {

constexpr double kLoud = 0.05;

class Streams : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // 0.3 s at 440 Hz, then 0.3 s at 880 Hz: where a pass starts can be
        // heard.
        sox("-n -r 22050 -c 1 '" + path("a.wav") + "' synth 0.3 sine 440");
        sox("-n -r 22050 -c 1 '" + path("b.wav") + "' synth 0.3 sine 880");
        sox("'" + path("a.wav") + "' '" + path("b.wav") + "' '" + path("music.ogg") + "'");
        ASSERT_TRUE(music.load(path("music.ogg"))) << log.text();
    }

    StreamedSample music{"music", services()};
};

TEST_F(Streams, ALoopCountPlaysTheMusicThatManyTimesMoreThenStops) {
    music.play(2);
    const MixedSound out = render(2.6);
    EXPECT_NEAR(out.soundingSeconds(kLoud), 1.8, 0.03);
    ASSERT_EQ(out.segments(kLoud).size(), 1u) << "loops are seamless";
    for (double pass : {0.0, 0.6, 1.2}) {
        EXPECT_NEAR(out.frequency(pass + 0.05, pass + 0.25), 440.0, 5.0) << pass;
        EXPECT_NEAR(out.frequency(pass + 0.35, pass + 0.55), 880.0, 5.0) << pass;
    }
    EXPECT_FALSE(music.getSource()->isPlaying());
    EXPECT_LT(render(1.0).peak(0.0, 1.0), 1e-4);
}

TEST_F(Streams, LoopCountZeroLoopsForever) {
    music.play(0);
    const MixedSound out = render(4.0);
    EXPECT_NEAR(out.soundingSeconds(kLoud), 4.0, 0.03);
    EXPECT_TRUE(music.getSource()->isPlaying());
}

TEST_F(Streams, PauseAndResumeInTheLastPassStillEndAfterIt) {
    music.play(1);
    MixedSound before = render(0.8);
    music.pause();
    MixedSound paused = render(0.5);
    EXPECT_FALSE(music.getSource()->isPlaying());
    music.resume();
    MixedSound after = render(1.0);
    EXPECT_NEAR(before.soundingSeconds(kLoud), 0.8, 0.02);
    EXPECT_LT(paused.peak(0.0, 0.5), 1e-4);
    // 1.2 s in all: the rest of the second pass, then nothing.
    EXPECT_NEAR(after.soundingSeconds(kLoud), 0.4, 0.03);
    // It goes on where it paused: the end of the 440 Hz half, then 880 Hz.
    EXPECT_NEAR(after.frequency(0.01, 0.09), 440.0, 10.0);
    EXPECT_NEAR(after.frequency(0.12, 0.38), 880.0, 5.0);
    EXPECT_FALSE(music.getSource()->isPlaying());
}

TEST_F(Streams, StopStaysStoppedAndPlayStartsFromTheBeginning) {
    music.play(0);
    render(0.45);
    music.stop();
    EXPECT_LT(render(1.0).peak(0.0, 1.0), 1e-4) << "the service does not restart a stopped stream";
    EXPECT_FALSE(music.getSource()->isPlaying());
    music.play(0);
    const MixedSound again = render(0.3);
    EXPECT_NEAR(again.frequency(0.02, 0.28), 440.0, 5.0);
}

TEST_F(Streams, AnEndedStreamPlaysAgainFromTheStart) {
    music.play(1);
    EXPECT_NEAR(render(1.6).soundingSeconds(kLoud), 1.2, 0.03);
    music.play(1);
    const MixedSound again = render(1.6);
    EXPECT_NEAR(again.soundingSeconds(kLoud), 1.2, 0.03);
    EXPECT_NEAR(again.frequency(0.05, 0.25), 440.0, 5.0);
}

TEST_F(Streams, ScriptMessagesWithoutAFileAndSafeDeletion) {
    StreamedSample empty("empty", services());
    empty.play(0);
    empty.pause();
    empty.resume();
    empty.stop();
    EXPECT_EQ(log.text().substr(log.text().find("Error: Can't play stream")),
              "Error: Can't play stream sample, no file loaded.\n"
              "Error: Can't pause, no background music file loaded.\n"
              "Error: Can't play, no background music file loaded.\n"
              "Error: Can't stop streamed sample, no file loaded.\n");
    EXPECT_FALSE(empty.load(path("a.wav")));  // only Ogg files stream
    log.clear();
    EXPECT_FALSE(music.load(path("music.ogg")));
    EXPECT_EQ(log.text(), "Error: Stream sample already loaded, please unload before loading another file.\n");

    // A playing stream deleted mid-way leaves the device clean.
    auto playing = std::make_unique<StreamedSample>("playing", services());
    ASSERT_TRUE(playing->load(path("music.ogg")));
    playing->setVolume(0.5f);
    EXPECT_FLOAT_EQ(playing->getVolume(), 0.5f);
    playing->play(0);
    render(0.3);
    playing.reset();
    render(0.3);
    EXPECT_EQ(device->getNumStreamedBuffers(), 1);
    EXPECT_EQ(device->getNumSources(), 1);
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
}

}  // namespace
