#pragma once
#include "scenegraph/TransformGroup.h"
#include "scenegraph/VisibilityWalker.h"
#include "terrain/GeoMipMappingTerrain.h"
#include "terrain/TerrainDesc.h"

class ITerrainServices;

// The scene node of a terrain: owns the GeoMipMappingTerrain, whose patch
// shapes are its children, and is centred on the node. Each time the
// renderer's walk reaches it, it selects every patch's level of detail
// from the camera (in its own frame) and uploads its dynamic LOD colour
// texture at most every 50 ms.
class TerrainTransformGroup : public TransformGroup, private ITraversalListener {
public:
    static constexpr uint32_t kClassBit = 0x100;
    static constexpr float kLodUploadIntervalMs = 50.0f;

    TerrainTransformGroup(const std::string& name, ITerrainServices& services);
    ~TerrainTransformGroup() override;

    const char* getClassName() const override { return "TerrainTransformGroup"; }

    // Builds the terrain: samples, layers, global and info layers, patches
    // and one TerrainPatchShape per patch. False when there are no samples
    // (no height map, or it could not be read): the node stays an empty
    // transform group. A terrain whose patches cannot be made keeps its
    // samples for queries.
    bool build(const TerrainDesc& desc);

    GeoMipMappingTerrain& getTerrain() { return m_terrain; }
    const GeoMipMappingTerrain& getTerrain() const { return m_terrain; }
    ITerrainServices& getServices() const { return m_services; }

    // A world point in the terrain's sample coordinates (fx, fz).
    void worldToSamples(const Vector3& world, float& fx, float& fz);
    // The terrain height under a world point, in the node's local space.
    float getHeightAtWorldPos(const Vector3& world);

private:
    void onTraversed(RawTransformGroup& node, IVisibilityView& view) override;
    void addPatchOutlines(DebugLineList& lines);

    ITerrainServices& m_services;
    GeoMipMappingTerrain m_terrain;
    float m_lastUploadMs = 0.0f;
    unsigned m_outlinedFrame = ~0u;
};

inline TerrainTransformGroup* asTerrainTransformGroup(Node* node) {
    return node && node->hasClassBits(TerrainTransformGroup::kClassBit) ? static_cast<TerrainTransformGroup*>(node)
                                                                         : nullptr;
}
