#include "scenegraph/VertexCacheOptimizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct ScoreTables {
    float cache[VertexCacheOptimizer::kCacheSize];
    float valence[256];
    ScoreTables() {
        for (int i = 0; i < VertexCacheOptimizer::kCacheSize; ++i)
            cache[i] = i < 3 ? 0.75f : std::pow(1.0f - static_cast<float>(i - 3) / 61.0f, 1.5f);
        valence[0] = 0.0f;
        for (int v = 1; v < 256; ++v) valence[v] = 2.0f * std::pow(static_cast<float>(v), -0.5f);
    }
};

const ScoreTables g_tables;

// The distinct vertices of a triangle, in its order.
int distinctVertices(const uint32_t* tri, uint32_t* out) {
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        bool seen = false;
        for (int j = 0; j < n; ++j) seen = seen || out[j] == tri[k];
        if (!seen) out[n++] = tri[k];
    }
    return n;
}

// Moves the triangle's vertices to the front of the cache; the vertices
// pushed out are written to `evicted`. `scratch` avoids an allocation per
// step.
void updateCache(std::vector<uint32_t>& cache, const uint32_t* verts, int n, std::vector<uint32_t>& evicted,
                 std::vector<uint32_t>& scratch) {
    evicted.clear();
    scratch.assign(verts, verts + n);
    for (uint32_t v : cache) {
        if (std::find(verts, verts + n, v) != verts + n) continue;
        if (static_cast<int>(scratch.size()) < VertexCacheOptimizer::kCacheSize) scratch.push_back(v);
        else evicted.push_back(v);
    }
    cache.swap(scratch);
}

}  // namespace

float VertexCacheOptimizer::vertexScore(int cachePosition, uint32_t valence) {
    if (valence == 0) return -1.0f;
    const ScoreTables& t = g_tables;
    const float c = cachePosition < 0 ? 0.0f : t.cache[cachePosition];
    const float v = valence < 256 ? t.valence[valence] : 2.0f * std::pow(static_cast<float>(valence), -0.5f);
    return c + v;
}

void VertexCacheOptimizer::optimizeByFullScan(uint32_t* indices, size_t triangleCount, uint32_t vertexCount) {
    std::vector<uint32_t> valence(vertexCount, 0);
    std::vector<int32_t> cachePos(vertexCount, -1);
    std::vector<float> score(vertexCount, 0.0f);
    uint32_t verts[3];
    for (size_t t = 0; t < triangleCount; ++t) {
        const int n = distinctVertices(indices + 3 * t, verts);
        for (int k = 0; k < n; ++k) ++valence[verts[k]];
    }
    for (uint32_t v = 0; v < vertexCount; ++v) score[v] = vertexScore(-1, valence[v]);
    std::vector<uint8_t> emitted(triangleCount, 0);
    std::vector<uint32_t> cache, evicted, output, scratch;
    output.reserve(triangleCount * 3);
    for (size_t step = 0; step < triangleCount; ++step) {
        size_t best = triangleCount;
        float bestScore = 0.0f;
        for (size_t t = 0; t < triangleCount; ++t) {
            if (emitted[t]) continue;
            const uint32_t* tri = indices + 3 * t;
            const float s = score[tri[0]] + score[tri[1]] + score[tri[2]];
            if (best == triangleCount || s > bestScore) {
                best = t;
                bestScore = s;
            }
        }
        emitted[best] = 1;
        const uint32_t* tri = indices + 3 * best;
        output.insert(output.end(), tri, tri + 3);
        const int n = distinctVertices(tri, verts);
        for (int k = 0; k < n; ++k) --valence[verts[k]];
        updateCache(cache, verts, n, evicted, scratch);
        for (uint32_t v : evicted) {
            cachePos[v] = -1;
            score[v] = vertexScore(-1, valence[v]);
        }
        for (size_t i = 0; i < cache.size(); ++i) {
            cachePos[cache[i]] = static_cast<int32_t>(i);
            score[cache[i]] = vertexScore(static_cast<int>(i), valence[cache[i]]);
        }
    }
    std::copy(output.begin(), output.end(), indices);
}

void VertexCacheOptimizer::compactVertices(const uint32_t* indices, size_t triangleCount, uint32_t vertexCount) {
    // Subsets usually touch a small part of the mesh's vertices: work on
    // dense local numbers.
    if (m_globalToLocal.size() < vertexCount) m_globalToLocal.resize(vertexCount, -1);
    m_localToGlobal.clear();
    m_tri.resize(triangleCount * kTriStride);
    for (size_t t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t g = indices[3 * t + k];
            if (m_globalToLocal[g] < 0) {
                m_globalToLocal[g] = static_cast<int32_t>(m_localToGlobal.size());
                m_localToGlobal.push_back(g);
            }
            m_tri[kTriStride * t + k] = static_cast<uint32_t>(m_globalToLocal[g]);
        }
        m_tri[kTriStride * t + 3] = 0;
    }
    for (uint32_t g : m_localToGlobal) m_globalToLocal[g] = -1;
}

void VertexCacheOptimizer::buildAdjacency(size_t triangleCount) {
    const size_t vertexCount = m_localToGlobal.size();
    m_valence.assign(vertexCount, 0);
    uint32_t verts[3];
    for (size_t t = 0; t < triangleCount; ++t) {
        const int n = distinctVertices(&m_tri[kTriStride * t], verts);
        for (int k = 0; k < n; ++k) ++m_valence[verts[k]];
    }
    m_adjStart.assign(vertexCount + 1, 0);
    for (size_t v = 0; v < vertexCount; ++v) m_adjStart[v + 1] = m_adjStart[v] + m_valence[v];
    m_adjCount.assign(vertexCount, 0);
    m_adj.resize(m_adjStart[vertexCount]);
    for (size_t t = 0; t < triangleCount; ++t) {
        const int n = distinctVertices(&m_tri[kTriStride * t], verts);
        for (int k = 0; k < n; ++k) m_adj[m_adjStart[verts[k]] + m_adjCount[verts[k]]++] = static_cast<uint32_t>(t);
    }
}

void VertexCacheOptimizer::removeFromAdjacency(uint32_t vertex, uint32_t triangle) {
    uint32_t* list = &m_adj[m_adjStart[vertex]];
    uint32_t& count = m_adjCount[vertex];
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == triangle) {
            list[i] = list[--count];
            return;
        }
    }
}

float VertexCacheOptimizer::triangleScore(uint32_t t) const {
    const uint32_t* tri = &m_tri[kTriStride * t];
    return m_score[tri[0]] + m_score[tri[1]] + m_score[tri[2]];
}

void VertexCacheOptimizer::optimize(uint32_t* indices, size_t triangleCount, uint32_t vertexCount) {
    if (triangleCount == 0) return;
    compactVertices(indices, triangleCount, vertexCount);
    buildAdjacency(triangleCount);
    const size_t localCount = m_localToGlobal.size();

    m_cachePos.assign(localCount, -1);
    m_score.resize(localCount);
    for (size_t v = 0; v < localCount; ++v) m_score[v] = vertexScore(-1, m_valence[v]);
    m_emitted.assign(triangleCount, 0);
    m_cachedCount.assign(triangleCount, 0);
    m_epoch.assign(triangleCount, 0);

    // Max-heap: greater score first, then the earlier triangle.
    auto lower = [](const HeapEntry& a, const HeapEntry& b) { return better(b.score, b.triangle, a.score, a.triangle); };
    m_heap.clear();
    m_heap.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
        m_heap.push_back(HeapEntry{triangleScore(static_cast<uint32_t>(t)), static_cast<uint32_t>(t), 0});
    std::make_heap(m_heap.begin(), m_heap.end(), lower);

    // The cache in place: the emitted triangle's vertices in front, the
    // others after them in their order, what falls off the end evicted.
    uint32_t cache[kCacheSize + 3];
    uint32_t next[kCacheSize + 3];
    int cacheSize = 0;
    uint32_t evicted[3];
    std::vector<uint32_t> dropped;
    m_output.clear();
    m_output.reserve(triangleCount * 3);
    uint32_t verts[3];

    for (size_t step = 0; step < triangleCount; ++step) {
        // Best among triangles touching the cache; a triangle with several
        // cached vertices is looked at once per step.
        uint32_t best = UINT32_MAX;
        // Scores are never below -3: any candidate beats the start.
        float bestScore = -std::numeric_limits<float>::infinity();
        const uint32_t stamp = static_cast<uint32_t>(step) + 1;
        for (int c = 0; c < cacheSize; ++c) {
            const uint32_t v = cache[c];
            const uint32_t* list = &m_adj[m_adjStart[v]];
            for (uint32_t i = 0, n = m_adjCount[v]; i < n; ++i) {
                const uint32_t t = list[i];
                uint32_t& seen = m_tri[kTriStride * t + 3];
                if (seen == stamp) continue;
                seen = stamp;
                const float s = triangleScore(t);
                if (better(s, t, bestScore, best)) {
                    best = t;
                    bestScore = s;
                }
            }
        }
        // Best among the others. Every entry ranks at or below the top, so
        // when the top loses to the best cached candidate nothing in the
        // heap wins: out-of-date entries are dropped only while the top
        // could still win.
        while (!m_heap.empty()) {
            const HeapEntry& top = m_heap.front();
            if (!better(top.score, top.triangle, bestScore, best)) break;
            if (!m_emitted[top.triangle] && m_cachedCount[top.triangle] == 0 && m_epoch[top.triangle] == top.epoch) {
                best = top.triangle;
                break;
            }
            std::pop_heap(m_heap.begin(), m_heap.end(), lower);
            m_heap.pop_back();
        }

        // Emit it.
        m_emitted[best] = 1;
        const uint32_t* tri = &m_tri[kTriStride * best];
        m_output.insert(m_output.end(), tri, tri + 3);
        const int n = distinctVertices(tri, verts);
        for (int k = 0; k < n; ++k) {
            --m_valence[verts[k]];
            removeFromAdjacency(verts[k], best);
        }
        // Vertices entering the cache make their triangles cache-touching.
        for (int k = 0; k < n; ++k) {
            if (m_cachePos[verts[k]] >= 0) continue;
            const uint32_t* list = &m_adj[m_adjStart[verts[k]]];
            for (uint32_t i = 0, c = m_adjCount[verts[k]]; i < c; ++i) ++m_cachedCount[list[i]];
        }
        // The entries between the triangle's old cache positions move back
        // as whole runs.
        int removed[4];
        int removedCount = 0;
        for (int k = 0; k < n; ++k)
            if (m_cachePos[verts[k]] >= 0) removed[removedCount++] = m_cachePos[verts[k]];
        for (int a = 1; a < removedCount; ++a)  // at most three
            for (int b = a; b > 0 && removed[b - 1] > removed[b]; --b) std::swap(removed[b - 1], removed[b]);
        removed[removedCount] = cacheSize;
        int size = 0, evictedCount = 0;
        for (int k = 0; k < n; ++k) next[size++] = verts[k];
        for (int r = 0, from = 0; r <= removedCount; from = removed[r++] + 1) {
            const int run = removed[r] - from;
            std::copy(cache + from, cache + from + run, next + size);
            size += run;
        }
        for (int c = kCacheSize; c < size; ++c) evicted[evictedCount++] = next[c];
        size = std::min(size, kCacheSize);
        std::copy(next, next + size, cache);
        cacheSize = size;
        dropped.clear();
        for (int e = 0; e < evictedCount; ++e) {
            const uint32_t v = evicted[e];
            m_cachePos[v] = -1;
            m_score[v] = vertexScore(-1, m_valence[v]);
            const uint32_t* list = &m_adj[m_adjStart[v]];
            for (uint32_t i = 0, c = m_adjCount[v]; i < c; ++i)
                if (--m_cachedCount[list[i]] == 0) dropped.push_back(list[i]);
        }
        // When all of the triangle's vertices were cached, the entries past
        // the last of them keep their places and valences.
        const int moved = removedCount == n ? removed[removedCount - 1] + 1 : cacheSize;
        for (int i = 0; i < moved; ++i) {
            m_cachePos[cache[i]] = i;
            m_score[cache[i]] = vertexScore(i, m_valence[cache[i]]);
        }
        // Triangles that no longer touch the cache go back to the heap with
        // the score they keep until they touch it again.
        for (uint32_t t : dropped) {
            m_heap.push_back(HeapEntry{triangleScore(t), t, ++m_epoch[t]});
            std::push_heap(m_heap.begin(), m_heap.end(), lower);
        }
    }

    for (size_t i = 0; i < triangleCount * 3; ++i) indices[i] = m_localToGlobal[m_output[i]];
}
