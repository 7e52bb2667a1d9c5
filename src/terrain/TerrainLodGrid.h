#pragma once
#include "base/3d/Vector3.h"

#include <cstdint>
#include <vector>

// The levels of detail of a terrain's patch grid, kept in flat arrays
// indexed column + C x row: a frame's selection, the neighbour
// restriction and the strips' neighbour flags walk a few contiguous
// kilobytes instead of thousands of patch objects.
class TerrainLodGrid {
public:
    // C x C patches with levels 0 ... `levels`; every patch at level 0
    // with no distance yet (the first selection always runs).
    void reset(int patchesPerSide, int levels);

    // The centre a patch's camera distance is measured from.
    void setCentre(int index, const Vector3& centre) { m_centres[static_cast<size_t>(index)] = centre; }

    // The level for a camera distance: trunc(clamp(distance / maxDistance
    // x L, 0, L)). Nothing is computed when the distance is the one stored.
    void selectLod(int index, float distance, float maxDistance);
    // The next selection computes every level whatever the distance.
    void forgetDistances();
    // Every patch's level from the camera (terrain-local; `scale` turns
    // local distances into world ones), then neighbours restricted to at
    // most one level apart, the finer winning, so that no edge cracks.
    void selectAll(const Vector3& localCamera, float scale, float maxDistance);

    int getLod(int index) const { return m_lods[static_cast<size_t>(index)]; }
    int getSelectedLod(int index) const { return m_selected[static_cast<size_t>(index)]; }
    float getLodDistance(int index) const { return m_distances[static_cast<size_t>(index)]; }
    void restrictLod(int index, int lod) { m_lods[static_cast<size_t>(index)] = static_cast<uint8_t>(lod); }
    // TerrainIndexStrips flags of the neighbours that are coarser now.
    int getNeighbourFlags(int column, int row) const;
    // Patches per level after the last selectAll.
    const std::vector<int>& getPatchesPerLevel() const { return m_perLevel; }

private:
    void restrictNeighbours();

    int m_side = 0;
    int m_levels = 0;
    std::vector<Vector3> m_centres;
    std::vector<float> m_distances;
    std::vector<uint8_t> m_selected;
    std::vector<uint8_t> m_lods;
    std::vector<int> m_perLevel;
};
