/*
 * The material of one terrain patch, holding three terrain shader variants. The constructor takes
 * references to the descriptor's textures and shaders and derives the blend parameters. getLevel
 * picks the variant from the patch distance, and getCustomShaderIndex maps it to a shader builder
 * index. bind first binds the base material without uploading. It then adds the variant's textures
 * and writes the terrain vectors, and uploads only at the end, so the parameter blocks hold
 * everything at once.
 */
#include "terrain/TerrainMaterial.h"

#include "render/device/IRenderDevice.h"
#include "render/device/IShaderParameters.h"
#include "render/shader/Shader.h"

#include <algorithm>

TerrainMaterial::TerrainMaterial(const TerrainMaterialDesc& desc, IRenderDevice* device)
    : Material(desc, device, nullptr),
      m_numLayers(std::min(std::max(desc.numLayers, 0), TerrainMaterialDesc::kMaxLayers)),
      m_lodBlendStart(desc.lodBlendStart),
      m_lodBlendEnd(desc.lodBlendEnd),
      m_worldOffset(desc.worldSize * 0.5f),
      m_inverseScale(desc.worldSize != 0.0f ? 1.0f / desc.worldSize : 0.0f),
      m_patchRadius(desc.patchRadius) {
    for (int i = 0; i < TerrainMaterialDesc::kMaxLayers; ++i) {
        // Only used layers' textures are referenced, but all four repeats and planes are copied,
        // because each is sent as one four-float vector.
        if (i < m_numLayers) m_layerTextures[i].reset(desc.layerTextures[i]);
        m_repeats[i] = desc.layerRepeats[i];
        m_planes[i] = desc.layerPlanes[i];
    }
    m_weightsTexture.reset(desc.weightsTexture);
    m_lodTexture.reset(desc.lodTexture);
    for (int v = 0; v < TerrainMaterialDesc::kVariants; ++v) m_shaders[v].reset(desc.terrainShaders[v]);
}

TerrainMaterial::~TerrainMaterial() = default;

int TerrainMaterial::getLevel(float distance) const {
    // With start 100, end 220 and radius 20, distances below 80 give 0, above 240 give 2, and all
    // others give 1.
    if (distance < m_lodBlendStart - m_patchRadius) return 0;
    if (distance > m_lodBlendEnd + m_patchRadius) return 2;
    return 1;
}

int TerrainMaterial::getCustomShaderIndex(int level) const {
    // A level out of range, or one without a shader, returns 0, which bind treats as no custom
    // shader.
    if (level < 0 || level >= TerrainMaterialDesc::kVariants || !m_shaders[level]) return 0;
    const std::vector<CustomShader::Level>& levels = m_shaders[level]->getLevels();
    return levels.empty() ? 0 : levels[0].builderIndex;
}

void TerrainMaterial::writeTerrainParameters(Shader* shader, IShaderParameters* block) const {
    if (!shader || !block) return;
    // These vectors go to custom parameters 0, 1 and 2 in the order repeats, planes, blend.
    const float blend[4] = {m_lodBlendStart, m_lodBlendEnd, m_worldOffset, m_inverseScale};
    const float* values[3] = {m_repeats, m_planes, blend};
    for (int i = 0; i < 3; ++i) {
        const uint16_t index = shader->getCustomParameterIndex(i);
        if (index != shadernames::kUnused) block->setVectorByIndex(index, values[i]);
    }
}

void TerrainMaterial::bind(Shader* vertexShader, Shader* fragmentShader, const MaterialFrameState& frame, int level,
                           bool uploadParameters) {
    // Upload is deferred so the terrain parameters written below are sent together with the base
    // ones.
    Material::bind(vertexShader, fragmentShader, frame, level, false);
    IRenderDevice* device = getDevice();
    const bool custom = getCustomShaderIndex(level) > 0;
    if (custom && device && fragmentShader) {
        // The variant's samplers follow the standard ones in the order the
        // terrain shader declares them.
        int unit = getNumBoundUnits();
        // Variant 2 samples only the LOD texture, and variant 0 does not sample it.
        const bool layers = level != 2 && m_numLayers > 0;
        if (layers) {
            for (int i = 0; i < m_numLayers; ++i)
                device->setTexture(unit++, m_layerTextures[i] ? m_layerTextures[i]->getTextureObject() : nullptr);
            device->setTexture(unit++, m_weightsTexture ? m_weightsTexture->getTextureObject() : nullptr);
        }
        if (level != 0) device->setTexture(unit++, m_lodTexture ? m_lodTexture->getTextureObject() : nullptr);
        setNumBoundUnits(unit);
    }
    if (custom) {
        writeTerrainParameters(vertexShader, getVertexBlock());
        writeTerrainParameters(fragmentShader, getFragmentBlock());
    }
    if (uploadParameters && device) {
        if (getVertexBlock()) device->applyProgramParameters(false, getVertexBlock());
        if (getFragmentBlock()) device->applyProgramParameters(true, getFragmentBlock());
    }
}
