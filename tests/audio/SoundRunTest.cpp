// The real engine plays sound from scripts and scenes; OpenAL Soft's wave
// writer records the mix, and the recording is measured: what is heard,
// at what pitch, for how long, and what stays silent.
#include "AudioTestSupport.h"
#include "e2e/EngineRun.h"

namespace {

// The profile folder under the home directory, where the engine writes log.txt and reads game.xml.
const std::string kProfile = "/Documents/My Games/TOLVEX Engine 4.1.2/";

// A script that runs steps at given times (seconds since the first
// update); `steps` is a Lua table constructor body of {time, function}.
std::string timedScript(const std::string& init, const std::string& steps) {
    // The clock adds dt / 1000, so dt arrives in milliseconds; each update runs, in order, every
    // step whose time has come, popping it off the front, so steps must be sorted by time. With
    // frames of 16 ms, a step at 0.5 runs on the first frame where t reaches 0.5, the 32nd.
    return "local t = 0\n"
           "local steps = {" + steps + "}\n"
           "function init()\n" + init + "\nend\n"
           "function update(dt)\n"
           "  t = t + dt / 1000\n"
           "  while steps[1] and t >= steps[1][1] do table.remove(steps, 1)[2]() end\n"
           "end\n";
}

class SoundRun : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return home.file(name); }

    // A mono 16-bit WAV at 22050 Hz with the given length, pitch and amplitude.
    void writeTone(const std::string& name, double seconds, double frequency, double amplitude) {
        testsound::WavLayout layout;
        testsound::writeFile(file(name), testsound::wav(layout, testsound::tone(1, 16, 22050, seconds, frequency,
                                                                                   amplitude)));
    }
    void sox(const std::string& arguments) { ASSERT_TRUE(testsound::sox(arguments)) << arguments; }

    // Runs `script` with the mix recorded into mix.wav.
    EngineResult runRecorded(const std::string& script, int timeoutMs = 60000) {
        // OpenAL Soft is sent to its wave writer, so the whole mix ends up in mix.wav; the
        // environment variables below make the engine's OpenAL use this file, and video goes
        // offscreen.
        writeTextFile(file("alsoft.conf"), "[general]\ndrivers=wave\n[wave]\nfile=" + file("mix.wav") + "\n");
        writeTextFile(file("run.lua"), script);
        EngineRun engine(home.path());
        engine.setEnv("ALSOFT_DRIVERS", "wave");
        engine.setEnv("ALSOFT_CONF", file("alsoft.conf"));
        engine.setEnv("SDL_VIDEODRIVER", "offscreen");
        return engine.run({"-script", file("run.lua")}, timeoutMs);
    }
    MixedSound recording() {
        MixedSound mix;
        // Not fatal: a missing recording is reported and an empty mix is returned.
        EXPECT_TRUE(readMixedWave(file("mix.wav"), mix)) << "no recording";
        return mix;
    }
    // The first time after `from` where the mix gets loud.
    static double onset(const MixedSound& mix, double from, double threshold = 0.05) {
        // Times are sample index / rate; -1 when nothing passes the threshold, which the ASSERT_GT
        // checks in the test catch.
        for (size_t i = mix.index(from); i < mix.samples.size(); ++i)
            if (std::fabs(mix.samples[i]) > threshold) return static_cast<double>(i) / mix.rate;
        return -1.0;
    }

    TempDir home;
};

TEST_F(SoundRun, SamplesPitchSilenceReverbAndStreamsReachTheMix) {
    writeTone("beep.wav", 0.5, 440.0, 0.5);
    writeTone("click.wav", 0.05, 1000.0, 0.8);
    // A 0.4 s, 330 Hz sine as Ogg, created by sox.
    sox("-n -r 22050 -c 1 '" + file("music.ogg") + "' synth 0.4 sine 330 vol 0.5");
    // quiet loads the same file as beep but is played with different arguments; wet is the click
    // with reverb preset 4; only beep gets pitch 2.
    const std::string init =
        "beep = createSample('beep') loadSample(beep, '" + file("beep.wav") + "', false)\n"
        "quiet = createSample('quiet') loadSample(quiet, '" + file("beep.wav") + "', false)\n"
        "dry = createSample('dry') loadSample(dry, '" + file("click.wav") + "', false)\n"
        "wet = createSample('wet') loadSample(wet, '" + file("click.wav") + "', false) enableSampleFX(wet, 4)\n"
        "music = createStreamedSample('music') loadStreamedSample(music, '" + file("music.ogg") + "')\n"
        "setSamplePitch(beep, 2)\n";
    const std::string steps =
        "{0.5, function() playSample(beep, 1, 1, 0) end},"
        "{1.5, function() playSample(quiet, 1, 0, 0) end},"
        "{2.5, function() playSample(dry, 1, 1, 0) end},"
        "{3.5, function() playSample(wet, 1, 1, 0) end},"
        "{5.5, function() playStreamedSample(music, 2) end},"
        "{7.8, function() requestExit() end}";
    EngineResult result = runRecorded(timedScript(init, steps));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.find("  Driver: OpenAL\n") != std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
    const MixedSound mix = recording();

    // Found in the order the script played them; the times between come
    // from the script's clock, which a loaded machine may stretch.
    const auto beep = mix.segments(0.05).front();
    // The silent `quiet` sits between beep and dry, so the first loud sample 0.3 s after the beep
    // is the dry click.
    const double dry = onset(mix, beep.second + 0.3);
    const double wet = onset(mix, dry + 0.3);
    // Louder than what is left of the reverb by then.
    const double music = onset(mix, wet + 1.0, 0.3);
    ASSERT_GT(beep.first, 0.0);
    ASSERT_GT(dry, 0.0);
    ASSERT_GT(wet, 0.0);
    ASSERT_GT(music, 0.0);
    // The script's gaps: 2.5 − 0.5 = 2.0, 3.5 − 2.5 = 1.0 and 5.5 − 3.5 = 2.0 seconds.
    EXPECT_NEAR(dry - beep.first, 2.0, 0.3);
    EXPECT_NEAR(wet - dry, 1.0, 0.3);
    EXPECT_NEAR(music - wet, 2.0, 0.3);

    // The beep at pitch 2: an octave up, half as long.
    EXPECT_NEAR(beep.second - beep.first, 0.25, 0.03);
    // The window stays clear of both ends of the 0.25 s beep; 440 Hz at pitch 2 is 880 Hz.
    EXPECT_NEAR(mix.frequency(beep.first + 0.03, beep.first + 0.22), 880.0, 15.0);
    // The one played at volume 0 (in between) is not heard.
    EXPECT_LT(mix.peak(beep.second + 0.05, dry - 0.05), 1e-4);
    // The dry click ends; the one with reverb leaves a tail.
    EXPECT_LT(mix.rms(dry + 0.15, dry + 0.6), 1e-4);
    EXPECT_GT(mix.rms(wet + 0.15, wet + 0.6), 1e-2);
    // The stream: three passes of 0.4 s, then silence.
    MixedSound stream;
    stream.rate = mix.rate;
    // A window from 0.1 s before the stream to 1.9 s after it, so three passes of 0.4 s, 1.2 s in
    // all, fit with room to spare.
    stream.samples.assign(mix.samples.begin() + static_cast<long>(mix.index(music - 0.1)),
                          mix.samples.begin() + static_cast<long>(mix.index(music + 1.9)));
    EXPECT_NEAR(stream.soundingSeconds(0.05), 1.2, 0.06);
    EXPECT_NEAR(mix.frequency(music + 0.1, music + 1.0), 330.0, 5.0);
    // Past 1.2 s plus a margin, the stream must have stopped.
    EXPECT_LT(mix.peak(music + 1.35, music + 1.9), 1e-3);
}

TEST_F(SoundRun, ASceneAudioSourceIsHeardOnlyWithinItsRange) {
    // 0.4 s at 440 Hz, then 0.8 s at 880 Hz: a restart is heard.
    writeTone("low.wav", 0.4, 440.0, 0.5);
    writeTone("high.wav", 0.8, 880.0, 0.5);
    // sox joins the two tones into one 1.2 s file: 0.4 s of 440 Hz followed by 0.8 s of 880 Hz.
    sox("'" + file("low.wav") + "' '" + file("high.wav") + "' '" + file("fountain.wav") + "'");
    writeTextFile(file("scene.i3d"),
                  "<i3D name='sound' version='1.6'><Files><File fileId='1' filename='fountain.wav'/></Files>"
                  "<Scene><AudioSource name='fountain' fileId='1' range='10' innerRange='3'/></Scene></i3D>");
    // The camera starts 50 units away, outside the range of 10, and enters at 2 units, inside the
    // inner range of 3, at 1.0 s and again at 4.0 s.
    const std::string init = "link(getRootNode(), loadI3DFile('" + file("scene.i3d") + "'))\n"
                             "setTranslation(getCamera(), 0, 0, 50)\n";
    const std::string steps =
        "{1.0, function() setTranslation(getCamera(), 0, 0, 2) end},"
        "{3.0, function() setTranslation(getCamera(), 0, 0, 50) end},"
        "{4.0, function() setTranslation(getCamera(), 0, 0, 2) end},"
        "{5.6, function() requestExit() end}";
    EngineResult result = runRecorded(timedScript(init, steps));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("Warning"), std::string::npos) << result.out;
    const MixedSound mix = recording();
    const auto heard = mix.segments(0.02, 0.2);
    // One stretch heard for each entry into range, from 1.0 to 3.0 s and from 4.0 s to the exit at
    // 5.6 s.
    ASSERT_EQ(heard.size(), 2u);
    // Two seconds in range, three from one entry to the next (the script's
    // clock may run slow on a loaded machine, never fast).
    EXPECT_GT(heard[0].second - heard[0].first, 1.8);
    EXPECT_LT(heard[0].second - heard[0].first, 2.6);
    EXPECT_GT(heard[1].first - heard[0].first, 2.8);
    EXPECT_LT(heard[1].first - heard[0].first, 3.6);
    // Each time from its beginning (the camera's jumps are cuts, which bend
    // no pitch).
    for (const auto& segment : heard) {
        // 0.05 to 0.3 s after each start falls in the 440 Hz part and 0.55 to 1.1 s in the 880 Hz
        // part, which shows that playback starts again from the beginning at each entry.
        EXPECT_NEAR(mix.frequency(segment.first + 0.05, segment.first + 0.3), 440.0, 10.0);
        EXPECT_NEAR(mix.frequency(segment.first + 0.55, segment.first + 1.1), 880.0, 10.0);
    }
}

TEST_F(SoundRun, MinimisingTheWindowMutesUntilItIsRestored) {
    writeTone("hum.wav", 1.0, 440.0, 0.5);
    writeTextFile(file("alsoft.conf"), "[general]\ndrivers=wave\n[wave]\nfile=" + file("mix.wav") + "\n");
    writeTextFile(file("run.lua"), "function init()\n  hum = createSample('hum')\n"
                                   "  loadSample(hum, '" + file("hum.wav") + "', false)\n"
                                   "  playSample(hum, 0, 1, 0)\n  print('hum playing')\nend\n");
    // The script's print reaches this log, which the session polls to know when the sound is
    // playing.
    const std::string log = home.path() + kProfile + "log.txt";
    // A real X window, unmapped (minimised) and mapped again once the
    // script plays.
    writeTextFile(file("session.sh"),
                  "cd '" TOLVEX_DIST_DIR "'\n"
                  "HOME='" + home.path() + "' TOLVEX_HEADLESS=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=wave "
                  "ALSOFT_CONF='" + file("alsoft.conf") + "' ./tolvex -script '" + file("run.lua") +
                  "' > '" + file("out.txt") + "' 2>&1 &\n"
                  "engine=$!\n"
                  "for i in $(seq 1 600); do grep -q 'hum playing' '" + log + "' 2>/dev/null && break; sleep 0.1; done\n"
                  "sleep 2\n"
                  "xdotool search --name TOLVEX windowunmap\n"
                  "sleep 2\n"
                  "xdotool search --name TOLVEX windowmap\n"
                  "sleep 2\n"
                  "kill -TERM $engine\n"
                  "wait $engine\n"
                  "echo \"status $?\" >> '" + file("out.txt") + "'\n");
    // xvfb-run supplies a real X server; the engine's own exit status is appended to out.txt as
    // "status N".
    ASSERT_EQ(std::system(("xvfb-run -a -s '-screen 0 1024x768x24 -noreset' sh '" + file("session.sh") + "'").c_str()),
              0);
    EXPECT_NE(readTextFile(file("out.txt")).find("status 0"), std::string::npos) << readTextFile(file("out.txt"));
    const MixedSound mix = recording();
    const auto heard = mix.segments(0.05, 0.3);
    ASSERT_EQ(heard.size(), 2u);
    // The gap between the two stretches matches the 2 s the window was unmapped; each stretch
    // lasts more than 1 s.
    EXPECT_NEAR(heard[1].first - heard[0].second, 2.0, 0.4);
    EXPECT_GT(heard[0].second - heard[0].first, 1.0);
    EXPECT_GT(heard[1].second - heard[1].first, 1.0);
}

// Every sound function, called on a game that runs without sound.
const char* const kEverySoundFunction =
    "function init()\n"
    "  local s = createSample('s') loadSample(s, 'missing.wav', true) playSample(s, 0, 1, 0)\n"
    "  stopSample(s) setSamplePitch(s, 2) setSampleVolume(s, 1) setSampleVelocity(s, 1, 2, 3)\n"
    "  enableSampleFX(s, 3) disableSampleFX(s) enableSampleFilter(s, 1, 1, 1, 0.5) disableSampleFilter(s)\n"
    "  print('sample ', getSamplePitch(s), ' ', getSampleVolume(s), ' ', getSampleDuration(s), ' ', getSampleVelocity(s))\n"
    "  local w = createSample('w') loadSample(w, SOUND, false) playSample(w, 1, 1, 0)\n"
    "  print('loaded ', getSampleDuration(w))\n"
    "  local m = createStreamedSample('m') loadStreamedSample(m, MUSIC) playStreamedSample(m, 0)\n"
    "  pauseStreamedSample(m) resumeStreamedSample(m) setStreamedSampleVolume(m, 0.5)\n"
    "  print('music ', getStreamedSampleVolume(m)) stopStreamedSample(m)\n"
    "  local a = createAudioSource('a', SOUND, 10, 3, 1, 0) link(getRootNode(), a)\n"
    "  print('audio source ', getAudioSourceSample(a) ~= 0, ' ', getAudioSourceSample(getRootNode()))\n"
    "end\n"
    "local frames = 0\n"
    "function update() frames = frames + 1 if frames == 30 then print('still running') requestExit() end end\n";

TEST_F(SoundRun, WithoutSoundEveryFunctionWorksAndTheGameRunsOn) {
    writeTone("tone.wav", 0.5, 440.0, 0.5);
    // A stereo 0.5 s, 300 Hz Ogg for the streamed sample.
    sox("-n -r 22050 -c 2 '" + file("music.ogg") + "' synth 0.5 sine 300");
    const std::string script = "SOUND = '" + file("tone.wav") + "' MUSIC = '" + file("music.ogg") + "'\n" +
                               kEverySoundFunction;
    writeTextFile(file("run.lua"), script);
    struct Case {
        // Case: a label, whether game.xml turns audio off, the OpenAL Soft output to use, and the
        // log text expected in that setup.
        const char* name;
        bool soundOff;
        const char* drivers;
        const char* notice;
    } cases[] = {{"switched off", true, "null", "Sound\n  Driver: NULL\n"},
                 {"no output", false, "no-such-output",
                  "Warning: No sound output could be opened (OpenAL), the game runs without sound\nSound\n"
                  "  Driver: NULL\n"},
                 {"with sound", false, "null", "  Driver: OpenAL\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseHome;
        const std::string profile = caseHome.path() + kProfile;
        ASSERT_EQ(std::system(("mkdir -p '" + profile + "'").c_str()), 0);
        // Each run gets a fresh profile holding the shipped game.xml, with audio switched off only
        // in the first case.
        std::string settings = readTextFile(TOLVEX_DIST_DIR "/game.xml");
        const size_t audio = settings.find("<audio enable=\"true\" />");
        ASSERT_NE(audio, std::string::npos);
        if (c.soundOff) settings.replace(audio, 24, "<audio enable=\"false\" />");
        writeTextFile(profile + "game.xml", settings);
        EngineRun engine(caseHome.path());
        // "null" is OpenAL Soft's null output; an output name it does not know makes the engine
        // fall back to the NULL driver with a warning.
        engine.setEnv("ALSOFT_DRIVERS", c.drivers);
        engine.setEnv("SDL_VIDEODRIVER", "offscreen");
        EngineResult result = engine.run({"-script", file("run.lua")}, 60000);
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string& log = result.out;
        EXPECT_NE(log.find(c.notice), std::string::npos) << log;
        EXPECT_NE(log.find("Error: Can't load sample missing.wav. \n"), std::string::npos) << log;
        // The created audio source has a sample, while the root node, which is not one, gives 0.
        EXPECT_NE(log.find("audio source true 0\n"), std::string::npos) << log;
        EXPECT_NE(log.find("still running\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("AL: error"), std::string::npos) << log;
        // Only OpenAL on the null output with sound switched on reports the loaded tone's 0.5 s,
        // as 500 ms; every other setup reports 0.
        const bool silent = c.drivers != std::string("null") || c.soundOff;
        EXPECT_NE(log.find(silent ? "loaded 0\n" : "loaded 500\n"), std::string::npos) << log;
    }
}

}  // namespace
