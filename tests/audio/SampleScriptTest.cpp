// The Sample and StreamedSample script functions in a Lua state, on the
// loopback device.
#include "AudioTestSupport.h"
#include "audio/AudioScriptFunctions.h"
#include "audio/IAudioSource.h"
#include "audio/OpenALAudioBaseSource.h"
#include "audio/Sample.h"
#include "base/util/EntityRegistry.h"
#include "script/CoreScriptFunctions.h"
#include "script/LuaScriptSystem.h"

#include <AL/al.h>
#include <lua.hpp>

namespace {

// Each test gets a fresh Lua state with the core and audio functions, a 2 s mono WAV and a 1 s
// stereo Ogg.
class SampleScripts : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        scripts = std::make_unique<LuaScriptSystem>(false);
        registerCoreScriptFunctions(*scripts);
        registerAudioScriptFunctions(*scripts, services());
        testsound::WavLayout layout;
        writeWav("two.wav", layout, testsound::tone(1, 16, 22050, 2.0, 440.0));
        sox("-n -r 22050 -c 2 '" + path("music.ogg") + "' synth 1 sine 300");
    }
    // The Lua state goes first, then the objects the scripts created, and only then the base
    // tear-down, which shuts down the resource manager and the device.
    void TearDown() override {
        scripts.reset();
        destroyScriptObjects();
        AudioTest::TearDown();
    }
    // The result is ignored; script errors show up in the log.
    void run(const std::string& code) { scripts->loadBuffer(code.data(), code.size(), "test.lua", nullptr); }
    // lua_tonumber gives 0 for a nil or non-numeric global, so a missing global reads as 0.
    double number(const char* global) {
        lua_getglobal(scripts->getLuaState(), global);
        const double v = lua_tonumber(scripts->getLuaState(), -1);
        lua_pop(scripts->getLuaState(), 1);
        return v;
    }
    // Follows the entity id in the global to the Sample, its OpenAL source and its AL voice, and
    // returns 0 when any step is missing.
    ALuint voiceOf(const char* global) {
        auto* sample = dynamic_cast<Sample*>(EntityRegistry::instance().lookup(static_cast<int>(number(global))));
        auto* source = sample ? dynamic_cast<OpenALAudioBaseSource*>(sample->getSource()) : nullptr;
        return source ? source->getVoice() : 0;
    }
    float voiceFloat(const char* global, ALenum what) {
        ALfloat v = -1.0f;
        alGetSourcef(voiceOf(global), what, &v);
        return v;
    }
    int voiceInt(const char* global, ALenum what) {
        ALint v = -1;
        alGetSourcei(voiceOf(global), what, &v);
        return v;
    }

    std::unique_ptr<LuaScriptSystem> scripts;
};

// The arguments to playSample are loops, volume and offset in milliseconds: loops 0 loops forever,
// and an offset of 1500 starts 1.5 s in.
TEST_F(SampleScripts, SampleFunctionsDriveTheirSource) {
    run("s = createSample('two')\n"
        "loadSample(s, '" + path("two.wav") + "', false)\n"
        "duration = getSampleDuration(s)\n"
        "playSample(s, 0, 0.5, 0)\n");
    EXPECT_NEAR(number("duration"), 2000.0, 0.1);
    EXPECT_EQ(voiceInt("s", AL_LOOPING), AL_TRUE) << "loops 0 loops forever";
    EXPECT_FLOAT_EQ(voiceFloat("s", AL_GAIN), 0.5f);
    run("playSample(s, 3, 1, 1500)");
    EXPECT_EQ(voiceInt("s", AL_LOOPING), AL_FALSE) << "any other count plays once";
    EXPECT_NEAR(voiceFloat("s", AL_SEC_OFFSET), 1.5f, 0.01f);
    run("setSamplePitch(s, 5) pitch = getSamplePitch(s)\n"
        "setSampleVolume(s, -1) volume = getSampleVolume(s)\n"
        "setSampleVelocity(s, 1, 2, 3) vx, vy, vz = getSampleVelocity(s)\n"
        "enableSampleFX(s, 27) disableSampleFX(s)\n"
        "enableSampleFilter(s, 1, 0.5, 1, 0.25) disableSampleFilter(s)\n"
        "stopSample(s)\n");
    // A pitch of 5 reads back as 2 and a volume of -1 as 0. The velocity check 100·vx + 10·vy + vz
    // = 123 verifies all three components and their order.
    EXPECT_FLOAT_EQ(number("pitch"), 2.0f);
    EXPECT_EQ(number("volume"), 0.0);
    EXPECT_EQ(number("vx") * 100 + number("vy") * 10 + number("vz"), 123.0);
    EXPECT_EQ(voiceInt("s", AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_FALSE(log.contains("Error")) << log.text();

    log.clear();
    // A second load into a loaded sample is refused with exactly that one error.
    run("loadSample(s, '" + path("two.wav") + "', true)");
    EXPECT_EQ(log.text(), "Error: Sample file already loaded, unload before loading another file.\n");
    log.clear();
    run("bad = createSample('bad')\n"
        "loadSample(bad, '" + path("missing.wav") + "', true)\n"
        "playSample(bad, 0, 1, 0) stopSample(bad) setSampleVolume(bad, 1)\n"
        "badDuration, badPitch, badVolume = getSampleDuration(bad), getSamplePitch(bad), getSampleVolume(bad)\n");
    // Only the two load errors appear: play, stop and set-volume on the unloaded sample log
    // nothing, and its getters return 0.
    EXPECT_EQ(log.text(), "Error: Can't load resource: " + path("missing.wav") + " (3D)\nError: Can't load sample " +
                              path("missing.wav") + ". \n");
    EXPECT_EQ(number("badDuration") + number("badPitch") + number("badVolume"), 0.0);
}

// Two sources play. After delete and a further 0.3 s of mixing, no source, streamed buffer or
// voice remains.
TEST_F(SampleScripts, DeletingPlayingSoundsIsSafe) {
    run("s = createSample('two') loadSample(s, '" + path("two.wav") + "', true) playSample(s, 0, 1, 0)\n"
        "m = createStreamedSample('music') loadStreamedSample(m, '" + path("music.ogg") + "')\n"
        "setStreamedSampleVolume(m, 0.25) musicVolume = getStreamedSampleVolume(m)\n"
        "playStreamedSample(m, 0)\n");
    EXPECT_FLOAT_EQ(number("musicVolume"), 0.25f);
    render(0.3);
    EXPECT_EQ(device->getNumSources(), 2);
    run("delete(s) delete(m)");
    render(0.3);
    EXPECT_EQ(device->getNumSources(), 0);
    EXPECT_EQ(device->getNumStreamedBuffers(), 0);
    EXPECT_EQ(device->getVoicePool().getNumVoices(), 0);
    // A deleted id is reported as unknown, and no OpenAL error is logged.
    run("playSample(s, 0, 1, 0)");
    EXPECT_TRUE(log.contains("Lua: Unknown entity id: ")) << log.text();
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
}

}  // namespace
