// Sound files written by the test (WAV by a small writer, Ogg Vorbis by
// sox) through the sample chunks, the WAV reader, the Vorbis decoder and
// the stream loader.
#include "AudioTestSupport.h"
#include "audio/AudioFormat.h"
#include "audio/OpenALAudioBaseBuffer.h"
#include "audio/AudioOGGLoader.h"
#include "audio/IAudioBuffer.h"
#include "audio/PcmData.h"
#include "audio/Sample.h"
#include "audio/SampleChunkSpat.h"
#include "audio/VorbisDecoder.h"
#include "audio/VorbisFileWrap.h"
#include "base/io/ArchiveFileLoader.h"
#include "base/io/MemoryBufferedFile.h"
#include "audio/StreamedSample.h"
#include "resource/ResourceType.h"

#include <AL/al.h>

#include <cstdio>

namespace {

using testsound::WavLayout;

// Loads through the resource manager and the loopback device set up by AudioTest.
class SampleFiles : public AudioTest {
protected:
    // The chunk of a file as a sample of that kind loads it (null when it
    // does not load); released at tear-down.
    SampleChunk* chunk(const std::string& name, bool spatial) {
        // The resource name combines the file and the spatial flag, so the flat and 3-D loads of
        // one file are separate resources. dynamic_cast yields null when nothing loads.
        const std::string file = path(name);
        Resource* r = ResourceManager::instance().load(SampleChunk::resourceName(file, spatial),
                                                       spatial ? resourcetype::SpatialSample : resourcetype::Sample,
                                                       &file, false);
        return dynamic_cast<SampleChunk*>(r);
    }
    // Asks OpenAL for its own byte count of the buffer, so the driver's copy can be compared with
    // what the engine reports. The query assumes an OpenAL-backed buffer.
    int alBufferSize(const IAudioBuffer* buffer) {
        ALint size = -1;
        alGetBufferi(static_cast<const OpenALAudioBaseBuffer*>(buffer)->getAlBuffer(), AL_SIZE, &size);
        return size;
    }
};

TEST_F(SampleFiles, WavLayoutsGiveTheirFormatSizeAndDuration) {
    struct Case {
        const char* name;
        WavLayout layout;
        int alFormat, spatialFormat;
        int bytesPerFrame;
    };
    // Defaults are mono, 16-bit and 22050 Hz; each case changes only the fields set below.
    WavLayout mono8, mono16, stereo8, stereo16, extensible, oddChunk;
    mono8.bits = 8;
    stereo8.bits = 8;
    stereo8.channels = 2;
    stereo16.channels = 2;
    extensible.extensible = true;
    extensible.channels = 2;
    oddChunk.oddChunkBeforeData = true;
    oddChunk.rate = 11025;
    const Case cases[] = {
        {"mono8.wav", mono8, AL_FORMAT_MONO8, AL_FORMAT_MONO8, 1},
        {"mono16.wav", mono16, AL_FORMAT_MONO16, AL_FORMAT_MONO16, 2},
        {"stereo8.wav", stereo8, AL_FORMAT_STEREO8, AL_FORMAT_MONO8, 2},
        {"stereo16.wav", stereo16, AL_FORMAT_STEREO16, AL_FORMAT_MONO16, 4},
        {"extensible.wav", extensible, AL_FORMAT_STEREO16, AL_FORMAT_MONO16, 4},
        {"odd.wav", oddChunk, AL_FORMAT_MONO16, AL_FORMAT_MONO16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pcm =
            testsound::tone(c.layout.channels, c.layout.bits, c.layout.rate, 0.25, 440.0);
        writeWav(c.name, c.layout, pcm);
        SampleChunk* flat = chunk(c.name, false);
        SampleChunk* spatial = chunk(c.name, true);
        ASSERT_TRUE(flat && spatial) << log.text();
        EXPECT_EQ(flat->getBuffer()->getFormat(), c.alFormat);
        EXPECT_EQ(flat->getBuffer()->getFrequency(), c.layout.rate);
        EXPECT_EQ(flat->getBuffer()->getSize(), static_cast<int>(pcm.size()));
        EXPECT_EQ(alBufferSize(flat->getBuffer()), static_cast<int>(pcm.size()));
        // Durations are in milliseconds.
        EXPECT_NEAR(flat->getBuffer()->getDuration(), 250.0f, 0.1f);
        // 3-D sounds are stored as mono: half the data of a stereo file.
        EXPECT_EQ(spatial->getBuffer()->getFormat(), c.spatialFormat);
        EXPECT_EQ(spatial->getBuffer()->getSize(), static_cast<int>(pcm.size()) / c.layout.channels);
        EXPECT_NEAR(spatial->getBuffer()->getDuration(), 250.0f, 0.1f);
    }
    EXPECT_FALSE(log.contains("Error")) << log.text();
}

// For 8-bit data, (200+101)/2 gives 150, (0+255)/2 gives 127, (255+255)/2 gives 255 and (1+0)/2
// gives 0. The fractions are dropped.
TEST_F(SampleFiles, DownMixAveragesTheChannelsExactly) {
    PcmData eight;
    eight.format = audioformat::Stereo8;
    eight.channels = 2;
    eight.bytes = {200, 101, 0, 255, 255, 255, 1, 0};
    eight.downmixToMono();
    EXPECT_EQ(eight.format, audioformat::Mono8);
    EXPECT_EQ(eight.channels, 1);
    EXPECT_EQ(eight.bytes, (std::vector<uint8_t>{150, 127, 255, 0}));

    PcmData sixteen;
    sixteen.format = audioformat::Stereo16;
    sixteen.channels = 2;
    // For 16-bit data, (-3+2)/2 gives 0, (-32768-32767)/2 gives -32767, (32767+32767)/2 gives
    // 32767, and (1000-999)/2 and (-1+0)/2 both give 0.
    const int16_t frames[] = {-3, 2, -32768, -32767, 32767, 32767, 1000, -999, -1, 0};
    sixteen.bytes.resize(sizeof(frames));
    std::memcpy(sixteen.bytes.data(), frames, sizeof(frames));
    sixteen.downmixToMono();
    EXPECT_EQ(sixteen.format, audioformat::Mono16);
    std::vector<int16_t> mixed(sixteen.bytes.size() / 2);
    std::memcpy(mixed.data(), sixteen.bytes.data(), sixteen.bytes.size());
    // Signed division truncates towards zero.
    EXPECT_EQ(mixed, (std::vector<int16_t>{0, -32767, 32767, 0, 0}));

    // Mono input passes through byte for byte.
    PcmData mono;
    mono.format = audioformat::Mono16;
    mono.channels = 1;
    mono.bytes = {1, 2, 3, 4};
    mono.downmixToMono();
    EXPECT_EQ(mono.bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// Each layout must be refused, must log exactly the load error, and must leave no static buffer on
// the device.
TEST_F(SampleFiles, DamagedWavFilesLoadNothingAndSaySo) {
    const std::vector<uint8_t> pcm = testsound::tone(1, 16, 22050, 0.1, 440.0);
    struct Case {
        const char* name;
        WavLayout layout;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        WavLayout l;
        change(l);
        cases.push_back({name, l});
    };
    // The data size claims almost 2 GiB for a 4410-byte body; the next case claims two bytes past
    // the end.
    add("bigdata.wav", [](WavLayout& l) { l.statedDataSize = 0x7ffffff0; });
    add("pastend.wav", [&](WavLayout& l) { l.statedDataSize = static_cast<int64_t>(pcm.size()) + 2; });
    add("nofmt.wav", [](WavLayout& l) { l.withFmt = false; });
    add("nodata.wav", [](WavLayout& l) { l.withData = false; });
    // Three channels, 24 bits, a zero rate and float data (tag 3) are each refused, both in the
    // plain fmt and in the extensible sub-format.
    add("channels.wav", [](WavLayout& l) { l.channels = 3; });
    add("bits.wav", [](WavLayout& l) { l.bits = 24; });
    add("rate.wav", [](WavLayout& l) { l.rate = 0; });
    add("float.wav", [](WavLayout& l) { l.formatTag = 3; });
    add("extfloat.wav", [](WavLayout& l) {
        l.extensible = true;
        l.subFormat = 3;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWav(c.name, c.layout, pcm);
        // Cleared for each case, so the message check applies to this file alone.
        log.clear();
        Sample sample("s", services());
        EXPECT_FALSE(sample.load(path(c.name), false));
        EXPECT_FALSE(sample.isLoaded());
        EXPECT_TRUE(log.contains("Error: Can't load sample " + path(c.name) + ". \n")) << log.text();
        EXPECT_EQ(device->getNumStaticBuffers(), 0);
    }
    // short.wav is 10 bytes that end inside the WAVE tag. missing.wav does not exist, and a .mp3
    // name has no loader; all of these fail as 3-D loads too.
    testsound::writeFile(path("short.wav"), {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A'});
    testsound::writeFile(path("text.wav"), std::vector<uint8_t>(64, 'x'));
    for (const char* name : {"short.wav", "text.wav", "missing.wav", "sound.mp3"}) {
        Sample sample("s", services());
        EXPECT_FALSE(sample.load(path(name), true)) << name;
    }
}

// One file has an upper-case extension; the other is Ogg data (-t ogg) under a name that ends in
// .wav.
TEST_F(SampleFiles, OggIsFoundAnywhereInTheNameAndSizedByItsFrames) {
    sox("-n -r 22050 -c 1 '" + path("Music.OGG") + "' synth 0.3 sine 440");
    sox("-n -r 44100 -c 2 -t ogg '" + path("sound.ogg.wav") + "' synth 0.5 sine 440 sine 660");
    SampleChunk* shortSound = chunk("Music.OGG", false);
    ASSERT_TRUE(shortSound) << log.text();
    EXPECT_EQ(shortSound->getBuffer()->getFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(shortSound->getBuffer()->getFrequency(), 22050);
    // Its exact length, not whole seconds.
    EXPECT_NEAR(shortSound->getBuffer()->getDuration(), 300.0f, 0.1f);
    SampleChunk* stereo = chunk("sound.ogg.wav", false);
    SampleChunk* spatial = chunk("sound.ogg.wav", true);
    ASSERT_TRUE(stereo && spatial) << log.text();
    EXPECT_EQ(stereo->getBuffer()->getFormat(), AL_FORMAT_STEREO16);
    // 0.5 s of stereo 16-bit audio at 44100 Hz is 22050 frames × 4 bytes, or 88200; the mono copy
    // is 44100 bytes.
    EXPECT_EQ(stereo->getBuffer()->getSize(), 44100 * 4 / 2);
    EXPECT_EQ(spatial->getBuffer()->getFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(spatial->getBuffer()->getSize(), 44100 * 2 / 2);

    // An Ogg that cannot be decoded still loads, silent.
    testsound::writeFile(path("broken.ogg"), std::vector<uint8_t>(100, 7));
    // A broken or missing Ogg still loads with zero duration, plays, and logs no error.
    for (const char* name : {"broken.ogg", "missing.ogg"}) {
        Sample sample("s", services());
        EXPECT_TRUE(sample.load(path(name), false)) << name;
        EXPECT_EQ(sample.getDuration(), 0.0f);
        sample.play(0, 1.0f, 0.0f);
    }
    EXPECT_FALSE(log.contains("Error")) << log.text();

    // Over the size limit: refused.
    VorbisDecoder decoder;
    ASSERT_TRUE(decoder.open(path("Music.OGG")));
    // 0.3 s at 22050 Hz is 6615 frames, or 13230 bytes of mono 16-bit.
    EXPECT_EQ(decoder.getTotalFrames(), 6615);
    PcmData pcm;
    // A limit two bytes short is refused, and a limit equal to the size is accepted, so the limit
    // includes its own value. The decoder is rewound before the second try.
    EXPECT_FALSE(decoder.decodeAll(pcm, 6615 * 2 - 2));
    ASSERT_TRUE(decoder.rewind());
    EXPECT_TRUE(decoder.decodeAll(pcm, 6615 * 2));
    EXPECT_EQ(pcm.bytes.size(), 6615u * 2u);
}

// A chunk is a quarter second in whole frames. Mono at 22050 Hz gives 5512.5 frames, rounded down
// to 5512, so 11024 bytes; stereo gives 5512 × 4 = 22048; 44100 Hz mono gives 11025 × 2 = 22050.
TEST_F(SampleFiles, StreamChunksAreAQuarterSecond) {
    struct Case {
        int rate, channels, chunk;
    } cases[] = {{44100, 1, 22050}, {22050, 1, 11024}, {44100, 2, 44100}, {22050, 2, 22048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.channels));
        EXPECT_EQ(AudioOGGLoader::chunkSizeFor(c.channels, c.rate), c.chunk);
        const std::string name = "stream" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + ".ogg";
        sox("-n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " '" + path(name) +
            "' synth 0.5 sine 300");
        AudioOGGLoader loader(path(name), *device);
        ASSERT_NE(loader.getBuffer(), nullptr);
        EXPECT_EQ(loader.getChunkSize(), c.chunk);
        // 0.5 s of audio holds rate/2 frames.
        EXPECT_EQ(loader.getTotalSamples(), c.rate / 2);
    }
    // Three channels have no chunk size, and such a loader, like one for a missing file, has no
    // buffer.
    EXPECT_EQ(AudioOGGLoader::chunkSizeFor(3, 44100), 0);
    sox("-n -r 22050 -c 3 '" + path("three.ogg") + "' synth 0.5 sine 300");
    AudioOGGLoader three(path("three.ogg"), *device);
    EXPECT_EQ(three.getBuffer(), nullptr);
    AudioOGGLoader missing(path("none.ogg"), *device);
    EXPECT_EQ(missing.getBuffer(), nullptr);
}

// Zips the sounds into pack.zip and removes the originals, so the "pack/..." paths can only be
// served by the archive loader.
TEST_F(SampleFiles, SoundsLoadAndStreamFromArchives) {
    ASSERT_EQ(std::system(("mkdir -p '" + path("content/sounds") + "'").c_str()), 0);
    testsound::WavLayout layout;
    testsound::writeFile(path("content/sounds/hum.wav"), testsound::wav(layout, testsound::tone(1, 16, 22050, 0.5, 220.0)));
    sox("-n -r 22050 -c 1 '" + path("content/sounds/music.ogg") + "' synth 0.5 sine 330");
    ASSERT_EQ(std::system(("cd '" + path("content") + "' && zip -q -r ../pack.zip sounds").c_str()), 0);
    ASSERT_EQ(std::system(("rm -r '" + path("content") + "'").c_str()), 0);
    FileSystem::instance().addFileLoader(std::make_unique<ArchiveFileLoader>(dir.path() + "/"));

    Sample wav("wav", services());
    Sample ogg("ogg", services());
    StreamedSample music("music", services());
    ASSERT_TRUE(wav.load("pack/sounds/hum.wav", true)) << log.text();
    ASSERT_TRUE(ogg.load("pack/sounds/music.ogg", false)) << log.text();
    ASSERT_TRUE(music.load("pack/sounds/music.ogg")) << log.text();
    EXPECT_NEAR(wav.getDuration(), 500.0f, 0.1f);
    EXPECT_NEAR(ogg.getDuration(), 500.0f, 0.1f);
    music.play(1);
    // Renders 1.5 s and expects about one second of it above 0.05 RMS in 10 ms windows, within 30
    // ms.
    EXPECT_NEAR(render(1.5).soundingSeconds(0.05), 1.0, 0.03);
}

// On a 1000-byte file, seeking -10 from the end gives 990, and a 50-byte read returns only 10.
// Seeking -500 from the current position gives 500. Seeks past the end or before the start return
// -1 and leave the position at 500.
TEST_F(SampleFiles, VorbisFileWrapSeeksFromTheEndBackwards) {
    auto file = std::make_unique<MemoryBufferedFile>(std::vector<uint8_t>(1000, 1));
    VorbisFileWrap wrap(std::move(file));
    const ov_callbacks callbacks = VorbisFileWrap::callbacks();
    EXPECT_EQ(callbacks.seek_func(&wrap, -10, SEEK_END), 0);
    EXPECT_EQ(callbacks.tell_func(&wrap), 990);
    uint8_t bytes[50];
    EXPECT_EQ(callbacks.read_func(bytes, 1, sizeof(bytes), &wrap), 10u);
    EXPECT_EQ(callbacks.tell_func(&wrap), 1000);
    EXPECT_EQ(callbacks.seek_func(&wrap, -500, SEEK_CUR), 0);
    EXPECT_EQ(callbacks.tell_func(&wrap), 500);
    EXPECT_EQ(callbacks.seek_func(&wrap, 5, SEEK_END), -1);
    EXPECT_EQ(callbacks.seek_func(&wrap, -1, SEEK_SET), -1);
    EXPECT_EQ(callbacks.tell_func(&wrap), 500);
}

}  // namespace
