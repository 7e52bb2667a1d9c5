#pragma once

// Where the renderer reports the sections it spends time in (the engine's
// profiler); both may be null.
struct RenderProfilerHooks {
    void (*begin)(const char* label) = nullptr;
    void (*end)(const char* label) = nullptr;

    void open(const char* label) const {
        if (begin) begin(label);
    }
    void close(const char* label) const {
        if (end) end(label);
    }
};
