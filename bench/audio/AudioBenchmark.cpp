// Sound on OpenAL Soft's null output, which mixes in real time on its own
// thread as a sound card would. Each figure comes with a baseline measured
// in the same run:
// - BM_AudioFrame/N: main-thread CPU per frame of the engine's sound work
//   (the audio-source pass every 100 ms, the listener, the stream service)
//   with N playing 3-D sources that move every frame; baseline: the bare
//   AL calls that move N voices as often (frame_us, bare_us, ratio), and
//   the frame that runs the pass (pass_frame_us).
// - BM_OggDecode: decoding a stereo 44.1 kHz Ogg Vorbis stream on one core
//   as the streams do, in quarter-second chunks (x_realtime); baseline:
//   libvorbisfile's own read loop on the same file (ratio).
// - BM_StreamService: the longest and the typical updateStreams with four
//   stereo streams playing, called every 100 ms (max_us, median_us);
//   baseline: decoding the four chunks in place (inplace_us).
// - BM_PlayBusyPool: playSample of a short sound while 500 voices are held
//   (64 of them playing, 100 reclaim candidates not yet finished)
//   (play_us); baseline: the bare AL calls of one play (bare_us, ratio).
// Run with --benchmark_repetitions=5 for min/median/max.
#include "support/BenchTiming.h"
#include "audio/AudioTestSupport.h"
#include "audio/AudioOGGLoader.h"
#include "audio/IAudioSource.h"
#include "audio/OpenALAudioBaseSource.h"
#include "audio/OpenALSoundDevice.h"
#include "audio/Sample.h"
#include "audio/SoundDeviceKind.h"
#include "audio/StreamedSample.h"
#include "audio/VorbisDecoder.h"
#include "audio/scene/AudioSource.h"
#include "audio/scene/AudioSourcePass.h"
#include "scenegraph/RenderContext.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unistd.h>

namespace {

using benchtiming::maximum;
using benchtiming::minimum;

double threadCpuUs() { return benchtiming::threadCpuSeconds() * 1e6; }

// One device and folder for the whole run.
struct Bench {
    Bench() {
        setenv("ALSOFT_DRIVERS", "null", 0);
        logger().addSink(&quiet);
        device = OpenALSoundDevice::create(sounddevicekind::DefaultDevice);
        TestAudioServices::instance().device = device.get();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10));
        testsound::WavLayout layout;
        testsound::writeFile(dir.file("hum.wav"), testsound::wav(layout, testsound::tone(1, 16, 22050, 1.0, 220.0)));
        testsound::writeFile(dir.file("tick.wav"), testsound::wav(layout, testsound::tone(1, 16, 22050, 0.05, 900.0)));
        // Music-like material: chords with noise, ten seconds of stereo.
        testsound::sox("-n -r 44100 -c 2 '" + dir.file("music.ogg") +
                       "' synth 10 sine 220 sine 330 synth 10 pinknoise mix vol 0.5");
        if (!testsound::readFile(dir.file("music.ogg")).size())
            testsound::sox("-n -r 44100 -c 2 '" + dir.file("music.ogg") + "' synth 10 pinknoise vol 0.5");
    }
    static Bench& get() {
        static Bench bench;
        return bench;
    }
    struct Quiet : ILogSink {
        void write(const std::string&) override {}
    } quiet;
    TempDir dir;
    std::unique_ptr<OpenALSoundDevice> device;
};

void BM_AudioFrame(benchmark::State& state) {
    Bench& bench = Bench::get();
    const int count = static_cast<int>(state.range(0));
    auto root = std::make_unique<TransformGroup>("root");
    std::vector<AudioSource*> sources;
    for (int i = 0; i < count; ++i) {
        auto* node = new AudioSource("s" + std::to_string(i), TestAudioServices::instance());
        node->setUp(bench.dir.file("hum.wav"), 50.0f, 5.0f, 0.1f, 0);
        root->addChild(node);
        sources.push_back(node);
    }
    RenderContext::instance().setRootNode(root.get());
    AudioSourcePass pass;
    std::vector<ALuint> voices;
    const Vector3 camera(0, 1.7f, 0);
    constexpr float kFrameMs = 1000.0f / 60.0f;
    float listenerAccumulator = 0.0f;
    double frame = 0.0;
    auto move = [&]() {
        frame += 1.0;
        for (int i = 0; i < count; ++i) {
            const double angle = i * 0.1 + frame * 0.02;
            sources[i]->setTranslation(Vector3(static_cast<float>(8 * std::cos(angle)), 0.0f,
                                               static_cast<float>(8 * std::sin(angle))));
        }
    };
    // One frame of the engine's sound work.
    auto audioFrame = [&]() {
        pass.run(kFrameMs, camera, nullptr);
        listenerAccumulator += kFrameMs;
        if (listenerAccumulator > 100.0f) {
            listenerAccumulator -= 100.0f;
            bench.device->setListenerPosition(camera.x, camera.y, camera.z);
            const float orientation[6] = {0, 0, -1, 0, 1, 0};
            bench.device->setListenerOrientation(orientation);
            bench.device->setListenerVelocity(0, 0, 0);
            bench.device->updateStreams();
        }
    };
    // Start them all playing first.
    for (int i = 0; i < 12; ++i) {
        move();
        audioFrame();
    }
    for (AudioSource* s : sources)
        if (auto* al = dynamic_cast<OpenALAudioBaseSource*>(s->getSample()->getSource())) voices.push_back(al->getVoice());
    double audioUs = 0.0, bareUs = 0.0, frames = 0.0, passUs = 0.0;
    for (auto _ : state) {
        // Six frames: 100 ms of game time, one pass.
        double cycle = 0.0, longest = 0.0;
        for (int f = 0; f < 6; ++f) {
            move();
            const double before = threadCpuUs();
            audioFrame();
            const double spent = threadCpuUs() - before;
            cycle += spent;
            longest = std::max(longest, spent);
        }
        passUs += longest;
        const double before = threadCpuUs();
        for (size_t i = 0; i < voices.size(); ++i) {
            const Vector3 p = sources[i]->getWorldTransform().getTranslation();
            alSource3f(voices[i], AL_POSITION, p.x, p.y, p.z);
            alGetError();
            alSource3f(voices[i], AL_VELOCITY, 1.0f, 0.0f, 1.0f);
            alGetError();
        }
        bareUs += threadCpuUs() - before;
        audioUs += cycle;
        frames += 6.0;
        state.SetIterationTime(cycle / 6.0 / 1e6);
    }
    state.counters["playing"] = static_cast<double>(voices.size());
    state.counters["frame_us"] = audioUs / frames;
    state.counters["pass_frame_us"] = passUs / (frames / 6.0);
    state.counters["bare_us"] = bareUs / frames;
    state.counters["ratio"] = bareUs > 0.0 ? audioUs / bareUs : 0.0;
    RenderContext::instance().reset();
    root.reset();
}
BENCHMARK(BM_AudioFrame)->Arg(0)->Arg(64)->Arg(256)->Iterations(100)->UseManualTime()
    ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

void BM_OggDecode(benchmark::State& state) {
    Bench& bench = Bench::get();
    const std::string path = bench.dir.file("music.ogg");
    double oursUs = 0.0, bareUs = 0.0, audioSeconds = 0.0;
    std::vector<uint8_t> chunk(static_cast<size_t>(AudioOGGLoader::chunkSizeFor(2, 44100)));
    for (auto _ : state) {
        VorbisDecoder decoder;
        decoder.open(path);
        double before = threadCpuUs();
        int64_t bytes = 0;
        for (int got; (got = decoder.read(static_cast<int>(chunk.size()), chunk.data())) > 0;) bytes += got;
        const double spent = threadCpuUs() - before;
        oursUs += spent;
        audioSeconds += static_cast<double>(bytes) / (4.0 * 44100.0);

        OggVorbis_File file;
        ov_fopen(path.c_str(), &file);
        before = threadCpuUs();
        int section = 0;
        while (ov_read(&file, reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0, 2, 1,
                       &section) > 0) {
        }
        bareUs += threadCpuUs() - before;
        ov_clear(&file);
        state.SetIterationTime(spent / 1e6);
    }
    state.counters["x_realtime"] = audioSeconds / (oursUs / 1e6);
    state.counters["ratio"] = oursUs / bareUs;
}
BENCHMARK(BM_OggDecode)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

void BM_StreamService(benchmark::State& state) {
    Bench& bench = Bench::get();
    std::vector<std::unique_ptr<StreamedSample>> streams;
    for (int i = 0; i < 4; ++i) {
        streams.push_back(std::make_unique<StreamedSample>("m", TestAudioServices::instance()));
        streams.back()->load(bench.dir.file("music.ogg"));
        streams.back()->play(0);
    }
    std::vector<double> calls;
    for (auto _ : state) {
        usleep(100000);
        const double before = threadCpuUs();
        bench.device->updateStreams();
        const double spent = threadCpuUs() - before;
        calls.push_back(spent);
        state.SetIterationTime(spent / 1e6);
    }
    // The same four chunks decoded where the service runs.
    VorbisDecoder decoder;
    decoder.open(bench.dir.file("music.ogg"));
    std::vector<uint8_t> chunk(static_cast<size_t>(AudioOGGLoader::chunkSizeFor(2, 44100)));
    const double before = threadCpuUs();
    for (int i = 0; i < 4; ++i) decoder.read(static_cast<int>(chunk.size()), chunk.data());
    const double inPlace = threadCpuUs() - before;
    std::sort(calls.begin(), calls.end());
    state.counters["max_us"] = calls.back();
    state.counters["median_us"] = calls[calls.size() / 2];
    state.counters["inplace_us"] = inPlace;
    state.counters["ratio"] = calls.back() / inPlace;
    streams.clear();
}
BENCHMARK(BM_StreamService)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

void BM_PlayBusyPool(benchmark::State& state) {
    Bench& bench = Bench::get();
    IAudioServices& services = TestAudioServices::instance();
    std::vector<std::unique_ptr<Sample>> held;
    for (int i = 0; i < 500; ++i) {
        held.push_back(std::make_unique<Sample>("held", services));
        held.back()->load(bench.dir.file(i < 400 ? "hum.wav" : "tick.wav"), true);
        if (i < 64) {
            held.back()->play(0, 0.05f, 0.0f);  // looping
        } else if (i < 400) {
            held.back()->play(0, 0.05f, 0.0f);
            held.back()->getSource()->pause();  // keeps its voice
        } else {
            held.back()->play(1, 0.05f, 0.0f);  // a candidate, playing
            held.back()->getSource()->setPitch(0.5f);
        }
    }
    Sample tick("tick", services);
    tick.load(bench.dir.file("tick.wav"), true);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const std::vector<uint8_t> pcm = testsound::tone(1, 16, 22050, 0.05, 900.0);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size()), 22050);
    double playUs = 0.0, bareUs = 0.0;
    for (auto _ : state) {
        double before = threadCpuUs();
        tick.play(1, 1.0f, 0.0f);
        const double spent = threadCpuUs() - before;
        playUs += spent;
        tick.stop();  // given back at the next acquisition
        before = threadCpuUs();
        ALuint voice = 0;
        alGenSources(1, &voice);
        alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(voice, AL_PITCH, 1.0f);
        alSourcef(voice, AL_GAIN, 1.0f);
        alSourcePlay(voice);
        alGetError();
        bareUs += threadCpuUs() - before;
        alSourceStop(voice);
        alSourcei(voice, AL_BUFFER, 0);
        alDeleteSources(1, &voice);
        state.SetIterationTime(spent / 1e6);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["held"] = bench.device->getVoicePool().getNumVoices();
    state.counters["play_us"] = playUs / n;
    state.counters["bare_us"] = bareUs / n;
    state.counters["ratio"] = playUs / bareUs;
    alDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_PlayBusyPool)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

}  // namespace
