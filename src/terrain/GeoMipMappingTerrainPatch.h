#pragma once
#include "base/util/RefPtr.h"
#include "render/Texture.h"
#include "base/util/ActionListener.h"
#include "scenegraph/DynamicGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class GeoMipMappingTerrain;
class IVertexBuffer;

// What a patch tells the shapes that draw it when its layers or weights
// changed (they rebuild their materials).
const ActionEvent kTerrainWeightsChangedEvent = static_cast<ActionEvent>(0x110);

// The vertex of a patch: position, the normal packed into four bytes
// (read through the blend-indices attribute) and the weights texture
// coordinate in 1/32767 units.
struct TerrainPatchVertex {
    float position[3];
    uint8_t normal[4];
    int16_t weightCoord[2];
};

// One cell of a terrain's patch grid: P x P vertices on the height
// samples x = column x (P - 1) ... + P - 1 and z = row x (P - 1) ... + P - 1
// (neighbours share their border samples), its level of detail, its four
// neighbours, the up to four layers it blends and their weights texture.
class GeoMipMappingTerrainPatch : public DynamicGeometry {
public:
    static constexpr int kMaxLayers = 4;
    enum Neighbour { ROW_BEFORE = 0, ROW_AFTER = 1, COLUMN_BEFORE = 2, COLUMN_AFTER = 3 };

    struct SelectedLayer {
        int layer = 0;       // index into the terrain's layers
        int percentage = 0;  // its share of the patch's weights, rounded up
    };

    GeoMipMappingTerrainPatch(GeoMipMappingTerrain& terrain, int column, int row);
    ~GeoMipMappingTerrainPatch() override;

    const char* getClassName() const override { return "GeoMipMappingTerrainPatch"; }

    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    int getNumSubsets() const override { return 1; }
    IVertexBuffer* getVertexBuffer() const override { return m_vertexBuffer.get(); }
    // Copies of a terrain's shapes draw nothing: the patches belong to their
    // terrain and go with it.
    Geometry* getGeometryForCopy() override { return nullptr; }

    GeoMipMappingTerrain& getTerrain() const { return m_terrain; }
    int getColumn() const { return m_column; }
    int getRow() const { return m_row; }

    // Index in the terrain's grid: column + C x row.
    int getIndex() const { return m_index; }

    // The level for a camera distance: trunc(clamp(distance / max distance
    // x L, 0, L)) with the terrain's current max distance. Nothing is
    // computed when the distance is the one stored. The levels live in
    // the terrain's TerrainLodGrid.
    void selectPatchLod(float distance);
    // The level drawn: the selected one, or finer where a neighbour
    // restricts it.
    int getLod() const;
    // The level the distance alone gives.
    int getSelectedLod() const;
    float getLodDistance() const;

    void setNeighbour(Neighbour side, GeoMipMappingTerrainPatch* patch) { m_neighbours[side] = patch; }
    GeoMipMappingTerrainPatch* getNeighbour(Neighbour side) const { return m_neighbours[side]; }
    // TerrainIndexStrips flags of the neighbours that are coarser now.
    int getNeighbourFlags() const;

    const SelectedLayer* getLayers() const { return m_layers; }
    int getNumLayers() const { return m_numLayers; }
    void setLayers(const SelectedLayer* layers, int count);
    bool usesLayer(int layer) const;

    Texture* getWeightsTexture() const { return m_weightsTexture.get(); }
    void setWeightsTexture(Texture* texture) { m_weightsTexture.reset(texture); }

    // Writes the vertices into the patch's buffer (made on first use) and
    // takes their bounding sphere.
    void setVertices(const std::vector<TerrainPatchVertex>& vertices);
    // Tells the shapes drawing the patch that its weights changed.
    void notifyWeightsChanged();

private:
    GeoMipMappingTerrain& m_terrain;
    int m_column, m_row, m_index;
    std::unique_ptr<IVertexBuffer> m_vertexBuffer;
    GeoMipMappingTerrainPatch* m_neighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    SelectedLayer m_layers[kMaxLayers];
    int m_numLayers = 0;
    RefPtr<Texture> m_weightsTexture;
};
