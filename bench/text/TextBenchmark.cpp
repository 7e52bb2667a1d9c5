// 2,000 glyphs per frame: 40 lines of 50 characters in a mix of
// alignments, colours and weights, queued and flushed once per frame.
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "render/TextureFontLoader.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/device/GLFunctions.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

const char* const kLine = "The quick brown fox jumps over the lazy dog 012345";  // 50 glyphs

// Each benchmark calls this, and the static flag keeps later benchmarks in the same process from
// adding a second loader for the same data folder.
void mountData() {
    static bool mounted = false;
    if (mounted) return;
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(std::string(TOLVEX_SOURCE_DIR) + "/data/", 10));
    mounted = true;
}

void queueFrame(TextureFont& font) {
    for (int line = 0; line < 40; ++line) {
        font.setAlignment(line % 3);
        font.setBold(line % 2 == 0);
        font.setColor(1.0f, (line % 5) * 0.2f, 0.5f, 1.0f);
        font.renderText(0.5f, 1.0f - line * 0.024f, 0.02f, kLine);
    }
}

void BM_QueueGlyphs(benchmark::State& state) {
    mountData();
    std::unique_ptr<TextureFont> font(loadTextureFont(kDefaultFontFile, nullptr));
    for (auto _ : state) {
        queueFrame(*font);
        // Touching the queued vertex data keeps the compiler from dropping the queuing work before
        // flush empties it.
        benchmark::DoNotOptimize(font->getQueuedVertices().data());
        font->flush();  // without a device: just empties the batch
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_QueueGlyphs)->Unit(benchmark::kMicrosecond);

void BM_QueueAndFlushRecording(benchmark::State& state) {
    mountData();
    RecordingRenderDevice device;
    std::unique_ptr<TextureFont> font(loadTextureFont(kDefaultFontFile, &device));
    for (auto _ : state) {
        queueFrame(*font);
        font->flush();
        // Dropping the recorded calls each iteration keeps the recording from growing with the
        // iteration count.
        device.clearCalls();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_QueueAndFlushRecording)->Unit(benchmark::kMicrosecond);

// The real device: CPU time of queuing, the buffer write and the draw
// submission; the GPU (llvmpipe) work is finished outside the timing.
void BM_QueueAndFlushGL(benchmark::State& state) {
    mountData();
    // The last argument 0 leaves any driver already set in the environment in place.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<SdlGLRenderDevice> device(new SdlGLRenderDevice());
    if (!device->init(false)) {
        state.SkipWithError("no video");
        return;
    }
    RenderWindowDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.fullscreen = false;
    desc.windowStyle = 1;
    desc.vsync = false;
    std::unique_ptr<IRenderWindow> window(device->createRenderWindow(desc));
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    std::unique_ptr<TextureFont> font(loadTextureFont(kDefaultFontFile, device.get()));
    for (auto _ : state) {
        queueFrame(*font);
        font->flush();
        // Finish waits for the GPU to complete the submitted draw. Pausing keeps that wait out of
        // the measured time, while still stopping unfinished work from spilling into the next
        // iteration.
        state.PauseTiming();
        gldevice::gl.Finish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    // The font, window and device are released in reverse order of creation, and only then does
    // SDL_Quit shut SDL down.
    font.reset();
    window.reset();
    device.reset();
    SDL_Quit();
}
BENCHMARK(BM_QueueAndFlushGL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
