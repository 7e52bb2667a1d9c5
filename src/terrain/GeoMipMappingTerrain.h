#pragma once
#include "base/3d/Vector3.h"
#include "base/util/RefPtr.h"
#include "render/Texture.h"
#include "resource/image/ImageData.h"
#include "terrain/BaseTerrain.h"
#include "terrain/GeoMipMappingTerrainPatch.h"
#include "terrain/HeightField.h"
#include "terrain/TerrainDesc.h"
#include "terrain/TerrainIndexStrips.h"
#include "terrain/TerrainLayer.h"
#include "terrain/TerrainLodGrid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IRenderDevice;
class IVertexDeclaration;


// The geo-mip-mapped height field: samples, painted layers, the grid of
// patches with their levels of detail and strips, and the low-resolution
// LOD colour texture made from the layers' colours (repainted at run time
// by detail layers when dynamic).
class GeoMipMappingTerrain : public BaseTerrain {
public:
    static constexpr int kMaxPatchSize = 256;  // P x P vertices address 16-bit indices
    static constexpr int kMinWeightTexelsPerPatch = 3;

    explicit GeoMipMappingTerrain(IRenderDevice* device);
    ~GeoMipMappingTerrain() override;

    IRenderDevice* getDevice() const { return m_device; }

    // ---- construction, in the order the terrain node runs it ----
    // Reads the samples of a height-map image file (not flipped). Logs and
    // returns false when it cannot.
    bool loadHeightMap(const std::string& file);
    // Samples from memory (tests, tools).
    bool setSamples(int size, std::vector<uint16_t> samples);
    void setHeightScale(float heightScale) { m_heights.setHeightScale(heightScale); }
    void setUnitsPerPixel(float unitsPerPixel);
    void setLodBlend(float start, float end) {
        m_lodBlendStart = start;
        m_lodBlendEnd = end;
    }
    // Loads the detail texture and weight map of a layer and derives its
    // colour; false (logged where the format says so) when it is left out.
    bool addLayer(const TerrainLayerDesc& desc);
    // The same with everything in hand (tests, tools): the weight image
    // (named `weightMapFile` in messages) must be one 8-bit channel of
    // layer 0's size.
    bool addLayer(const std::string& name, Texture* detailTexture, ImageData weights, float unitSize,
                  const uint8_t* color, const std::string& weightMapFile);
    // The global layer map must have exactly three channels.
    bool loadGlobalLayerMap(const std::string& file);
    void addInfoLayer(const TerrainInfoLayerDesc& desc);
    // Normalises the weights, builds the LOD colour texture and the patch
    // grid. False (logged, naming `nodeName`) when the patch size does not
    // fit the samples or layer 0 cannot be drawn; the samples stay and
    // answer queries.
    bool initPatches(int patchSize, int lodTextureSize, bool dynamicLodTexture, float globalLayerWeight,
                     float maxLodDistance, const std::string& nodeName);

    // ---- BaseTerrain ----
    void updateLayerWeightsInRegion(int x, int y, int width, int height) override;
    bool canUseLayerInRegion(int layer, int x, int y, int width, int height) const override;
    void updateGeometryInRegion(int x, int y, int width, int height) override;
    void getPatchWeightRect(int x, int y, int& x0, int& y0, int& width, int& height) const override;

    // ---- samples and queries ----
    const HeightField& getHeightField() const { return m_heights; }
    HeightField& getHeightField() { return m_heights; }
    int getSize() const { return m_heights.getSize(); }
    float getUnitsPerPixel() const { return m_unitsPerPixel; }
    float getHalfSize() const { return m_halfSize; }
    float getWorldSize() const { return m_unitsPerPixel * static_cast<float>(getSize() - 1); }
    float getInterpolatedHeight(float fx, float fz) const { return m_heights.getInterpolatedHeight(fx, fz); }
    Vector3 getInterpolatedNormal(float fx, float fz) const;
    // Terrain-local x/z (metres, centred) to sample coordinates.
    float toSampleX(float localX) const { return localX / m_unitsPerPixel + m_halfSize; }

    // ---- layers ----
    int getNumLayers() const { return static_cast<int>(m_layers.size()); }
    const TerrainLayer& getLayer(int i) const { return *m_layers[static_cast<size_t>(i)]; }
    TerrainLayer& getLayer(int i) { return *m_layers[static_cast<size_t>(i)]; }
    bool hasGlobalLayerMap() const { return !m_globalLayer.data.empty(); }
    const std::vector<TerrainInfoLayer>& getInfoLayers() const { return m_infoLayers; }
    float getLodBlendStart() const { return m_lodBlendStart; }
    float getLodBlendEnd() const { return m_lodBlendEnd; }

    // ---- patches ----
    int getPatchSize() const { return m_patchSize; }
    int getPatchesPerSide() const { return m_patchesPerSide; }
    int getNumLevels() const { return m_levels; }
    bool hasPatches() const { return !m_patches.empty(); }
    GeoMipMappingTerrainPatch* getPatch(int column, int row) const {
        return m_patches[static_cast<size_t>(column + m_patchesPerSide * row)].get();
    }
    const std::vector<RefPtr<GeoMipMappingTerrainPatch>>& getPatches() const { return m_patches; }
    IVertexDeclaration* getVertexDeclaration() const { return m_vertexFormat.get(); }
    TerrainIndexStrips& getStrips() { return m_strips; }
    // L for a patch size: the halvings of P - 1 down to 2 or less.
    static int levelsFor(int patchSize);

    // The largest camera distance that still has finer detail than the
    // coarsest level: max LOD distance x the engine's coefficient.
    // A new coefficient makes every patch select again.
    void setLodDistanceCoefficient(float coefficient);
    float getEffectiveMaxLodDistance() const { return m_maxLodDistance * m_lodCoefficient; }
    // Every patch's level from the camera in terrain-local space (`scale`
    // turns local distances into world ones); neighbours then differ by at
    // most one level, the finer winning, so that no edge cracks.
    void selectLods(const Vector3& localCamera, float scale);
    // Patches per level after the last selection.
    const std::vector<int>& getPatchesPerLevel() const { return m_lodGrid.getPatchesPerLevel(); }
    TerrainLodGrid& getLodGrid() { return m_lodGrid; }
    const TerrainLodGrid& getLodGrid() const { return m_lodGrid; }

    // Which layers a patch blends (the largest weight sums over its
    // weight-map rectangle, at most four, each above 1; layer 0 alone when
    // none is).
    void selectPatchLayers(GeoMipMappingTerrainPatch& patch) const;
    // Fills the patch's weights texture from its layers' weights and tells
    // its shapes.
    void buildPatchWeightsTexture(GeoMipMappingTerrainPatch& patch);
    // The weight-map rectangle of a patch (W / C by H / C texels).
    void getPatchWeightRectOf(int column, int row, int& x0, int& y0, int& width, int& height) const;

    // ---- LOD colour texture ----
    Texture* getLodTexture() const { return m_lodTexture.get(); }
    int getLodTextureSize() const { return m_lodTextureSize; }
    bool isLodTextureDynamic() const { return m_dynamicLodTexture; }
    // The colour array the texture was built from (dynamic terrains keep it).
    const std::vector<uint8_t>& getLodBaseColors() const { return m_baseColors; }
    const std::vector<uint8_t>& getLodColors() const { return m_workingColors; }
    void paintLodTexel(const uint8_t* color, uint32_t owner, int x, int z, float weight);
    void restoreLodTexel(uint32_t owner, int x, int z);
    // Writes the working colours into the texture when they changed.
    void uploadLodTexture();
    bool isLodTextureDirty() const { return m_lodDirty; }

private:
    void normalizeLayerWeights();
    void buildLodColourTexture();
    void fillPatchVertices(const GeoMipMappingTerrainPatch& patch, std::vector<TerrainPatchVertex>& out) const;
    void forPatchesInRegion(int x, int y, int width, int height,
                            void (*visit)(GeoMipMappingTerrain&, GeoMipMappingTerrainPatch&));
    void patchRange(int x, int y, int width, int height, int& c0, int& c1, int& r0, int& r1) const;

    IRenderDevice* m_device;
    HeightField m_heights;
    std::string m_heightMapFile;
    float m_unitsPerPixel = TerrainDesc::kDefaultUnitsPerPixel;
    float m_halfSize = 0.0f;
    float m_lodBlendStart = TerrainDesc::kDefaultLodBlendStart;
    float m_lodBlendEnd = TerrainDesc::kDefaultLodBlendEnd;
    std::vector<std::unique_ptr<TerrainLayer>> m_layers;
    ImageData m_globalLayer;
    float m_globalLayerWeight = TerrainDesc::kDefaultGlobalLayerWeight;
    std::vector<TerrainInfoLayer> m_infoLayers;

    int m_lodTextureSize = 0;
    bool m_dynamicLodTexture = false;
    RefPtr<Texture> m_lodTexture;
    std::vector<uint8_t> m_baseColors;     // dynamic only
    std::vector<uint8_t> m_workingColors;  // dynamic only
    std::vector<uint32_t> m_owners;        // dynamic only
    bool m_lodDirty = false;

    int m_patchSize = 0;
    int m_patchesPerSide = 0;
    int m_levels = 0;
    float m_maxLodDistance = TerrainDesc::kDefaultMaxLodDistance;
    float m_lodCoefficient = 1.0f;
    std::vector<RefPtr<GeoMipMappingTerrainPatch>> m_patches;
    TerrainLodGrid m_lodGrid;
    TerrainIndexStrips m_strips;
    std::unique_ptr<IVertexDeclaration> m_vertexFormat;
};
