#pragma once
#include "render/device/IShaderObject.h"
// One generated vertex or fragment program with the index tables the
// materials upload through: the register of every standard, per-object,
// light and custom uniform the program uses (0xffff when unused), and the
// samplers it reads.

#include "base/util/RefCounted.h"
#include "render/device/IShaderParameters.h"
#include "render/shader/ShaderKey.h"
#include "render/shader/ShaderNames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IRenderDevice;
class IShaderObject;

class Shader : public RefCounted {
public:
    static const int kMaxCustomTextures = 6;
    static const int kMaxCustomParameters = 10;

    // Takes ownership of the program.
    Shader(const ShaderKey& key, bool vertex, IShaderObject* program);
    ~Shader() override;

    // Loads a cache file. Null when it does not open (`opened` false) or
    // does not load (`opened` true, logged).
    static Shader* loadCache(IRenderDevice& device, const std::string& path, const ShaderKey& key, bool vertex,
                             bool& opened);
    // The same for a bare program with the given entry; `codeType` receives
    // the stored code's type.
    static IShaderObject* loadCachedProgram(IRenderDevice& device, const std::string& path, const std::string& entry,
                                            bool vertex, bool& opened, std::string& codeType);
    // The cache file text of a program.
    static std::string cacheFileText(const std::string& codeType, const std::string& listing,
                                     const ShaderParameterList& parameters, const std::vector<std::string>& samplers);

    // Matches the program's parameters and samplers against the name
    // tables and the custom names (texture names, parameter target uniforms).
    void fillIndexTables(const std::vector<std::string>& customTextures,
                         const std::vector<std::string>& customParameterTargets);

    const ShaderKey& getKey() const { return m_key; }
    bool isVertex() const { return m_vertex; }
    IShaderObject* getProgram() const { return m_program.get(); }

    uint16_t getStandardIndex(int slot) const { return m_standard[slot]; }
    uint16_t getLightIndex(int uniform, int slot) const { return m_light[uniform][slot]; }
    uint16_t getShadowDepthBiasIndex() const { return m_shadowDepthBias; }
    uint16_t getBoneMatricesIndex() const { return m_bones; }
    bool usesSampler(int sampler) const { return m_samplers[sampler]; }
    bool usesCustomTexture(int i) const { return i >= 0 && i < kMaxCustomTextures && m_customTextures[i]; }
    uint16_t getCustomParameterIndex(int i) const {
        return i >= 0 && i < kMaxCustomParameters ? m_customParameters[i] : shadernames::kUnused;
    }
    // Any per-light uniform at all (programs without lights skip them).
    bool usesLights() const { return m_usesLights; }
    const std::string& getCodeType() const { return m_codeType; }
    void setCodeType(const std::string& type) { m_codeType = type; }

private:
    ShaderKey m_key;
    bool m_vertex;
    std::unique_ptr<IShaderObject> m_program;
    std::string m_codeType = "glsl";
    uint16_t m_standard[shadernames::NUM_STANDARD];
    uint16_t m_light[shadernames::NUM_LIGHT_UNIFORMS][shadernames::kLightSlots];
    uint16_t m_shadowDepthBias = shadernames::kUnused;
    uint16_t m_bones = shadernames::kUnused;
    bool m_samplers[shadernames::NUM_SAMPLERS];
    bool m_customTextures[kMaxCustomTextures];
    uint16_t m_customParameters[kMaxCustomParameters];
    bool m_usesLights = false;
};
