#pragma once

// Per-frame counters of the scene renderer; geometries and the visibility
// walks add to them.
struct RenderStatistics {
    int objects = 0;
    int materials = 0;
    int lights = 0;
    int vertexBuffers = 0;  // draw calls
    int triangles = 0;
    int vertices = 0;
    int views = 0;  // the main view and every view drawn for it (maps, mirrors)
    int detailCellsUploaded = 0;
    int detailCellsTotal = 0;
    int foliageCellsUploaded = 0;
    int foliageCellsTotal = 0;
    // Shadow maps drawn this frame and the draw calls that drew them
    // (counted in vertexBuffers too).
    int shadowMaps = 0;
    int shadowDrawCalls = 0;
    // The frame as the clock saw it (the loop's frame time is clamped):
    // milliseconds of the last frame and the frames longer than the clamp
    // since start.
    float wallFrameTimeMs = 0.0f;
    unsigned clampedFrames = 0;

    void reset() { *this = RenderStatistics(); }
};
