#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class IIndexBuffer;
class IRenderDevice;

// The triangle strips the patches of one terrain are drawn with, one per
// (level of detail, neighbour flags), built on first use and kept for the
// terrain's life: at most (levels + 1) x 16. Level k uses every 2^k-th
// vertex; a flag marks an edge whose neighbour is one level coarser, and
// that edge's odd vertices snap onto the neighbour's grid so that no crack
// opens between them. Indices are 16-bit: x + P x z within the patch.
class TerrainIndexStrips {
public:
    // Neighbour flags: the neighbour across that edge is coarser.
    enum Flags : int {
        ROW_BEFORE = 1,     // row - 1, edge z = 0
        ROW_AFTER = 2,      // row + 1, edge z = P - 1
        COLUMN_BEFORE = 4,  // column - 1, edge x = 0
        COLUMN_AFTER = 8,   // column + 1, edge x = P - 1
    };
    static constexpr int kFlagCombinations = 16;

    struct Strip {
        IIndexBuffer* buffer = nullptr;
        int count = 0;
    };

    // The strip of a patch of P vertices per side: two rows of quads at a
    // time, left to right and back, with degenerate turns.
    static std::vector<uint16_t> buildPatchIndices(int lod, int flags, int patchSize);

    // Empties the cache for patches of `patchSize` with `levels` + 1 levels.
    void reset(IRenderDevice* device, int patchSize, int levels);
    void clear();
    // The strip for a level and flags; built (and uploaded) the first time.
    const Strip& get(int lod, int flags) {
        const Strip& strip = m_strips[static_cast<size_t>(lod) * kFlagCombinations + flags];
        return strip.count ? strip : make(lod, flags);
    }
    int getBuiltCount() const { return m_built; }

private:
    const Strip& make(int lod, int flags);

    IRenderDevice* m_device = nullptr;
    int m_patchSize = 0;
    int m_built = 0;
    std::vector<Strip> m_strips;
    std::vector<std::unique_ptr<IIndexBuffer>> m_buffers;
};
