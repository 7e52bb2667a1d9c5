#pragma once
// How a shape's surface is lit and textured (the terrain's material
// derives from it). Derives shader-key features
// from its description, binds its textures to texture units in the fixed
// order of the shader library and uploads the per-material, per-object and
// per-light uniforms into the bound programs' parameter blocks.

#include "base/util/Entity.h"
#include "base/util/RefPtr.h"
#include "render/shader/MaterialDesc.h"
#include "render/shader/MaterialRenderState.h"
#include "render/shader/ShaderKey.h"
#include "scenegraph/ShapeMaterial.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CustomShader;
class IRenderDevice;
class IShaderParameters;
class ITextureObject;
class Shader;
class ShaderBuilder;
class Texture;

// The switches of one render stage that filter a material's features.
struct MaterialStageSwitches {
    bool writesAllColour = true;
    bool ambient = true, diffuse = true, specular = true, normalMapping = true;
    bool volumeFog = true, fog = true;
    bool depthVis = false, projDepthVis = false, refractionOnly = false;
    bool subsequentPass = false;     // light-count filter 1
    bool admitsAlphaTested = true;
    bool blendedOnly = false;        // only alpha-blended materials (else only the others)
};

class Material : public Entity, public ShapeMaterial {
public:

    // Textures are taken as resources; a custom shader file is loaded and
    // registered with `builder` (may be null).
    Material(const MaterialDesc& desc, IRenderDevice* device, ShaderBuilder* builder);
    ~Material() override;

    const char* getClassName() const override { return "Material"; }
    Material* asRenderMaterial() override { return this; }

    // ---- shader features ----
    // The material's own w0 feature bits (before stage filtering).
    uint32_t getFeatureBits() const { return m_features; }
    virtual bool admitsStage(const MaterialStageSwitches& stage, int level) const;
    // The key for a stage and custom shader level: features filtered by the
    // stage's switches, fog modes as allowed, the level's registration. The
    // renderer adds light counts, shadow map, skinning and vertex colour.
    ShaderKey getStageKey(const MaterialStageSwitches& stage, int level, int fogMode, int volumeFogMode) const;
    int getSortId(const MaterialStageSwitches& stage, int level) const;
    // The custom shader level for a camera distance (0 without one; -1
    // when below the first level).
    virtual int getLevel(float distance) const;

    // ---- drawing ----
    // Assigns texture units, binds the textures and writes the
    // per-material values; uploads both blocks when `uploadParameters`.
    virtual void bind(Shader* vertexShader, Shader* fragmentShader, const MaterialFrameState& frame, int level,
                      bool uploadParameters = true);
    virtual void unbind();
    // Per drawn object: reflection, depth-blend and shadow textures, model
    // matrices, lights, custom parameters; uploads both blocks.
    virtual void setParameters(const MaterialObjectState& object, const MaterialFrameState& frame);

    // ---- values ----
    const std::string& getMaterialName() const { return m_name; }
    float getFresnelR0() const { return m_r0; }
    float getParallaxScale() const { return m_parallaxScale; }
    float getParallaxBias() const { return m_parallaxBias; }
    bool isAlphaBlended() const { return (m_features & ShaderKey::ALPHA_BLENDED) != 0; }
    bool isAlphaTested() const { return (m_features & ShaderKey::ALPHA_TESTED) != 0; }
    bool getAllowSubsequentPasses() const { return m_allowSubsequentPasses; }
    bool hasReflectionMap() const { return m_reflectionMap; }
    bool isReflectionMapCube() const { return m_reflectionCube; }
    int getReflectionMapResolution() const { return m_reflectionResolution; }
    int getReflectionMapObjectMask() const { return m_reflectionObjectMask; }
    void setReflectionMapObjectMask(int mask) { m_reflectionObjectMask = mask; }
    bool hasRefractionMap() const { return m_refractionMap; }
    bool hasDepthBlendMap() const { return m_depthBlendMap; }
    int getDepthBlendMapResolution() const { return m_depthBlendResolution; }
    const float* getDepthBlendDistances() const { return m_depthBlendDistances; }
    Texture* getAlbedoTexture() const { return m_albedo; }
    Texture* getEmissiveTexture() const { return m_emissive; }
    CustomShader* getCustomShader() const { return m_customShader; }

    // Every level's custom parameter of that name gets the value (script
    // `setShaderParameter`, shared).
    void setCustomParameter(const std::string& name, const float* value);
    // The value a level's parameter has on this material; false when unset.
    bool getCustomParameter(int level, const std::string& name, float* out) const;

    // The number of texture units the last bind used.
    int getNumBoundUnits() const { return m_numUnits; }

protected:
    IRenderDevice* getDevice() const { return m_device; }
    IShaderParameters* getVertexBlock() const { return m_vertexBlock; }
    IShaderParameters* getFragmentBlock() const { return m_fragmentBlock; }
    // The shader builder registration of a custom shader level (0: none);
    // materials that choose their custom code otherwise override it.
    virtual int getCustomShaderIndex(int level) const;
    // For materials that bind further textures after the standard ones:
    // unbind clears this many units (and the shadow map follows them).
    void setNumBoundUnits(int units) { m_numUnits = units; }

private:
    struct LevelBinding {
        std::vector<int> textureMaps;  // per level texture: index into m_customMaps or -1
        struct Value {
            bool set = false;
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        };
        std::vector<Value> parameters;  // per level parameter
    };
    struct ParameterBlocks {
        Shader* shader = nullptr;
        std::unique_ptr<IShaderParameters> block;
    };

    Texture* takeTexture(const MaterialTextureRef& ref);
    void releaseTexture(Texture*& texture);
    IShaderParameters* blockFor(Shader* shader);
    void writeMaterialValues(Shader* shader, IShaderParameters* block, const MaterialFrameState& frame);
    void writeObjectValues(Shader* shader, IShaderParameters* block, const MaterialObjectState& object,
                           const MaterialFrameState& frame);
    void writeCustomParameters(Shader* shader, IShaderParameters* block, const MaterialObjectState* object);
    void computeFeatures();

    IRenderDevice* m_device;
    std::string m_name;
    int m_materialId;
    Texture* m_albedo = nullptr;
    Texture* m_normal = nullptr;
    Texture* m_gloss = nullptr;
    Texture* m_emissive = nullptr;
    bool m_albedoWrap = true;
    bool m_emissiveWrap = true;
    std::vector<bool> m_customMapWraps;
    bool m_reflectionMap, m_reflectionCube, m_refractionMap, m_depthBlendMap;
    int m_reflectionResolution, m_reflectionObjectMask, m_depthBlendResolution;
    float m_depthBlendDistances[3];
    float m_r0, m_reflectionBumpScale, m_refractionCoeff, m_refractionBumpScale;
    float m_parallaxScale, m_parallaxBias, m_cosPower, m_emissiveCoeff, m_depthBias, m_opacity;
    float m_ambient[3], m_specular[3];
    bool m_allowFog, m_allowVolumeFog, m_allowSubsequentPasses, m_alphaBlending;
    uint32_t m_features = 0;

    CustomShader* m_customShader = nullptr;
    std::vector<std::string> m_customMapNames;
    std::vector<Texture*> m_customMaps;
    std::vector<MaterialDesc::CustomParameter> m_customParameterValues;
    std::vector<LevelBinding> m_levels;

    std::vector<ParameterBlocks> m_blocks;
    Shader* m_vertexShader = nullptr;
    Shader* m_fragmentShader = nullptr;
    IShaderParameters* m_vertexBlock = nullptr;
    IShaderParameters* m_fragmentBlock = nullptr;
    int m_level = 0;
    int m_numUnits = 0;
    std::vector<int> m_customUnits;  // per texture of the bound level: its unit, -1 when not sampled
    bool m_customOverridden = false;  // a shape's own custom texture is bound
    int m_reflectionUnit = -1;
    int m_depthBlendUnit = -1;
};

// The material of a shape's subset, or null when it is none.
inline Material* asMaterial(ShapeMaterial* object) { return object ? object->asRenderMaterial() : nullptr; }
inline Material* asMaterial(const RefPtr<ShapeMaterial>& object) { return asMaterial(object.get()); }
