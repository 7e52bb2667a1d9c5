#pragma once
#include "base/util/Updateable.h"
#include "terrain/FoliageCellGeometry.h"
#include "terrain/FoliageDesc.h"
#include "terrain/TerrainDetailTransformGroup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A foliage layer: plants on the terrain wherever its density-map channels
// say so. Each cell is a grid of B x B blocks, one possible plant per block,
// placed with jitter from a random sequence seeded by the cell's position,
// so a cell rebuilt from the map always shows the same plants. A plant is
// three quads crossed at 60 degrees, drawn from both sides, textured from a
// column of the atlas. With growth, the plant's state lives in the top
// channels of the layer and advances one state per growth state time in a
// sweep over the cells spread across frames.
class FoliageTransformGroup : public TerrainDetailTransformGroup, private Updateable {
public:
    static constexpr uint32_t kClassBit = 0x200;
    // The largest vertex buffer a cell may need (B x B blocks x 240 bytes).
    static constexpr unsigned kMaxCellBytes = 64u * 1024u * 1024u;
    static constexpr float kSkipWindow = 0.3f;  // of the growth state time

    // A plant of a cell: position from the terrain's corner (metres), its
    // random height and atlas draws, and its growth state.
    struct Plant {
        float x, z;
        float r2, r3;
        int state;
    };

    // The layer, or null (logged, naming it) when its blocks per cell are
    // 0, its cells would need more than kMaxCellBytes or its atlas has no
    // column. `map` may be unloaded.
    static FoliageTransformGroup* create(const FoliageDesc& desc, TerrainTransformGroup& terrain, DensityMap* map,
                                         ITerrainServices& services);
    ~FoliageTransformGroup() override;

    const char* getClassName() const override { return "FoliageTransformGroup"; }

    const FoliageDesc& getDesc() const { return m_desc; }
    int getBlocksPerCell() const { return m_blocks; }
    VertexBufferPool* getPool() const { return m_desc.pool.get(); }
    // Where the cells' buffers come from and go back to: the shared pool,
    // or the layer's own.
    VertexBufferPool* cellPool() const { return m_desc.pool ? m_desc.pool.get() : m_ownPool.get(); }
    bool uses32BitIndices() const { return m_wideIndices; }
    IIndexBuffer* getIndexBuffer() const { return m_indices.get(); }

    // ---- placement ----
    // Whether a plant stands on a pixel and, with growth, its state.
    bool plantAt(int x, int z, int& state) const;
    // The plants of a cell (column, row from the terrain's corner); the
    // random sequence's continuation is restored afterwards.
    void placePlants(int column, int row, std::vector<Plant>& plants) const;
    // The 12 vertices of each plant and the cell's bounding sphere.
    void buildVertices(const std::vector<Plant>& plants, int column, int row, std::vector<FoliageVertex>& vertices,
                       BoundingSphere& bounds) const;
    // The geometry of a cell, or null before its first build.
    FoliageCellGeometry* getCellGeometry(int column, int row) const;
    // Builds a cell now, whole, whatever its distance (tools, tests).
    bool rebuildCell(int column, int row);
    // Plants the frame's cell builds may write: a cell of more is written
    // over several frames.
    static constexpr int kPlantsPerFrame = 8192;

    // ---- growth ----
    bool hasGrowth() const { return m_growthStates > 0; }
    int getGrowthStates() const { return m_growthStates; }
    int getGrowthBits() const { return m_growthBits; }
    int getFirstGrowthChannel() const { return m_firstGrowthChannel; }
    // False after "not enough channels": the states are drawn but never advanced.
    bool canGrow() const { return m_growthWritable; }
    void setGrowthEnabled(bool enabled) { m_growthEnabled = enabled; }
    bool isGrowthEnabled() const { return m_growthEnabled; }
    // T in milliseconds; 0 or below pauses growth. The sweep keeps the
    // rate it was given when the layer was made (or first given a time).
    void setGrowthStateTime(float ms);
    float getGrowthStateTime() const { return m_growthStateTime; }
    float getSweepRate() const { return m_sweepRate; }
    int getSweepIndex() const { return m_sweepIndex; }
    float getGrowthTimer() const { return m_growthTimer; }
    bool getSkipBit(int cell) const { return m_skipBits[static_cast<size_t>(cell)] != 0; }
    // One growth step with the frame's time (the frame loop calls it once a
    // frame; the engine's growth switch holds it).
    void advanceGrowth(float dtMs);
    // The growth state file: the sweep position and its timer. Saving
    // replaces the file atomically; without growth it writes nothing and
    // answers true. Loading refuses (false, nothing changed) a file that
    // does not parse, lacks a key, or holds an index outside the cells or
    // a time that is not finite.
    bool saveGrowthState(const std::string& path) const;
    bool loadGrowthState(const std::string& path);
    // The text saveGrowthState writes.
    static std::string growthStateText(int sweepIndex, float growthTimer);

protected:
    bool buildCell(int column, int row) override;
    void cellsChanged(int firstColumn, int firstRow, int lastColumn, int lastRow) override;
    void countCells(IVisibilityView& view, int built) override;

private:
    // A pixel as the plant test sees it.
    struct Pixel {
        bool available = true;  // the availability channel is set (or there is none)
        uint32_t type = 0;      // the type index
        uint32_t range = 0;     // the layer's channels
        uint32_t growth = 0;    // the growth channels
    };

    FoliageTransformGroup(const FoliageDesc& desc, TerrainTransformGroup& terrain, DensityMap* map,
                          ITerrainServices& services, int blocks);
    void update(float dtMs) override { advanceGrowth(dtMs); }
    // The plant test on a whole pixel (channels 0 ... numChannels - 1).
    bool plantIn(uint32_t pixel, int& state) const;
    bool plantFrom(const Pixel& pixel, int& state) const;
    void hideCell(int index);
    bool growCell(int cell);

    // Writing a cell's vertices, possibly over several frames.
    struct CellVertices {
        float sumY = 0.0f;  // of the plants written so far
    };
    void startVertices(int column, int row, size_t plantCount, std::vector<FoliageVertex>& vertices,
                       CellVertices& progress) const;
    void writeVertices(const std::vector<Plant>& plants, size_t first, size_t count,
                       std::vector<FoliageVertex>& vertices, CellVertices& progress) const;
    BoundingSphere cellBounds(int column, int row, size_t plantCount, const std::vector<FoliageVertex>& vertices,
                              const CellVertices& progress) const;
    // Gives the built vertices to the cell's geometry and shows it.
    bool uploadCell(int column, int row);
    // One growth step of the whole pixel at `bit`; true when it advanced.
    bool growPixel(BitVector& bits, uint64_t bit, int channels) const;
    // One growth step of whole bytes of pixels (maps of 1, 2, 4 or 8
    // channels, where pixels never cross a byte): a table from each byte
    // value to the byte after the step.
    void makeGrowthByteTable(int channels);
    void addCellOutlines();

    FoliageDesc m_desc;
    RefPtr<VertexBufferPool> m_ownPool;
    int m_blocks = 0;  // B
    bool m_wideIndices = false;
    std::unique_ptr<IIndexBuffer> m_indices;
    std::unique_ptr<IVertexDeclaration> m_vertexFormat;

    int m_growthStates = 0;  // n (0: no growth)
    int m_growthBits = 0;
    int m_firstGrowthChannel = 0;
    bool m_growthWritable = false;
    bool m_growthEnabled = true;
    float m_growthStateTime = 0.0f;
    float m_growthTimer = 0.0f;
    float m_sweepRate = 0.0f;  // cells per millisecond
    int m_sweepIndex = 0;
    std::vector<uint8_t> m_skipBits;

    bool m_channelsInMap = false;  // the layer's channels lie within the map's
    // Reading whole pixels (maps of at most 32 channels).
    bool m_wholePixel = false;
    int m_rangeShift = 0;
    uint32_t m_rangeMask = 0, m_typeMask = 0, m_growthMask = 0;
    std::vector<uint8_t> m_growthByteTable;  // empty: pixel by pixel

    // Reused by every build.
    mutable std::vector<Plant> m_plants;
    std::vector<FoliageVertex> m_vertices;
    // The terrain's normals around the cell being built.
    struct NormalCache {
        int x0 = 0, z0 = 0, x1 = -1, z1 = -1, span = 0;
        std::vector<Vector3> normals;
    };
    mutable NormalCache m_normalCache;
    // The cell being written over several frames (index -1: none).
    struct PendingCell {
        int index = -1;
        size_t next = 0;  // the first plant not written yet
        CellVertices progress;
    };
    PendingCell m_pending;
    unsigned m_budgetFrame = ~0u;
    int m_plantBudget = 0;
};

inline FoliageTransformGroup* asFoliageTransformGroup(Node* node) {
    return node && node->hasClassBits(FoliageTransformGroup::kClassBit) ? static_cast<FoliageTransformGroup*>(node)
                                                                         : nullptr;
}
