/*
 * Keeps the last kFrames frame timings and draws them as stacked vertical bars with two horizontal
 * marks. record() writes one frame's four durations into a ring. build() turns the recorded frames
 * into line segments: one segment per non-zero part, stacked upward, plus the marks. It stores six
 * position floats and eight colour floats per line in two parallel arrays. draw() rebuilds the
 * lines each call, submits them over the screen, then leaves depth testing on and blending as
 * plain replacement.
 */
#include "app/FrameGraph.h"

#include "render/device/IRenderDevice.h"

#include <algorithm>

namespace {

const float kColors[4][4] = {
    {0.3f, 0.9f, 0.3f, 0.9f},  // update
    {0.3f, 0.6f, 1.0f, 0.9f},  // render
    {1.0f, 0.9f, 0.2f, 0.9f},  // swap
    {0.6f, 0.6f, 0.6f, 0.9f},  // limiter
};
const float kMarkColor[4] = {1.0f, 0.3f, 0.3f, 0.9f};

}  // namespace

FrameGraph::FrameGraph() {
    // Sized once, so record() can index any ring slot directly.
    m_frames.resize(kFrames);
    // Every bar's four parts and the two marks: no allocation per frame.
    m_positions.reserve(static_cast<size_t>(kFrames * 4 + 2) * 6);
    m_colors.reserve(static_cast<size_t>(kFrames * 4 + 2) * 8);
}

void FrameGraph::record(float updateMs, float renderMs, float swapMs, float limiterMs) {
    Frame& f = m_frames[static_cast<size_t>(m_next)];
    f.parts[0] = updateMs;
    f.parts[1] = renderMs;
    f.parts[2] = swapMs;
    f.parts[3] = limiterMs;
    // After 241 records, m_next is 1 and m_count stays 240, so slot 1 holds the oldest frame.
    m_next = (m_next + 1) % kFrames;
    m_count = std::min(m_count + 1, kFrames);
}

void FrameGraph::build() {
    m_positions.clear();
    m_colors.clear();
    m_lines = 0;
    auto line = [&](float x0, float y0, float x1, float y1, const float* color) {
        m_positions.insert(m_positions.end(), {x0, y0, 0.0f, x1, y1, 0.0f});
        m_colors.insert(m_colors.end(), color, color + 4);
        m_colors.insert(m_colors.end(), color, color + 4);
        ++m_lines;
    };
    const float perMs = kHeight / kTopMs;
    const float step = 1.0f / kFrames;
    // Oldest at the left.
    for (int i = 0; i < m_count; ++i) {
        // The i-th oldest frame sits m_count slots behind m_next. Adding kFrames keeps the operand
        // non-negative: with m_next 5, m_count 5 and i 0, the slot is 0.
        const Frame& f = m_frames[static_cast<size_t>((m_next - m_count + i + kFrames) % kFrames)];
        // Bars are right-aligned and centred in their slots: with only 10 frames recorded, the
        // first bar sits at (230 + 0.5) / 240.
        const float x = (static_cast<float>(kFrames - m_count + i) + 0.5f) * step;
        float y = 0.0f;
        for (int part = 0; part < 4; ++part) {
            // A negative time draws as zero length.
            const float ms = f.parts[part] > 0.0f ? f.parts[part] : 0.0f;
            // perMs is 0.25 / 50 = 0.005, so a 20 ms part rises 0.1. A frame over 50 ms stops at
            // kHeight.
            const float top = std::min(y + ms * perMs, kHeight);
            // Zero-length parts add no line, so a bar can have fewer than four segments.
            if (top > y) line(x, y, x, top, kColors[part]);
            y = top;
        }
    }
    for (float ms : {16.7f, 33.3f}) line(0.0f, ms * perMs, 1.0f, ms * perMs, kMarkColor);
}

void FrameGraph::draw(IRenderDevice& device) {
    build();
    // Screen fractions straight to clip space.
    float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    device.setProjectionMatrix(m);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.setViewMatrix(identity);
    device.setModelMatrix(identity);
    device.unbindVertexShader();
    device.unbindFragmentShader();
    device.setTexture(0, nullptr);
    device.disableDepthTest();
    device.setBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    device.drawLines(m_positions.data(), 0, m_colors.data(), 0, m_lines, 2.0f);
    // Set to fixed values afterwards, whatever they were before the call.
    device.enableDepthTest();
    device.setBlendFunc(BLEND_ONE, BLEND_ZERO);
}
