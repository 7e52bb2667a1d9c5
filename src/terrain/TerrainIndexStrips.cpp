/*
 * Builds each patch's triangle strip and caches it per level and neighbour flags.
 * buildPatchIndices generates the indices. reset sizes the cache table for one terrain. get calls
 * make on a slot's first request, which stores the index count and, when a device was given,
 * uploads a static index buffer that m_buffers owns.
 */
#include "terrain/TerrainIndexStrips.h"

#include "render/device/IRenderDevice.h"

std::vector<uint16_t> TerrainIndexStrips::buildPatchIndices(int lod, int flags, int patchSize) {
    // d is the vertex stride of the level, and c is the last vertex coordinate on a side.
    const int d = 1 << lod;
    const int c = patchSize - 1;
    std::vector<uint16_t> out;
    // With P = 17 at level 0, this reserves 8 bands × 70 = 560 indices; the strip uses 559, since
    // the last band has no joining vertex.
    out.reserve(static_cast<size_t>((c / (2 * d)) * (4 * (c / d) + 6)));
    auto emit = [&](int x, int z) {
        // Odd vertices on an edge toward a coarser neighbour move to the
        // neighbour's grid point below them.
        const bool oddX = (x / d) % 2 == 1, oddZ = (z / d) % 2 == 1;
        // For example, at level 0 on a coarser ROW_BEFORE edge, vertex (3, 0) is emitted as (2,
        // 0).
        if ((flags & ROW_BEFORE) && z == 0 && oddX) x -= d;
        else if ((flags & ROW_AFTER) && z == c && oddX) x -= d;
        if ((flags & COLUMN_BEFORE) && x == 0 && oddZ) z -= d;
        else if ((flags & COLUMN_AFTER) && x == c && oddZ) z -= d;
        out.push_back(static_cast<uint16_t>(x + patchSize * z));
    };
    // Each pass covers a band two quad rows high: left to right along the lower row, then back
    // along the upper row.
    for (int f = 0; f < c; f += 2 * d) {
        emit(0, f);
        for (int v = 0; v < c; v += d) {
            emit(v, f + d);
            emit(v + d, f);
        }
        // Repeating the corner three times makes zero-area triangles that turn the strip.
        for (int i = 0; i < 3; ++i) emit(c, f + d);
        for (int v = c; v >= d; v -= d) {
            emit(v, f + 2 * d);
            emit(v - d, f + d);
        }
        emit(0, f + 2 * d);
        // The repeated vertex joins the next band; the last band omits it.
        if (f + 2 * d < c) emit(0, f + 2 * d);
    }
    return out;
}

void TerrainIndexStrips::reset(IRenderDevice* device, int patchSize, int levels) {
    clear();
    m_device = device;
    m_patchSize = patchSize;
    // Every slot starts with a count of 0, which get treats as not yet built.
    m_strips.assign(static_cast<size_t>(levels + 1) * kFlagCombinations, Strip());
}

void TerrainIndexStrips::clear() {
    m_strips.clear();
    m_buffers.clear();
    m_built = 0;
}

const TerrainIndexStrips::Strip& TerrainIndexStrips::make(int lod, int flags) {
    Strip& strip = m_strips[static_cast<size_t>(lod) * kFlagCombinations + flags];
    const std::vector<uint16_t> indices = buildPatchIndices(lod, flags, m_patchSize);
    strip.count = static_cast<int>(indices.size());
    ++m_built;
    // Without a device, the strip records only its count, and its buffer stays null.
    if (m_device) {
        BufferDesc desc;
        desc.data = indices.data();
        desc.size = static_cast<unsigned>(indices.size() * sizeof(uint16_t));
        desc.usage = USAGE_STATIC | USAGE_WRITE_ONLY;
        m_buffers.emplace_back(m_device->createIndexBuffer(desc));
        strip.buffer = m_buffers.back().get();
    }
    return strip;
}
