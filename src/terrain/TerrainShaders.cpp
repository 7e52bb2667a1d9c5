/*
 * Generates and caches the terrain's custom shaders and keeps a per-level count of users of the
 * detail channel variants. buildTerrainShader clamps the layer count, assembles a CustomShader
 * level from textureNames, kParameterTargets and buildPieces, and stores it in m_shaders by layer
 * count and LOD-map flag, so repeated calls return the same shader. The first
 * acquireDetailVariants for a builder index registers 15 define-based variants, later calls only
 * count users, and the release that brings the count to zero removes them. Acquire and release
 * calls must therefore be paired.
 */
#include "terrain/TerrainShaders.h"

#include "render/shader/ShaderBuilder.h"

#include <algorithm>

// buildTerrainShader drops the first three characters ("In.") of each target to get the parameter
// name, so "In.terrainLayerRepeat" is exposed as "terrainLayerRepeat".
const char* const TerrainShaders::kParameterTargets[3] = {
    "In.terrainLayerRepeat", "In.terrainLayerPlanes", "In.terrainLodBlendInfosWorldOffsetInvScale"};

TerrainShaders::TerrainShaders(ShaderBuilder* builder, bool vertexLighting)
    : m_builder(builder), m_vertexLighting(vertexLighting) {}

// Variants still registered go with their custom shaders' registrations.
TerrainShaders::~TerrainShaders() = default;

// The order must match the sampler declarations in buildPieces: the layers, then the weights map
// when there is any layer, then the LOD map. For example, 2 layers with the map gives layer0Map,
// layer1Map, weightsMap, lodMap.
std::vector<std::string> TerrainShaders::textureNames(int layerCount, bool useLodMap) {
    std::vector<std::string> names;
    for (int i = 0; i < layerCount; ++i) names.push_back("layer" + std::to_string(i) + "Map");
    if (layerCount > 0) names.push_back("weightsMap");
    if (useLodMap) names.push_back("lodMap");
    return names;
}

std::vector<std::pair<std::string, std::string>> TerrainShaders::buildPieces(int layerCount, bool useLodMap,
                                                                             bool vertexLighting) {
    std::vector<std::pair<std::string, std::string>> pieces;
    // Clamps the count to 0 to kMaxLayers: 7 becomes 4 and -1 becomes 0.
    layerCount = std::min(std::max(layerCount, 0), kMaxLayers);
    if (layerCount == 0 && !useLodMap) return pieces;
    // Distance blending needs both sources: the layer colour and the LOD map colour.
    const bool blend = layerCount > 0 && useLodMap;
    const std::string uniforms = "uniform float4 terrainLayerRepeat;\n"
                                 "uniform float4 terrainLayerPlanes;\n"
                                 "uniform float4 terrainLodBlendInfosWorldOffsetInvScale;\n";
    // The same varyings string goes into both vsOutput and fsInput, so the TEXCOORD6 and TEXCOORD7
    // slots match between the stages.
    std::string varyings;
    if (blend) varyings += "float terrainLodMapWeight : TEXCOORD6;\n";
    if (vertexLighting) varyings += "float4 terrainVertexLighting : TEXCOORD7;\n";

    pieces.emplace_back("defines", "#define CUSTOM_SAMPLERS\n");
    pieces.emplace_back("vsInput", uniforms + (vertexLighting ? "uniform Lights lights;\n" : ""));
    if (!varyings.empty()) pieces.emplace_back("vsOutput", varyings);
    pieces.emplace_back("fsInput", "uniform float4 terrainLayerRepeat;\n" + varyings);

    // Vertex stage: the packed normal, the LOD map coordinate (0 ... 1
    // across the terrain) and the weights coordinate, the LOD map's share
    // by distance, and per-vertex lighting.
    std::string vs = "float3 terrainNormal = In.blendIndices.xyz/127.5 - 1.0;\n"
                     "Out.worldNormal = mul((float3x3)In.modelMatrix, terrainNormal);\n"
                     "float2 terrainMapCoords = (position.xz+In.terrainLodBlendInfosWorldOffsetInvScale.z)"
                     "*In.terrainLodBlendInfosWorldOffsetInvScale.w;\n";
    // xy carries the terrain-wide map coordinate. zw carries texCoord0 divided by 32767, so 32767
    // maps to 1.0. Without layers zw is 0.
    vs += layerCount > 0 ? "Out.texCoords = float4(terrainMapCoords, In.texCoord0.xy/32767.0);\n"
                         : "Out.texCoords = float4(terrainMapCoords, 0.0, 0.0);\n";
    // The weight rises from 0 at the blend start to 1 at the blend end, measured on
    // Out.worldPosition.w. For example, start 100, end 200 and w 150 gives 0.5. The max keeps the
    // divisor positive when end is not above start.
    if (blend)
        vs += "Out.terrainLodMapWeight = saturate((Out.worldPosition.w-In.terrainLodBlendInfosWorldOffsetInvScale.x)"
              "/max(In.terrainLodBlendInfosWorldOffsetInvScale.y-In.terrainLodBlendInfosWorldOffsetInvScale.x, "
              "0.0001));\n";
    // Each directional light's clamped N·L value is stored in its own component of the float4.
    if (vertexLighting)
        vs += "Out.terrainVertexLighting = float4(0.0, 0.0, 0.0, 0.0);\n"
              "#if (NUM_DIRECTIONAL_LIGHTS > 0)\n"
              "float3 terrainWorldNormal = normalize(Out.worldNormal);\n"
              "for (int i=0; i < NUM_DIRECTIONAL_LIGHTS; i++) {\n"
              "    float3 lightDir = normalize(In.lights.dirLightDirections[i].xyz);\n"
              "    Out.terrainVertexLighting[i] = saturate(dot(lightDir, terrainWorldNormal));\n"
              "}\n"
              "#endif\n";
    pieces.emplace_back("vsEnd", vs);

    std::string samplers;
    // Declared in the same order as textureNames, so the sampler units line up with the texture
    // names.
    for (int i = 0; i < layerCount; ++i) samplers += "sampler2D layer" + std::to_string(i) + "Map : TEXUNITN;\n";
    if (layerCount > 0) samplers += "sampler2D weightsMap : TEXUNITN;\n";
    if (useLodMap) samplers += "sampler2D lodMap : TEXUNITN;\n";
    pieces.emplace_back("samplers", samplers);

    std::string fs;
    if (layerCount > 0) {
        // Each layer texture is tiled by its own repeat component and weighted by the matching
        // channel of the weights map sampled at zw.
        fs += "float4 terrainBlendWeights = tex2D(In.samplers.weightsMap, In.texCoords.zw);\n"
              "float3 layersColor = float3(0, 0, 0);\n";
        for (int i = 0; i < layerCount; ++i) {
            const std::string n = std::to_string(i);
            fs += "layersColor += tex2D(In.samplers.layer" + n + "Map, In.texCoords.xy*In.terrainLayerRepeat[" + n +
                  "]).xyz * terrainBlendWeights[" + n + "];\n";
        }
    }
    // There are three cases: blending layers with the LOD map by distance, the LOD map alone, or
    // the layers alone.
    if (blend)
        fs += "albedo.xyz = lerp(layersColor, tex2D(In.samplers.lodMap, In.texCoords.xy).xyz, "
              "In.terrainLodMapWeight);\n";
    else if (useLodMap)
        fs += "albedo.xyz = tex2D(In.samplers.lodMap, In.texCoords.xy).xyz;\n";
    else
        fs += "albedo.xyz = layersColor;\n";
    pieces.emplace_back("albedo", fs);

    // Replaces the per-pixel diffuse factor of each directional light with the value computed per
    // vertex, indexing at most component 3.
    if (vertexLighting)
        pieces.emplace_back("dirLightDiffuse",
                            "if (d < NUM_DIRECTIONAL_LIGHTS) diffuseFactor = In.terrainVertexLighting[min(d, 3)];\n");
    return pieces;
}

CustomShader* TerrainShaders::buildTerrainShader(int layerCount, bool useLodMap) {
    layerCount = std::min(std::max(layerCount, 0), kMaxLayers);
    if (layerCount == 0 && !useLodMap) return nullptr;
    // The cache slot is taken by reference, so building fills it in place. For example, 2 layers
    // with the LOD map use m_shaders[2][1].
    RefPtr<CustomShader>& shader = m_shaders[layerCount][useLodMap ? 1 : 0];
    if (!shader) {
        CustomShader::Level level;
        level.textures = textureNames(layerCount, useLodMap);
        // Each parameter is a (name, target) pair taken from the same string.
        for (const char* target : kParameterTargets) level.parameters.push_back({target + 3, target});
        level.injections = buildPieces(layerCount, useLodMap, m_vertexLighting);
        // No file name: generated shaders are not shared through the file
        // table of custom shaders.
        shader.reset(new CustomShader("", std::vector<CustomShader::Level>{level}, m_builder));
    }
    return shader.get();
}

int TerrainShaders::getNumTerrainShaders() const {
    int count = 0;
    // Counts the filled cache slots. The 0-layer, no-map slot is never filled, so the count is at
    // most nine.
    for (const auto& byLayers : m_shaders)
        for (const RefPtr<CustomShader>& shader : byLayers) count += shader ? 1 : 0;
    return count;
}

// ---- detail layer variants ----------------------------------------------------------------

std::string TerrainShaders::detailVariantDefines(int mask) {
    // Bits 0 to 3 turn on CHANNEL_1 to CHANNEL_4. For example, mask 5 gives CHANNEL_1 and
    // CHANNEL_3.
    std::string defines;
    for (int bit = 0; bit < 4; ++bit)
        if (mask & (1 << bit)) defines += "#define TERRAIN_DETAIL_CHANNEL_" + std::to_string(bit + 1) + "\n";
    return defines;
}

void TerrainShaders::acquireDetailVariants(int builderIndex) {
    // Indexes of 0 or below are ignored and get no entry, so a later release for them returns
    // false.
    if (builderIndex <= 0) return;
    DetailVariants& entry = m_detailVariants[builderIndex];
    // The post-increment makes only the first user register the variants. Without a builder the
    // user is still counted, and its variants stay 0.
    if (entry.users++ > 0 || !m_builder) return;
    // Mask m is stored at index m - 1, so masks 1 to 15 fill all 15 slots.
    for (int mask = 1; mask <= kDetailVariants; ++mask)
        entry.variants[mask - 1] = m_builder->addCustomShaderVariant(builderIndex, detailVariantDefines(mask));
}

bool TerrainShaders::releaseDetailVariants(int builderIndex) {
    auto it = m_detailVariants.find(builderIndex);
    if (it == m_detailVariants.end()) return false;
    // Other users remain, so the variants stay registered.
    if (--it->second.users > 0) return true;
    // The last user: the builder's slots become free for others.
    if (ShaderBuilder::isAlive(m_builder))
        for (int variant : it->second.variants)
            if (variant > 0) m_builder->removeCustomShaderVariant(builderIndex, variant);
    // The entry is removed even when the builder is gone, so a later acquire starts again from
    // zero users.
    m_detailVariants.erase(it);
    return true;
}

int TerrainShaders::getDetailVariant(int builderIndex, int mask) const {
    auto it = m_detailVariants.find(builderIndex);
    // Returns 0 for a level with no entry or for a mask outside 1 to 15.
    if (it == m_detailVariants.end() || mask < 1 || mask > kDetailVariants) return 0;
    return it->second.variants[mask - 1];
}
