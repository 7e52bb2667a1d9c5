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
    int detailCellsUploaded = 0;
    int detailCellsTotal = 0;
    int foliageCellsUploaded = 0;
    int foliageCellsTotal = 0;

    void reset() { *this = RenderStatistics(); }
};
