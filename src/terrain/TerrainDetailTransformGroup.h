#pragma once
#include "base/util/RefPtr.h"
#include "scenegraph/LocalGeometryTransformGroup.h"
#include "terrain/DensityMapChannels.h"
#include "terrain/IDensityMapListener.h"
#include "terrain/TerrainDetailCellGeometry.h"
#include "terrain/TerrainDetailDesc.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GeoMipMappingTerrain;
class IIndexBuffer;
class ITerrainServices;
class ITextureObject;
class IVertexDeclaration;
class Material;
class Shape;

class TerrainTransformGroup;

// A terrain detail layer: a child of the terrain node drawing, in cells
// near the camera, the pixels of some channels of a density map with its
// material (a mesh on the terrain samples, with a texture of which
// channels are set, and the custom shader variant of the channels
// present). It answers the density functions of scripts and, with
// distance colours, paints what it draws into the terrain's dynamic LOD
// colour texture for far away.
class TerrainDetailTransformGroup : public LocalGeometryTransformGroup, private IDensityMapListener {
public:
    static constexpr uint32_t kClassBit = 0x400;
    static constexpr int kCellBuildsPerFrame = 16;
    static constexpr int kMaskChannels = 4;

    // `map` may be unloaded (then nothing is drawn and every density
    // function sees an empty map).
    TerrainDetailTransformGroup(const TerrainDetailDesc& desc, TerrainTransformGroup& terrain, DensityMap* map,
                                ITerrainServices& services);
    ~TerrainDetailTransformGroup() override;

    // The cell grid a cell size (metres) gives on a terrain: g samples per
    // cell (a power of two), K cells per side and the cell's size in
    // metres; false (nothing set) for a terrain without samples.
    static bool cellGrid(const GeoMipMappingTerrain& terrain, float cellSize, int& samples, int& perSide,
                         float& worldSize);

    const char* getClassName() const override { return "TerrainDetailTransformGroup"; }

    DensityMapChannels& getChannels() { return m_channels; }
    const DensityMapChannels& getChannels() const { return m_channels; }
    DensityMap* getMap() const { return m_channels.getMap(); }
    TerrainTransformGroup& getTerrainNode() const { return m_terrain; }
    Material* getMaterial() const { return m_material.get(); }

    // ---- density functions (world: metres on the terrain's x/z plane,
    // the terrain node's transform not applied) ----
    float worldToPixel(float world) const;
    DensityMapChannels::Result getParallelogram(float x, float z, float widthX, float widthZ, float heightX,
                                                float heightZ, int firstChannel, int numChannels);
    DensityMapChannels::Result setParallelogram(float x, float z, float widthX, float widthZ, float heightX,
                                                float heightZ, int firstChannel, int numChannels, uint32_t value);
    DensityMapChannels::Result setMaskedParallelogram(float x, float z, float widthX, float widthZ, float heightX,
                                                      float heightZ, int firstChannel, int numChannels,
                                                      const TerrainDetailTransformGroup& mask, int maskFirst,
                                                      int maskCount, uint32_t value);
    long long getRegionWorld(float x, float z, float width, float height, int firstChannel, int numChannels) const;
    // The map saved under `fileName` (its extension replaced by ".trle"),
    // or under its own file name when `fileName` is empty.
    bool saveMap(const std::string& fileName) const;
    // The map's file name after its last "/".
    std::string getMapFileName() const;

    // ---- cells ----
    int getCellSamples() const { return m_cellSamples; }
    int getCellsPerSide() const { return m_cellsPerSide; }
    float getCellWorldSize() const { return m_cellWorldSize; }
    float getTerrainOffset() const { return m_terrainOffset; }
    float getViewDistance() const { return m_viewDistance; }
    size_t getNumLiveCells() const { return m_cells.size(); }
    // The shape of a cell (column, row from the terrain's corner), or null.
    Shape* getCellShape(int column, int row) const;
    // Builds the cells around a terrain-local camera position (what a walk
    // does) with no limit per call; returns how many were built.
    int buildCellsAround(const Vector3& localCamera, int budget);
    // Paints the queued regions into the terrain's LOD colour texture.
    void paintDistanceColors();

protected:
    // What kind of cells a layer draws: detail meshes with channel masks
    // and shader variants, or the cells a derived layer builds itself.
    enum class CellKind { Detail, Custom };
    TerrainDetailTransformGroup(const TerrainDetailDesc& desc, TerrainTransformGroup& terrain, DensityMap* map,
                                ITerrainServices& services, CellKind kind);

    struct Cell {
        Shape* shape = nullptr;  // a child of this node
        RefPtr<Geometry> geometry;
        std::unique_ptr<ITextureObject> mask;
    };
    // UNKNOWN: not built (or changed since it was found empty); EMPTY: built
    // and nothing to draw; BUILT: drawn; DIRTY: drawn, to be built again.
    enum CellState : uint8_t { CELL_UNKNOWN = 0, CELL_EMPTY = 1, CELL_BUILT = 2, CELL_DIRTY = 3 };

    void updateCells(const Vector3& localCamera, IVisibilityView& view) override;
    void mergeOwnBounds(int kind, BoundingSphere& sphere) override;

    // ---- hooks of the cell grid (column, row from the terrain's corner) ----
    // Builds a cell; true when it now draws something. A derived layer
    // sets the cell's state itself.
    virtual bool buildCell(int column, int row);
    // Called before the cells of a changed pixel rectangle are marked.
    virtual void cellsChanged(int /*firstColumn*/, int /*firstRow*/, int /*lastColumn*/, int /*lastRow*/) {}
    // Counts the cells of this frame into the statistics.
    virtual void countCells(IVisibilityView& view, int built);

    int cellIndex(int column, int row) const { return column + m_cellsPerSide * row; }
    Cell& cellAt(int index) { return m_cells[index]; }
    const std::unordered_map<int, Cell>& getCells() const { return m_cells; }
    void setCellState(int index, CellState state) { m_cellStates[static_cast<size_t>(index)] = state; }
    CellState getCellState(int index) const { return static_cast<CellState>(m_cellStates[static_cast<size_t>(index)]); }
    // A built cell is built again when next in view; an empty one is looked at again.
    void markCellForRebuild(int index);
    void dropCell(int column, int row);
    uint32_t getObjectMask() const { return m_objectMask; }
    ITerrainServices& getServices() const { return m_services; }

private:
    struct Region {
        int x, z, width, height;
    };

    int getDensityChannelOffset() const override { return m_channels.getChannelOffset(); }
    int getDensityChannelCount() const override { return m_channels.getChannelCount(); }
    void densityRegionChanged(int x, int z, int width, int height) override;

    bool toPixels(float x, float z, float widthX, float widthZ, float heightX, float heightZ);
    void paintRegion(const Region& region);
    float cellDistance(int column, int row, const Vector3& camera) const;

    TerrainTransformGroup& m_terrain;
    ITerrainServices& m_services;
    RefPtr<Material> m_material;
    DensityMapChannels m_channels;
    float m_terrainOffset;
    float m_viewDistance;
    uint32_t m_objectMask;
    std::string m_shaderName;
    std::vector<TerrainDetailDesc::DistanceColor> m_distanceColors;
    bool m_hasDistanceColors = false;

    int m_cellSamples = 1;   // g
    int m_cellsPerSide = 0;  // K
    float m_cellWorldSize = 1.0f;
    std::vector<uint8_t> m_cellStates;
    std::vector<int> m_farCells;  // reused by every frame's walk
    std::unordered_map<int, Cell> m_cells;
    std::unique_ptr<IIndexBuffer> m_indices;
    int m_indexCount = 0;
    std::unique_ptr<IVertexDeclaration> m_vertexFormat;
    std::vector<int> m_variantIndices;  // builder indices whose channel variants this layer holds
    std::vector<Region> m_paintQueue;
    unsigned m_updatedFrame = ~0u;
    PixelSpans m_spans;  // reused by every parallelogram
    std::vector<TerrainDetailVertex> m_vertices;
    std::vector<uint8_t> m_presence;
};

inline TerrainDetailTransformGroup* asTerrainDetailTransformGroup(Node* node) {
    return node && node->hasClassBits(TerrainDetailTransformGroup::kClassBit)
               ? static_cast<TerrainDetailTransformGroup*>(node)
               : nullptr;
}
