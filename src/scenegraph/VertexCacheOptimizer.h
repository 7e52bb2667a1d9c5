#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Reorders the triangles of an index list for a 64-entry post-transform
// vertex cache. Each step emits the remaining triangle with the greatest
// sum of vertex scores (the earliest one on ties); a vertex scores -1 with
// no remaining triangles, else its cache-position bonus plus
// 2 / sqrt(remaining triangles). Only triangles touching the cache are
// rescanned per step; the others wait in a heap, since their scores cannot
// change until one of their vertices enters the cache.
class VertexCacheOptimizer {
public:
    static constexpr int kCacheSize = 64;

    // Reorders `triangleCount` triangles in place; each keeps its own vertex
    // order. Indices must be below vertexCount.
    void optimize(uint32_t* indices, size_t triangleCount, uint32_t vertexCount);

    // The same choice by scanning every remaining triangle at every step
    // (quadratic); kept to check the fast version against.
    static void optimizeByFullScan(uint32_t* indices, size_t triangleCount, uint32_t vertexCount);

    static float vertexScore(int cachePosition, uint32_t valence);

private:
    struct HeapEntry {
        float score;
        uint32_t triangle;
        uint32_t epoch;
    };

    void compactVertices(const uint32_t* indices, size_t triangleCount, uint32_t vertexCount);
    void buildAdjacency(size_t triangleCount);
    void removeFromAdjacency(uint32_t vertex, uint32_t triangle);
    float triangleScore(uint32_t t) const;
    static bool better(float scoreA, uint32_t a, float scoreB, uint32_t b) {
        return scoreA > scoreB || (scoreA == scoreB && a < b);
    }

    // Scratch, kept between calls.
    std::vector<int32_t> m_globalToLocal;
    std::vector<uint32_t> m_localToGlobal;
    // Per triangle its three local vertex ids and the step it was last
    // looked at, side by side: the candidate scan reads both.
    static constexpr size_t kTriStride = 4;
    std::vector<uint32_t> m_tri;
    std::vector<uint32_t> m_valence;
    std::vector<uint32_t> m_adjStart;
    std::vector<uint32_t> m_adjCount;
    std::vector<uint32_t> m_adj;
    std::vector<int32_t> m_cachePos;
    std::vector<float> m_score;
    std::vector<uint8_t> m_emitted;
    std::vector<uint8_t> m_cachedCount;
    std::vector<uint32_t> m_epoch;
    std::vector<HeapEntry> m_heap;
    std::vector<uint32_t> m_output;
};
