/*
 * Chooses each patch's level of detail every frame. selectAll measures each patch centre against
 * the camera through selectLod, which skips the work when the distance matches the one stored.
 * restrictNeighbours then lowers levels until no two edge neighbours differ by more than one.
 * getNeighbourFlags turns the result into TerrainIndexStrips flags for the strip lookup.
 */
#include "terrain/TerrainLodGrid.h"

#include "terrain/TerrainIndexStrips.h"

#include <algorithm>

void TerrainLodGrid::reset(int patchesPerSide, int levels) {
    m_side = patchesPerSide;
    m_levels = levels;
    const size_t count = static_cast<size_t>(patchesPerSide) * static_cast<size_t>(patchesPerSide);
    m_centres.assign(count, Vector3());
    // -1 never equals a computed length, so the first selection after reset or forgetDistances
    // always computes.
    m_distances.assign(count, -1.0f);
    m_selected.assign(count, 0);
    m_lods.assign(count, 0);
    m_perLevel.assign(static_cast<size_t>(levels) + 1, 0);
}

void TerrainLodGrid::selectLod(int index, float distance, float maxDistance) {
    const size_t i = static_cast<size_t>(index);
    if (distance == m_distances[i]) {
        // The cached level is copied back because the last restriction may have lowered m_lods
        // below it.
        m_lods[i] = m_selected[i];
        return;
    }
    m_distances[i] = distance;
    const float levels = static_cast<float>(m_levels);
    float level;
    // For example, with L = 4 and maxDistance = 300, distance 150 gives 2.0 and level 2, while 299
    // gives 3.99 and level 3.
    if (maxDistance > 0.0f) level = distance / maxDistance * levels;
    else level = distance > 0.0f ? levels : 0.0f;
    // Written so that a NaN distance gives the finest level.
    if (!(level > 0.0f)) level = 0.0f;
    if (level > levels) level = levels;
    m_selected[i] = static_cast<uint8_t>(level);
    m_lods[i] = m_selected[i];
}

void TerrainLodGrid::forgetDistances() { std::fill(m_distances.begin(), m_distances.end(), -1.0f); }

void TerrainLodGrid::selectAll(const Vector3& localCamera, float scale, float maxDistance) {
    for (size_t i = 0; i < m_centres.size(); ++i)
        selectLod(static_cast<int>(i), (m_centres[i] - localCamera).length() * scale, maxDistance);
    restrictNeighbours();
}

// The city-block distance transform of the levels in two sweeps: after
// them no patch is more than one level coarser than a neighbour.
void TerrainLodGrid::restrictNeighbours() {
    const int c = m_side;
    for (int row = 0; row < c; ++row) {
        uint8_t* line = &m_lods[static_cast<size_t>(row) * c];
        const uint8_t* above = row > 0 ? line - c : nullptr;
        for (int column = 0; column < c; ++column) {
            int lod = line[column];
            // The first sweep pulls levels down from the left and above; the second, reversed,
            // from the right and below. A row of 0 and 3 becomes 0 and 1.
            if (column > 0) lod = std::min(lod, line[column - 1] + 1);
            if (above) lod = std::min(lod, above[column] + 1);
            line[column] = static_cast<uint8_t>(lod);
        }
    }
    // The counts are taken only in the second sweep, where each level is final.
    std::fill(m_perLevel.begin(), m_perLevel.end(), 0);
    for (int row = c - 1; row >= 0; --row) {
        uint8_t* line = &m_lods[static_cast<size_t>(row) * c];
        const uint8_t* below = row + 1 < c ? line + c : nullptr;
        for (int column = c - 1; column >= 0; --column) {
            int lod = line[column];
            if (column + 1 < c) lod = std::min(lod, line[column + 1] + 1);
            if (below) lod = std::min(lod, below[column] + 1);
            line[column] = static_cast<uint8_t>(lod);
            ++m_perLevel[static_cast<size_t>(lod)];
        }
    }
}

int TerrainLodGrid::getNeighbourFlags(int column, int row) const {
    const size_t i = static_cast<size_t>(column) + static_cast<size_t>(m_side) * static_cast<size_t>(row);
    const int lod = m_lods[i];
    int flags = 0;
    // After restriction, a flagged neighbour is exactly one level coarser.
    if (row > 0 && m_lods[i - m_side] > lod) flags |= TerrainIndexStrips::ROW_BEFORE;
    if (row + 1 < m_side && m_lods[i + m_side] > lod) flags |= TerrainIndexStrips::ROW_AFTER;
    if (column > 0 && m_lods[i - 1] > lod) flags |= TerrainIndexStrips::COLUMN_BEFORE;
    if (column + 1 < m_side && m_lods[i + 1] > lod) flags |= TerrainIndexStrips::COLUMN_AFTER;
    return flags;
}
