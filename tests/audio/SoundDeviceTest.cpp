// The OpenAL device against OpenAL Soft (its null output and its loopback
// device, whose AL state the tests read back), the silent device and the
// statistics text.
#include "AudioTestSupport.h"
#include "audio/AudioBufferDesc.h"
#include "audio/AudioFormat.h"
#include "audio/AudioSourceDesc.h"
#include "audio/AudioStatsText.h"
#include "audio/IAudioBuffer.h"
#include "audio/IAudioSource.h"
#include "audio/IStreamedData.h"
#include "audio/NullAudioDevice.h"
#include "audio/OpenALAudioBaseSource.h"
#include "audio/ReverbSlot.h"
#include "audio/SoundDeviceHolder.h"
#include "audio/SoundDeviceKind.h"

#include <AL/al.h>
#include <AL/efx.h>

namespace {

// Returns the AL source name behind an OpenAL source, or 0 when the object is not an
// OpenALAudioBaseSource; the tests below read 0 as "holds no voice".
ALuint voiceOf(const std::unique_ptr<IAudioSource>& source) {
    auto* al = dynamic_cast<OpenALAudioBaseSource*>(source.get());
    return al ? al->getVoice() : 0;
}

float sourceFloat(ALuint voice, ALenum what) {
    // Starts at -1, so a query that writes nothing does not pass for a real 0.
    ALfloat v = -1.0f;
    alGetSourcef(voice, what, &v);
    return v;
}

int sourceInt(ALuint voice, ALenum what) {
    // Starts at -1 for the same reason as sourceFloat.
    ALint v = -1;
    alGetSourcei(voice, what, &v);
    return v;
}

// Builds buffers and sources on the fixture's device, so each test talks to the OpenAL device
// through its public interface and then checks the result in AL state, the log and the device
// counters.
class SoundDevice : public AudioTest {
protected:
    // A static buffer of a tone, `seconds` long.
    std::unique_ptr<IAudioBuffer> buffer(double seconds, int channels = 1) {
        // 16-bit samples at 22050 Hz: a tone of 1.0 s in mono is 22050 × 2 = 44100 bytes, which
        // the counters test relies on. pcm is a member, so desc.data still points at live bytes
        // after this call returns, but each call replaces the samples of the one before.
        pcm = testsound::tone(channels, 16, 22050, seconds, 440.0);
        AudioBufferDesc desc;
        // Only 1 picks mono; any other channel count is labelled Stereo16.
        desc.format = channels == 1 ? audioformat::Mono16 : audioformat::Stereo16;
        desc.frequency = 22050;
        desc.channels = channels;
        desc.data = pcm.data();
        desc.size = static_cast<int>(pcm.size());
        return device->createBuffer(desc);
    }
    std::unique_ptr<IAudioSource> source(IAudioBuffer* b, bool is3D) {
        AudioSourceDesc desc;
        desc.buffer = b;
        desc.is3D = is3D;
        return device->createSource(desc);
    }
    // The device's reverb slot, through which the tests see sends, direct filters and the loaded
    // reverb set; the returned pointer is dereferenced without a check.
    ReverbSlot& mixer() { return *device->getMixerSlot(); }

    std::vector<uint8_t> pcm;
};

// A reader of silence for streamed buffers.
struct SilentReader : IStreamedData {
    // Fills all `count` bytes with zeros and reports every one of them read, so the stream never
    // runs dry.
    int read(int count, void* destination) override {
        std::memset(destination, 0, static_cast<size_t>(count));
        return count;
    }
    // The counters test expects this streamed buffer to add 2 × 1000 bytes to the buffer memory.
    int getChunkSize() const override { return 1000; }
    // Every position reads the same silence, so there is nothing to reset.
    void rewind() override {}
};

TEST(SoundDeviceStart, OpenAlOnTheNullOutputLogsItsStartUp) {
    LogCapture log;
    SoundDeviceHolder holder;
    ISoundDevice* device = holder.select(sounddevicekind::GenericSoftware);
    ASSERT_EQ(holder.getKind(), sounddevicekind::GenericSoftware) << log.text();
    // Position 0 means the log begins with this text, not merely contains it.
    EXPECT_EQ(log.text().find("Sound\n  Driver: OpenAL\n  Device:  "), 0u) << log.text();
    EXPECT_TRUE(log.contains("\n  Version: 1.1\n  Max. sources: 512\n")) << log.text();
    EXPECT_TRUE(log.contains("  ALC_FREQUENCY = 44100\n")) << log.text();
    EXPECT_TRUE(log.contains("  ALC_MONO_SOURCES = 512\n  ALC_STEREO_SOURCES = 0\n")) << log.text();
    EXPECT_TRUE(log.contains("  EFX extensions initialized \n  Generated 4 Aux Effect Slot(s)\n")) << log.text();
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
    EXPECT_EQ(device->getNumEffectSlots(), 4);
    EXPECT_FALSE(device->hasError());
    EXPECT_FLOAT_EQ(device->getDopplerFactor(), 1.0f);
    EXPECT_FLOAT_EQ(device->getListenerGain(), 1.0f);
    int major = 0, minor = 0;
    device->getVersion(major, minor);
    // Folds the two out-values into one number, so 1.1 gives 11.
    EXPECT_EQ(major * 10 + minor, 11);
    device->setListenerGain(0.25f);
    EXPECT_FLOAT_EQ(device->getListenerGain(), 0.25f);
    // Selecting another kind replaces the device.
    log.clear();
    holder.select(sounddevicekind::Silent);
    // Exact equality: the switch logs only the new driver's lines.
    EXPECT_EQ(log.text(), "Sound\n  Driver: NULL\n");
}

TEST(SoundDeviceStart, TheSilentDeviceAnswersWithItsFixedValues) {
    NullAudioDevice device;
    EXPECT_EQ(device.getVendor(), "TOLVEX");
    EXPECT_EQ(device.getRenderer(), "NullAudioDevice");
    int major = 1, minor = 1;
    // Starting the out-values at 1 shows that the silent device writes 0 into both.
    device.getVersion(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_FLOAT_EQ(device.getSpeedOfSound(), 343.3f);
    EXPECT_EQ(device.getDopplerFactor(), 0.0f);
    EXPECT_EQ(device.getListenerGain(), 0.0f);
    EXPECT_FALSE(device.hasError());
    // With every counter at 0, the text still lists each line, memory included at 0.00 MB.
    EXPECT_EQ(formatAudioStats(device), "Audio Stats\n\nSources 0 Max 0\nBuffers 0 Max 0\nStreamed Buffers 0 Max 0\n"
                                        "Buffer memory    0.00 MB max:    0.00 MB\nSFX slots 0\n\n");
    AudioBufferDesc desc;
    desc.format = audioformat::Stereo8;
    desc.frequency = 11025;
    // The buffer keeps its format and frequency but, given no data, a duration of 0.
    std::unique_ptr<IAudioBuffer> buffer = device.createBuffer(desc);
    EXPECT_EQ(buffer->getFormat(), audioformat::Stereo8);
    EXPECT_EQ(buffer->getFrequency(), 11025);
    EXPECT_EQ(buffer->getDuration(), 0.0f);
    AudioSourceDesc sourceDesc;
    sourceDesc.buffer = buffer.get();
    std::unique_ptr<IAudioSource> source = device.createSource(sourceDesc);
    // Play and volume calls are accepted but change nothing: the source never plays and its volume
    // stays 0, not the 0.7 just set.
    source->play(1.0f, 1.0f, 1, 0.0f);
    source->setVolume(0.7f);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getPitch(), 1.0f);
    EXPECT_EQ(source->getVolume(), 0.0f);
    EXPECT_EQ(source->getRange(), 0.0f);
    EXPECT_EQ(source->getBuffer(), buffer.get());
}

TEST(AudioStatsText, ShowsEachCounterWithItsPeak) {
    struct Counters : NullAudioDevice {
        int getNumSources() const override { return 3; }
        int getMaxNumSources() const override { return 7; }
        int getNumStaticBuffers() const override { return 2; }
        int getMaxNumStaticBuffers() const override { return 5; }
        int getNumStreamedBuffers() const override { return 1; }
        int getMaxNumStreamedBuffers() const override { return 2; }
        int getNumEffectSlots() const override { return 4; }
        // 1572864 bytes / 1048576 = 1.50 MB and 12845056 / 1048576 = 12.25 MB, each printed with
        // two decimals, right-aligned.
        int64_t getBufferMemory() const override { return 1572864; }
        int64_t getMaxBufferMemory() const override { return 12845056; }
    } device;
    EXPECT_EQ(formatAudioStats(device),
              "Audio Stats\n\nSources 3 Max 7\nBuffers 2 Max 5\nStreamed Buffers 1 Max 2\n"
              "Buffer memory    1.50 MB max:   12.25 MB\nSFX slots 4\n\n");
}

TEST_F(SoundDevice, VolumeAndPitchAreClampedAndAppliedToTheVoice) {
    auto b = buffer(0.5);
    auto s = source(b.get(), true);
    s->play(1.0f, 1.0f, 1, 0.0f);
    ASSERT_NE(voiceOf(s), 0u);
    struct Case {
        float given, volume, pitch;
    } cases[] = {{-1.0f, 0.0f, 0.5f}, {0.1f, 0.1f, 0.5f}, {1.3f, 1.3f, 1.3f}, {5.0f, 5.0f, 2.0f}};
    for (const Case& c : cases) {
        s->setVolume(c.given);
        s->setPitch(c.given);
        EXPECT_FLOAT_EQ(s->getVolume(), c.volume) << c.given;
        EXPECT_FLOAT_EQ(s->getPitch(), c.pitch) << c.given;
        // The clamped values reach the AL voice, not just the getters.
        EXPECT_FLOAT_EQ(sourceFloat(voiceOf(s), AL_GAIN), c.volume) << c.given;
        EXPECT_FLOAT_EQ(sourceFloat(voiceOf(s), AL_PITCH), c.pitch) << c.given;
    }
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
    // An AL failure names the pitch as it was given.
    ALuint voice = voiceOf(s);
    // Deleting the AL source under the object makes the next AL call on it fail.
    alDeleteSources(1, &voice);
    s->setPitch(5.0f);
    EXPECT_TRUE(log.contains("AL: error ... ")) << log.text();
    // The message carries 5, the value given, not the clamped 2.
    EXPECT_TRUE(log.contains("\nError: Setting pitch properties (OpenAL), value: 5\n")) << log.text();
}

TEST_F(SoundDevice, RangeSetsTheRollOffThatFadesToAGainOfFivePercent) {
    auto b = buffer(0.5);
    struct Case {
        float inner, range, rolloff;
    } cases[] = {{1.0f, 10.0f, 19.0f / 9.0f}, {10.0f, 10.0f, 0.0f}, {12.0f, 10.0f, 0.0f}, {3.3f, 10.0f, 62.7f / 6.7f}};
    for (const Case& c : cases) {
        auto s = source(b.get(), true);
        // Set before the voice exists: applied when it is made.
        s->setInnerRange(c.inner);
        s->setRange(c.range);
        s->play(1.0f, 1.0f, 1, 0.0f);
        const ALuint voice = voiceOf(s);
        EXPECT_NEAR(sourceFloat(voice, AL_ROLLOFF_FACTOR), c.rolloff, 1e-4) << c.inner << " " << c.range;
        EXPECT_FLOAT_EQ(sourceFloat(voice, AL_REFERENCE_DISTANCE), c.inner);
        EXPECT_FLOAT_EQ(sourceFloat(voice, AL_MAX_DISTANCE), c.range);
    }
    EXPECT_NEAR(OpenALAudioBaseSource::rolloffFactor(1.0f, 10.0f), 2.111f, 1e-3);
    // The formula above holds only under this distance model.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
}

// A flat source drops its position and velocity, sits at the listener (relative, at the origin)
// and has no rolloff, so moving the listener never changes it; a 3D source keeps its position in
// absolute coordinates.
TEST_F(SoundDevice, TwoDimensionalSourcesIgnoreTheirPosition) {
    auto b = buffer(0.5);
    auto flat = source(b.get(), false);
    auto placed = source(b.get(), true);
    for (auto* s : {flat.get(), placed.get()}) {
        s->setPosition(Vector3(1, 2, 3));
        s->setVelocity(Vector3(4, 5, 6));
        s->play(1.0f, 1.0f, 1, 0.0f);
    }
    EXPECT_EQ(flat->getPosition(), Vector3());
    EXPECT_EQ(flat->getVelocity(), Vector3());
    ALfloat p[3] = {-1, -1, -1};
    alGetSourcefv(voiceOf(flat), AL_POSITION, p);
    EXPECT_EQ(Vector3(p[0], p[1], p[2]), Vector3());
    EXPECT_EQ(sourceInt(voiceOf(flat), AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(sourceFloat(voiceOf(flat), AL_ROLLOFF_FACTOR), 0.0f);
    EXPECT_EQ(placed->getPosition(), Vector3(1, 2, 3));
    alGetSourcefv(voiceOf(placed), AL_POSITION, p);
    EXPECT_EQ(Vector3(p[0], p[1], p[2]), Vector3(1, 2, 3));
    EXPECT_EQ(sourceInt(voiceOf(placed), AL_SOURCE_RELATIVE), AL_FALSE);
}

// The third play argument is 1 for the looping sources and 0 for the one-shots; the 0.05 s sound
// ends well within the 0.3 s rendered.
TEST_F(SoundDevice, FinishedSourcesGiveTheirVoiceBackAtTheNextAcquisition) {
    auto longSound = buffer(1.0);
    auto shortSound = buffer(0.05);
    auto looping = source(longSound.get(), true);
    auto finished = source(shortSound.get(), true);
    auto paused = source(shortSound.get(), true);
    auto stopped = source(longSound.get(), true);
    finished->enableFX(27);
    looping->play(1.0f, 1.0f, 1, 0.0f);
    finished->play(1.0f, 1.0f, 0, 0.0f);
    paused->play(1.0f, 1.0f, 0, 0.0f);
    paused->pause();
    stopped->play(1.0f, 1.0f, 1, 0.0f);
    stopped->stop();
    const ALuint finishedVoice = voiceOf(finished);
    EXPECT_TRUE(mixer().hasSend(finishedVoice));
    render(0.3);
    EXPECT_FALSE(finished->isPlaying());
    // The finished source has stopped, but its voice is still counted: nothing is reclaimed until
    // a voice is next acquired.
    EXPECT_EQ(device->getVoicePool().getNumVoices(), 4);

    // Any acquisition reclaims what has finished or was stopped; looping
    // and paused sources keep theirs.
    auto other = source(longSound.get(), false);
    // This acquisition frees the finished and stopped voices and takes one, so the pool goes from
    // 4 to 4 − 2 + 1 = 3.
    other->play(1.0f, 1.0f, 0, 0.0f);
    EXPECT_EQ(voiceOf(finished), 0u);
    EXPECT_EQ(voiceOf(stopped), 0u);
    EXPECT_NE(voiceOf(looping), 0u);
    EXPECT_NE(voiceOf(paused), 0u);
    // Reclaiming a voice also removes its reverb send.
    EXPECT_FALSE(mixer().hasSend(finishedVoice));
    EXPECT_EQ(device->getVoicePool().getNumVoices(), 3);
    paused->resume();
    EXPECT_TRUE(paused->isPlaying());

    // Played again: a fresh voice, with its reverb again.
    finished->play(1.0f, 1.0f, 0, 0.0f);
    ASSERT_NE(voiceOf(finished), 0u);
    EXPECT_TRUE(mixer().hasSend(voiceOf(finished)));
    // The reverb set enabled with preset 27 is still the one loaded in the slot.
    EXPECT_TRUE(mixer().getParameters() == ReverbParameters::preset(27));
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
}

TEST_F(SoundDevice, APlayWithoutAFreeVoiceIsSilentWithOneLine) {
    auto b = buffer(0.5);
    std::vector<std::unique_ptr<IAudioSource>> holders;
    // Paused sources keep their voices, so this fills the pool with voices that no acquisition can
    // reclaim.
    for (int i = 0; i < OpenALSoundDevice::kMonoSources; ++i) {
        holders.push_back(source(b.get(), true));
        holders.back()->play(1.0f, 1.0f, 1, 0.0f);
        holders.back()->pause();
    }
    EXPECT_EQ(device->getVoicePool().getNumVoices(), 512);
    auto extra = source(b.get(), true);
    // With no voice to take, the play is skipped; the volume and stop calls that follow, made on a
    // source with no voice, raise no AL error and add no second warning.
    extra->play(1.0f, 1.0f, 0, 0.0f);
    extra->setVolume(0.5f);
    extra->stop();
    EXPECT_EQ(voiceOf(extra), 0u);
    EXPECT_EQ(log.count("Warning: No free sound voice, the sound is not played (OpenAL)\n"), 1u) << log.text();
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
    // One going away makes room.
    holders.pop_back();
    extra->play(1.0f, 1.0f, 0, 0.0f);
    EXPECT_TRUE(extra->isPlaying());
}

TEST_F(SoundDevice, PresetsAndTheInitialReverbSet) {
    const ReverbParameters initial;
    // Preset 0 and numbers outside 1 to kPresetCount, negative ones included, all give the initial
    // set.
    EXPECT_TRUE(ReverbParameters::preset(0) == initial);
    EXPECT_TRUE(ReverbParameters::preset(69) == initial);
    EXPECT_TRUE(ReverbParameters::preset(-3) == initial);
    EXPECT_FLOAT_EQ(initial.gain, 0.32f);
    EXPECT_FLOAT_EQ(initial.lateReverbGain, 1.259f);
    const ReverbParameters castle = ReverbParameters::preset(27);
    EXPECT_FLOAT_EQ(castle.density, 1.0f);
    EXPECT_FLOAT_EQ(castle.diffusion, 0.89f);
    EXPECT_FLOAT_EQ(castle.gain, 0.3162f);
    EXPECT_FLOAT_EQ(castle.gainHF, 0.3981f);
    EXPECT_FLOAT_EQ(castle.gainLF, 0.1f);
    EXPECT_FLOAT_EQ(castle.decayTime, 1.22f);
    // Each preset differs from the initial set and from the preset just before it, yet all share
    // the same air absorption value.
    for (int n = 1; n <= ReverbParameters::kPresetCount; ++n) {
        const ReverbParameters p = ReverbParameters::preset(n);
        EXPECT_FLOAT_EQ(p.airAbsorptionGainHF, 0.99426f) << n;
        EXPECT_FALSE(p == initial) << n;
        if (n > 1) {
            EXPECT_FALSE(p == ReverbParameters::preset(n - 1)) << n;
        }
    }
    // The slot loads a set once and again only when it changes.
    auto b = buffer(0.5);
    auto first = source(b.get(), true);
    auto second = source(b.get(), true);
    first->enableFX(8);
    second->enableFX(8);
    first->play(1.0f, 1.0f, 1, 0.0f);
    second->play(1.0f, 1.0f, 1, 0.0f);
    EXPECT_TRUE(mixer().getParameters() == ReverbParameters::preset(8));
    second->disableFX();
    // Disabling the effect removes only this voice's send; the other source using the same preset
    // keeps its own.
    EXPECT_FALSE(mixer().hasSend(voiceOf(second)));
    EXPECT_TRUE(mixer().hasSend(voiceOf(first)));
    EXPECT_FALSE(log.contains("Error")) << log.text();
}

TEST_F(SoundDevice, EqualFiltersShareOneAlFilter) {
    auto b = buffer(0.5);
    FilterParameters lowPass;
    lowPass.gain = 0.5f;
    lowPass.gainHF = 0.25f;
    FilterParameters highPass = lowPass;
    highPass.type = FilterParameters::HighPass;
    auto a = source(b.get(), true);
    auto c = source(b.get(), true);
    auto d = source(b.get(), true);
    // Enabled before the source holds a voice: kept and applied at play.
    a->enableFilter(lowPass);
    EXPECT_FALSE(log.contains("Error")) << log.text();
    for (auto* s : {a.get(), c.get(), d.get()}) s->play(1.0f, 1.0f, 1, 0.0f);
    c->enableFilter(lowPass);
    d->enableFilter(highPass);
    // Equal parameters map to one AL filter: a and c share the low-pass and d has the high-pass, 2
    // in all.
    EXPECT_EQ(mixer().getFilterCount(), 2u);
    EXPECT_NE(mixer().findFilter(lowPass), 0u);
    // A filter lookup by parameters gives 0 for none, so a nonzero result means the low-pass
    // exists.
    EXPECT_NE(mixer().findFilter(lowPass), mixer().findFilter(highPass));
    EXPECT_TRUE(mixer().hasDirectFilter(voiceOf(a)));
    EXPECT_TRUE(mixer().hasDirectFilter(voiceOf(c)));
    c->disableFilter();
    // Disabling removes c's direct filter; a, which uses the same AL filter, is not checked here.
    EXPECT_FALSE(mixer().hasDirectFilter(voiceOf(c)));
    // An unknown type makes no filter.
    FilterParameters odd = lowPass;
    odd.type = 9;
    d->enableFilter(odd);
    // Type 9 is neither low- nor high-pass, so no third AL filter is made and no AL error is
    // raised.
    EXPECT_EQ(mixer().getFilterCount(), 2u);
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
}

TEST_F(SoundDevice, CountersFollowBuffersAndSourcesWithTheirPeaks) {
    auto first = buffer(1.0);   // 44100 bytes
    auto second = buffer(0.5);  // 22050 bytes
    SilentReader reader;
    AudioBufferDesc streamedDesc;
    streamedDesc.format = audioformat::Mono16;
    streamedDesc.frequency = 22050;
    streamedDesc.streamReader = &reader;
    std::unique_ptr<IAudioBuffer> streamed = device->createBuffer(streamedDesc);
    auto a = source(first.get(), true);
    auto s = source(streamed.get(), false);
    EXPECT_EQ(device->getNumSources(), 2);
    EXPECT_EQ(device->getNumStaticBuffers(), 2);
    EXPECT_EQ(device->getNumStreamedBuffers(), 1);
    // Two static buffers by their byte sizes plus the streamed one at 2 × 1000 bytes.
    EXPECT_EQ(device->getBufferMemory(), 44100 + 22050 + 2 * 1000);
    EXPECT_EQ(first->getSize(), 44100);
    // Durations are in milliseconds: 1.0 s gives 1000.
    EXPECT_FLOAT_EQ(first->getDuration(), 1000.0f);
    EXPECT_EQ(first->getFormat(), AL_FORMAT_MONO16);
    // Destroying a source or buffer lowers the current counts while the peaks stay.
    s.reset();
    second.reset();
    EXPECT_EQ(device->getNumSources(), 1);
    EXPECT_EQ(device->getMaxNumSources(), 2);
    EXPECT_EQ(device->getNumStaticBuffers(), 1);
    EXPECT_EQ(device->getMaxNumStaticBuffers(), 2);
    EXPECT_EQ(device->getBufferMemory(), 44100);
    EXPECT_EQ(device->getMaxBufferMemory(), 44100 + 22050 + 2000);
    // 44100 / 1048576 ≈ 0.042 shows as 0.04 and the peak 68150 / 1048576 ≈ 0.065 as 0.06; the
    // streamed buffer was never destroyed, so its peak is 1.
    EXPECT_EQ(formatAudioStats(*device), "Audio Stats\n\nSources 1 Max 2\nBuffers 1 Max 2\nStreamed Buffers 1 Max 1\n"
                                         "Buffer memory    0.04 MB max:    0.06 MB\nSFX slots 4\n\n");
}

TEST_F(SoundDevice, DestroyingABufferOrSourceWhilePlayingIsSafe) {
    auto b = buffer(1.0);
    auto keeps = source(b.get(), true);
    auto goes = source(b.get(), true);
    keeps->play(1.0f, 1.0f, 1, 0.0f);
    goes->play(1.0f, 1.0f, 1, 0.0f);
    // Destroying a playing source gives its voice back, leaving only the one held by `keeps`.
    goes.reset();
    EXPECT_EQ(device->getVoicePool().getNumVoices(), 1);
    // The buffer goes first: its source stops and lets go of it.
    b.reset();
    EXPECT_EQ(keeps->getBuffer(), nullptr);
    EXPECT_FALSE(keeps->isPlaying());
    // Playing a source whose buffer is gone raises no AL error and leaves the pool count at 1.
    keeps->play(1.0f, 1.0f, 1, 0.0f);
    render(0.1);
    EXPECT_EQ(device->getVoicePool().getNumVoices(), 1);
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
    keeps.reset();
    EXPECT_EQ(device->getNumSources(), 0);
}

}  // namespace
