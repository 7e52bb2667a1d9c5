#pragma once
#include <vector>

// The density-map pixels a parallelogram covers: a corner and two edge
// vectors in pixels on a map of S x S pixels, scanned row by row, each
// row one span from left to right. Positions round with floor(v + 0.5).
// The corners are clamped into the map, so a brush reaching over the
// border paints the border pixels; one lying wholly outside covers
// nothing.
struct PixelSpans {
    struct Span {
        int z, x0, x1;  // x0 ... x1 inclusive
    };
    std::vector<Span> rows;
    // The bounding rectangle of the scan (for change notifications).
    int x = 0, z = 0, width = 0, height = 0;

    void clear() {
        rows.clear();
        x = z = width = height = 0;
    }
    long long pixelCount() const {
        long long n = 0;
        for (const Span& s : rows) n += s.x1 - s.x0 + 1;
        return n;
    }
};

// Fills `out` (its storage is reused); false when nothing is covered.
bool rasterizeParallelogram(float x, float z, float ax, float az, float bx, float bz, int mapSize, PixelSpans& out);
