/*
 * A shape drawing one terrain patch. Its single TerrainMaterial is built from the patch's layers,
 * weights texture and bounding radius, plus the terrain's LOD texture, blend distances and world
 * size. It is rebuilt whenever a weights-changed event arrives.
 */
#include "terrain/TerrainPatchShape.h"

#include "terrain/GeoMipMappingTerrain.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainMaterial.h"
#include "terrain/TerrainShaders.h"

TerrainPatchShape::TerrainPatchShape(const std::string& name, GeoMipMappingTerrainPatch* patch,
                                     ITerrainServices& services)
    : Shape(name), m_services(services) {
    setGeometry(patch);
    buildMaterial();
}

GeoMipMappingTerrainPatch* TerrainPatchShape::getPatch() const {
    return static_cast<GeoMipMappingTerrainPatch*>(getGeometry());
}

void TerrainPatchShape::buildMaterial() {
    GeoMipMappingTerrainPatch* patch = getPatch();
    // Without patch geometry, no material is built.
    if (!patch) return;
    GeoMipMappingTerrain& terrain = patch->getTerrain();
    TerrainMaterialDesc desc;
    desc.name = getName() + "_material";
    desc.numLayers = patch->getNumLayers();
    for (int i = 0; i < desc.numLayers; ++i) {
        // The patch's layer entries index into the terrain's layer table.
        TerrainLayer& layer = terrain.getLayer(patch->getLayers()[i].layer);
        desc.layerTextures[i] = layer.detailTexture.get();
        desc.layerRepeats[i] = layer.repeat;
        desc.layerPlanes[i] = layer.plane;
    }
    desc.weightsTexture = patch->getWeightsTexture();
    desc.lodTexture = terrain.getLodTexture();
    // Without a shader service, every variant stays null, so the patch draws with the plain
    // material.
    if (TerrainShaders* shaders = m_services.getTerrainShaders()) {
        desc.terrainShaders[0] = shaders->buildTerrainShader(desc.numLayers, false);
        desc.terrainShaders[1] = shaders->buildTerrainShader(desc.numLayers, true);
        desc.terrainShaders[2] = shaders->buildTerrainShader(0, true);
    }
    desc.lodBlendStart = terrain.getLodBlendStart();
    desc.lodBlendEnd = terrain.getLodBlendEnd();
    desc.worldSize = terrain.getWorldSize();
    desc.patchRadius = patch->getBoundingSphere().radius();
    // The previous material is replaced, not added to.
    clearMaterials();
    addMaterial(new TerrainMaterial(desc, m_services.getRenderDevice()));
}

void TerrainPatchShape::actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) {
    if (event == kTerrainWeightsChangedEvent) {
        buildMaterial();
        return;
    }
    // Every other event goes to the base shape.
    Shape::actionPerformed(source, event, argument1, argument2);
}
