#pragma once
#include "base/util/RefPtr.h"
#include "render/shader/CustomShader.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class ShaderBuilder;

// The custom shader code every terrain of a run shares: the generated
// terrain shaders, one per (layer count, LOD map) and built once (at most
// nine: no layer and no LOD map draws with the plain material), and the
// channel variants of the custom shaders of detail layers, registered once
// per custom shader level and kept while a layer uses them.
class TerrainShaders {
public:
    static constexpr int kMaxLayers = 4;
    // The custom parameters of a terrain shader, in the order the
    // material writes them: layer repeats, layer planes, and (LOD blend
    // start, LOD blend end, world offset, 1 / world size).
    static const char* const kParameterTargets[3];
    static constexpr int kDetailVariants = 15;

    // Shaders are registered with `builder` (null: made but not
    // registered). With `vertexLighting` the directional lights' diffuse
    // term is computed per vertex.
    TerrainShaders(ShaderBuilder* builder, bool vertexLighting);
    ~TerrainShaders();

    bool usesVertexLighting() const { return m_vertexLighting; }
    // Applies to the shaders built from now on.
    void setVertexLighting(bool on) { m_vertexLighting = on; }

    // The (position, code) pieces of the terrain shader for `layerCount`
    // layers with or without the LOD colour map; empty for 0 layers
    // without the map.
    static std::vector<std::pair<std::string, std::string>> buildPieces(int layerCount, bool useLodMap,
                                                                        bool vertexLighting);
    // The custom texture names the pieces sample, in unit order.
    static std::vector<std::string> textureNames(int layerCount, bool useLodMap);

    // The shared terrain shader, built on first use; null for 0 layers
    // without the LOD map.
    CustomShader* buildTerrainShader(int layerCount, bool useLodMap);
    int getNumTerrainShaders() const;

    // The defines of a detail channel mask (1 ... 15):
    // "#define TERRAIN_DETAIL_CHANNEL_1\n" for bit 1, ... _4 for bit 8.
    static std::string detailVariantDefines(int mask);
    // Registers the 15 channel variants of a custom shader level with the
    // builder (the first user) or counts one more user. The variant of
    // mask m is then getDetailVariant(index, m); 0 when none could be made.
    void acquireDetailVariants(int builderIndex);
    // False (and nothing changes) when the level has no variants here.
    bool releaseDetailVariants(int builderIndex);
    int getDetailVariant(int builderIndex, int mask) const;

private:
    ShaderBuilder* m_builder;
    bool m_vertexLighting;
    RefPtr<CustomShader> m_shaders[kMaxLayers + 1][2];
    struct DetailVariants {
        int users = 0;
        int variants[kDetailVariants] = {};
    };
    std::map<int, DetailVariants> m_detailVariants;
};
