// The terrain shader's pieces as the shader builder receives them (golden
// text), which variants exist, and the detail layers' channel variants.

#include "TerrainTestSupport.h"
#include "terrain/TerrainShaders.h"

namespace {

using Pieces = std::vector<std::pair<std::string, std::string>>;

// Golden pieces for two layers with the LOD map and no vertex lighting, compared as a whole
// vector, so both the order of the named pieces and every character count. In vsEnd,
// blendIndices/127.5 - 1 maps a stored 0..255 to -1..1 (255 gives 1). The LOD weight is (w - x)/(y
// - x), saturated, and the max keeps the divisor non-zero: with x=100, y=200 and w=150 it is 0.5.
TEST(TerrainShaders, PiecesOfTwoLayersBlendingIntoTheLodMap) {
    const Pieces expected = {
        {"defines", "#define CUSTOM_SAMPLERS\n"},
        {"vsInput", "uniform float4 terrainLayerRepeat;\n"
                    "uniform float4 terrainLayerPlanes;\n"
                    "uniform float4 terrainLodBlendInfosWorldOffsetInvScale;\n"},
        {"vsOutput", "float terrainLodMapWeight : TEXCOORD6;\n"},
        {"fsInput", "uniform float4 terrainLayerRepeat;\n"
                    "float terrainLodMapWeight : TEXCOORD6;\n"},
        {"vsEnd", "float3 terrainNormal = In.blendIndices.xyz/127.5 - 1.0;\n"
                  "Out.worldNormal = mul((float3x3)In.modelMatrix, terrainNormal);\n"
                  "float2 terrainMapCoords = (position.xz+In.terrainLodBlendInfosWorldOffsetInvScale.z)"
                  "*In.terrainLodBlendInfosWorldOffsetInvScale.w;\n"
                  "Out.texCoords = float4(terrainMapCoords, In.texCoord0.xy/32767.0);\n"
                  "Out.terrainLodMapWeight = saturate((Out.worldPosition.w-In.terrainLodBlendInfosWorldOffsetInvScale.x)"
                  "/max(In.terrainLodBlendInfosWorldOffsetInvScale.y-In.terrainLodBlendInfosWorldOffsetInvScale.x, "
                  "0.0001));\n"},
        {"samplers", "sampler2D layer0Map : TEXUNITN;\n"
                     "sampler2D layer1Map : TEXUNITN;\n"
                     "sampler2D weightsMap : TEXUNITN;\n"
                     "sampler2D lodMap : TEXUNITN;\n"},
        {"albedo", "float4 terrainBlendWeights = tex2D(In.samplers.weightsMap, In.texCoords.zw);\n"
                   "float3 layersColor = float3(0, 0, 0);\n"
                   "layersColor += tex2D(In.samplers.layer0Map, In.texCoords.xy*In.terrainLayerRepeat[0]).xyz * "
                   "terrainBlendWeights[0];\n"
                   "layersColor += tex2D(In.samplers.layer1Map, In.texCoords.xy*In.terrainLayerRepeat[1]).xyz * "
                   "terrainBlendWeights[1];\n"
                   "albedo.xyz = lerp(layersColor, tex2D(In.samplers.lodMap, In.texCoords.xy).xyz, "
                   "In.terrainLodMapWeight);\n"},
    };
    // The third argument is off here; the vertex-lighting test below turns it on. textureNames
    // must list the samplers in the same order as the "samplers" piece: layers first, then
    // weights, then the LOD map.
    EXPECT_EQ(TerrainShaders::buildPieces(2, true, false), expected);
    EXPECT_EQ(TerrainShaders::textureNames(2, true),
              (std::vector<std::string>{"layer0Map", "layer1Map", "weightsMap", "lodMap"}));
}

// With no layers, albedo is the LOD map alone and the samplers piece holds only lodMap, with no
// weights map. With neither layers nor a LOD map, no pieces are built at all.
TEST(TerrainShaders, LodMapOnlyAndVertexLightingPieces) {
    const Pieces far = TerrainShaders::buildPieces(0, true, false);
    ASSERT_EQ(far.back().first, "albedo");
    EXPECT_EQ(far.back().second, "albedo.xyz = tex2D(In.samplers.lodMap, In.texCoords.xy).xyz;\n");
    EXPECT_EQ(far[4].second, "sampler2D lodMap : TEXUNITN;\n");
    EXPECT_TRUE(TerrainShaders::buildPieces(0, false, false).empty());

    // Four layers, no LOD map and vertex lighting on: the test fixes the positions of vsInput,
    // vsOutput, vsEnd and albedo by index. Each of the float4's components holds one light's
    // saturated N·L. min(d, 3) keeps the index inside those four components.
    const Pieces lit = TerrainShaders::buildPieces(4, false, true);
    EXPECT_EQ(lit[1].second.find("uniform Lights lights;\n") != std::string::npos, true);
    EXPECT_EQ(lit[2], (std::pair<std::string, std::string>{"vsOutput", "float4 terrainVertexLighting : TEXCOORD7;\n"}));
    EXPECT_NE(lit[4].second.find("    float3 lightDir = normalize(In.lights.dirLightDirections[i].xyz);\n"
                                 "    Out.terrainVertexLighting[i] = saturate(dot(lightDir, terrainWorldNormal));\n"),
              std::string::npos);
    EXPECT_EQ(lit.back(), (std::pair<std::string, std::string>{
                              "dirLightDiffuse",
                              "if (d < NUM_DIRECTIONAL_LIGHTS) diffuseFactor = In.terrainVertexLighting[min(d, 3)];\n"}));
    EXPECT_NE(lit[6].second.find("albedo.xyz = layersColor;\n"), std::string::npos);
}

// A null builder is enough here. Asking twice for the same layer count and LOD flag returns the
// same shader.
TEST(TerrainShaders, OneSharedShaderPerLayerCountAndLodMap) {
    TerrainShaders shaders(nullptr, false);
    EXPECT_EQ(shaders.buildTerrainShader(0, false), nullptr);
    CustomShader* a = shaders.buildTerrainShader(3, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(shaders.buildTerrainShader(3, true), a);
    // Of the 14 combinations, (0, false) gives null, and the rest end up as 9 shaders, so several
    // combinations share one shader.
    for (int layers = 0; layers <= 6; ++layers)
        for (bool lod : {false, true}) shaders.buildTerrainShader(layers, lod);
    EXPECT_EQ(shaders.getNumTerrainShaders(), 9);
    // A parameter's target is its uniform with the "In." prefix. Three layers, the weights map and
    // the LOD map make the 5 textures.
    const CustomShader::Level& level = a->getLevels()[0];
    EXPECT_EQ(level.parameters[0].target, "In.terrainLayerRepeat");
    EXPECT_EQ(level.parameters[2].name, "terrainLodBlendInfosWorldOffsetInvScale");
    EXPECT_EQ(level.textures.size(), 5u);
}

// Bit k of the mask turns on channel k+1. For example, 10 is 0b1010, which gives channels 2 and 4,
// and 15 gives all four.
TEST(TerrainShaders, DetailChannelVariantDefines) {
    EXPECT_EQ(TerrainShaders::detailVariantDefines(1), "#define TERRAIN_DETAIL_CHANNEL_1\n");
    EXPECT_EQ(TerrainShaders::detailVariantDefines(10),
              "#define TERRAIN_DETAIL_CHANNEL_2\n#define TERRAIN_DETAIL_CHANNEL_4\n");
    EXPECT_EQ(TerrainShaders::detailVariantDefines(15),
              "#define TERRAIN_DETAIL_CHANNEL_1\n#define TERRAIN_DETAIL_CHANNEL_2\n"
              "#define TERRAIN_DETAIL_CHANNEL_3\n#define TERRAIN_DETAIL_CHANNEL_4\n");
}

}  // namespace

#include "render/shader/ShaderBuilder.h"

namespace {

// Detail layers share the 15 channel variants of a custom shader level;
// the last one gives the builder's slots back.
TEST(TerrainShaders, DetailVariantsAreSharedAndGivenBack) {
    // The source tree's data folder becomes the only file loader before the builder is created.
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(
        std::make_unique<NativeFileLoader>(std::string(TOLVEX_SOURCE_DIR) + "/data/", 10));
    RecordingRenderDevice device;
    std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(&device, "", true);
    ASSERT_NE(builder, nullptr);
    TerrainShaders shaders(builder.get(), false);
    const int index = builder->addCustomShader(CustomShaderCode());
    // Two acquisitions stand for two detail layers sharing one set of variants.
    shaders.acquireDetailVariants(index);
    shaders.acquireDetailVariants(index);
    // On a fresh builder, each mask's variant number equals the mask, and mask 0 (no detail
    // channel) maps to variant 0.
    for (int mask = 1; mask <= 15; ++mask) EXPECT_EQ(shaders.getDetailVariant(index, mask), mask);
    EXPECT_EQ(shaders.getDetailVariant(index, 0), 0);
    // Release returns true while there is a user left to release. A third release, with no users,
    // returns false and the variants read as 0.
    EXPECT_TRUE(shaders.releaseDetailVariants(index));
    EXPECT_EQ(shaders.getDetailVariant(index, 3), 3);  // one layer still uses them
    EXPECT_TRUE(shaders.releaseDetailVariants(index));
    EXPECT_FALSE(shaders.releaseDetailVariants(index));
    EXPECT_EQ(shaders.getDetailVariant(index, 3), 0);
    // The slots are free again: a new user gets the same numbers.
    shaders.acquireDetailVariants(index);
    EXPECT_EQ(shaders.getDetailVariant(index, 15), 15);
    // The loaders are cleared so later tests don't see the data folder.
    FileSystem::instance().clearFileLoaders();
}

}  // namespace
