#pragma once
#include <vector>

class IRenderDevice;

// The last 240 frame times as bars at the bottom of the screen, each split
// into update, render, swap and limiter time, with marks at 16.7 and
// 33.3 ms (console command showFrameGraph).
class FrameGraph {
public:
    static constexpr int kFrames = 240;
    static constexpr float kTopMs = 50.0f;     // the graph's full height
    static constexpr float kHeight = 0.25f;    // of the screen

    FrameGraph();
    // One frame's parts in milliseconds.
    void record(float updateMs, float renderMs, float swapMs, float limiterMs);
    // Builds the lines, then draws them over the screen.
    void draw(IRenderDevice& device);
    // The lines of the recorded frames: x0 y0 0 x1 y1 0 each, in screen
    // fractions (y up), with their colours.
    void build();
    const std::vector<float>& getPositions() const { return m_positions; }
    int getLineCount() const { return m_lines; }

private:

    struct Frame {
        float parts[4] = {0, 0, 0, 0};
    };
    std::vector<Frame> m_frames;  // a ring of kFrames
    int m_next = 0;
    int m_count = 0;
    std::vector<float> m_positions, m_colors;
    int m_lines = 0;
};
