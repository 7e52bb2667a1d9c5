#pragma once
#include "base/util/RefPtr.h"
#include "render/Texture.h"
#include "render/shader/CustomShader.h"
#include "render/shader/Material.h"
#include "terrain/TerrainMaterialDesc.h"

// The material of one terrain patch. Its custom shader level is the
// terrain shader variant for the patch's distance: 0 nearer than LOD blend
// start - r, 2 beyond LOD blend end + r, else 1 (r: the patch's radius).
// Binding puts the layer textures on consecutive units after the standard
// ones, then the weights texture, then the LOD colour texture, each as
// far as the variant samples it, and writes the terrain parameters.
class TerrainMaterial : public Material {
public:
    TerrainMaterial(const TerrainMaterialDesc& desc, IRenderDevice* device);
    ~TerrainMaterial() override;

    const char* getClassName() const override { return "TerrainMaterial"; }

    int getLevel(float distance) const override;
    void bind(Shader* vertexShader, Shader* fragmentShader, const MaterialFrameState& frame, int level,
              bool uploadParameters = true) override;

    int getNumTerrainLayers() const { return m_numLayers; }
    Texture* getLayerTexture(int i) const { return m_layerTextures[i].get(); }
    CustomShader* getTerrainShader(int variant) const { return m_shaders[variant].get(); }
    float getWorldOffset() const { return m_worldOffset; }
    float getInverseScale() const { return m_inverseScale; }

protected:
    int getCustomShaderIndex(int level) const override;

private:
    void writeTerrainParameters(Shader* shader, IShaderParameters* block) const;

    int m_numLayers;
    RefPtr<Texture> m_layerTextures[TerrainMaterialDesc::kMaxLayers];
    float m_repeats[TerrainMaterialDesc::kMaxLayers];
    float m_planes[TerrainMaterialDesc::kMaxLayers];
    RefPtr<Texture> m_weightsTexture;
    RefPtr<Texture> m_lodTexture;
    RefPtr<CustomShader> m_shaders[TerrainMaterialDesc::kVariants];
    float m_lodBlendStart, m_lodBlendEnd;
    float m_worldOffset, m_inverseScale;
    float m_patchRadius;
};
