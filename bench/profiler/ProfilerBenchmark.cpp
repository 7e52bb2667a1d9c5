// The profiler's costs: an open/close pair against the bare counter read it
// makes twice, and building the page text of a full frame.
#include "base/util/Profiler.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CounterRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::getPerformanceCounter());
}
BENCHMARK(BM_CounterRead);

// The counter the profiler reads.
void BM_CycleCounterRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::getCycleCounter());
}
BENCHMARK(BM_CycleCounterRead);

void BM_OpenClosePair(benchmark::State& state) {
    Profiler& profiler = Profiler::instance();
    profiler.beginFrame();
    profiler.openSection(profilersection::GameRoot);
    for (auto _ : state) {
        profiler.openSection(profilersection::RenderQueue);
        profiler.closeSection(profilersection::RenderQueue);
    }
    profiler.closeSection(profilersection::GameRoot);
    profiler.endFrame();
}
BENCHMARK(BM_OpenClosePair);

// A frame shaped like the engine's: loop, update and render sections.
void BM_FrameWithPageText(benchmark::State& state) {
    namespace ps = profilersection;
    Profiler& profiler = Profiler::instance();
    profiler.startCollecting();
    for (auto _ : state) {
        profiler.beginFrame();
        profiler.openSection(ps::GameRoot);
        for (int id : {ps::ProcessEvents, ps::Update, ps::AnimationUpdate, ps::ScriptingUpdate, ps::AudioUpdate}) {
            profiler.openSection(id);
            profiler.closeSection(id);
        }
        profiler.openSection(ps::Render);
        for (int id : {ps::CameraSetup, ps::RenderGeometry, ps::BuildRenderQueues, ps::SortRenderQueues,
                       ps::RenderQueue, ps::DebugRendering, ps::ScriptingRender, ps::RenderStats}) {
            profiler.openSection(id);
            profiler.closeSection(id);
        }
        profiler.closeSection(ps::Render);
        profiler.closeSection(ps::GameRoot);
        profiler.endFrame();
    }
}
BENCHMARK(BM_FrameWithPageText);

}  // namespace
