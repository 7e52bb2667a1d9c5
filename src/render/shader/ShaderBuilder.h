#pragma once
// Turns a ShaderKey into a vertex and fragment program: defines for the
// key, the engine's shader library, custom shader code, the preprocessor,
// the render device's Cg compiler. Compiled programs are cached as XML
// files named by the MD5 of the preprocessed source, in the read-only
// "shared/shader/cache/" and in the profile's "shader_cache/".

#include "render/device/IProgramCache.h"
#include "render/shader/IShaderSource.h"
#include "render/shader/ShaderBuilderText.h"
#include "render/shader/ShaderKey.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class IRenderDevice;
class IShaderObject;
class Shader;
struct ShaderDesc;

// What a custom shader level registers: the textures it samples, the
// uniforms its parameters feed and its code injections.
struct CustomShaderCode {
    std::vector<std::string> textureNames;
    std::vector<std::string> parameterTargets;
    std::vector<std::pair<std::string, std::string>> injections;  // (position, code)
};

class ShaderBuilder : public IShaderSource, public IProgramCache {
public:
    static const char* const kLibraryFiles[4];
    static const char* const kSharedCacheDirectory;  // "shared/shader/cache/"
    static const char* const kTempFileName;          // "shared/shader/tempFile.cg"

    // `profileCacheDirectory` is the profile folder + "shader_cache/"; it
    // is created when missing. Null (after logging) when a library file
    // cannot be read: the engine cannot draw anything then.
    static std::unique_ptr<ShaderBuilder> create(IRenderDevice* device, const std::string& profileCacheDirectory,
                                                 bool useColorShadowMaps);
    ~ShaderBuilder() override;

    // False once that builder was destroyed (custom shaders may outlive it
    // at shutdown).
    static bool isAlive(const ShaderBuilder* builder);

    // The cached pair, or builds it. False when either program is missing;
    // a key whose build failed is not tried again in this run.
    bool findShaders(const ShaderKey& key, Shader*& vertexShader, Shader*& fragmentShader) override;

    std::unique_ptr<IShaderObject> createCachedProgram(const ShaderDesc& desc) override;

    // 1-based index; 0 (logged) when 127 are registered.
    int addCustomShader(const CustomShaderCode& code);
    void removeCustomShader(int index);
    const CustomShaderCode* getCustomShader(int index) const;
    // 1-based variant; 0 (logged) when 15 exist.
    int addCustomShaderVariant(int index, const std::string& code);
    // Frees a variant's slot for reuse, with the programs built for it.
    void removeCustomShaderVariant(int index, int variant);

    // The whole Cg source of a key, before preprocessing.
    std::string assembleSource(const ShaderKey& key) const;
    // Preprocesses the source of a key; false on a preprocessor error.
    bool buildSource(const ShaderKey& key, std::string& preprocessed) const;

    const ShaderDeviceInfo& getDeviceInfo() const { return m_info; }
    // Whether generated shaders read colour shadow maps (the renderer's
    // choice at start-up; set it before the first build).
    // Whether shadow maps are colour maps (USE_COLOR_SHADOW_MAPS). The
    // programs of either choice are kept: switching back and forth builds
    // nothing twice and leaves every handed-out program valid.
    void setUseColorShadowMaps(bool use) override { m_info.useColorShadowMaps = use; }
    const std::string& getProfileCacheDirectory() const { return m_profileCache; }
    const std::string& getLibrarySource() const { return m_library; }

    // Counters for tests and statistics.
    int getNumBuilt() const { return m_numBuilt; }
    int getNumCompiled() const { return m_numCompiled; }
    int getNumLoadedFromCache() const { return m_numLoaded; }
    int getNumFailedKeys() const { return static_cast<int>(m_sets[0].failed.size() + m_sets[1].failed.size()); }
    size_t getNumPrograms() const {
        return m_sets[0].vertex.size() + m_sets[0].fragment.size() + m_sets[1].vertex.size() + m_sets[1].fragment.size();
    }


private:
    ShaderBuilder(IRenderDevice* device, const std::string& profileCacheDirectory, bool useColorShadowMaps);
    bool loadLibrary();
    bool build(const ShaderKey& key);
    // Drops the programs of a custom shader (of one variant; -1: all).
    void dropPrograms(int index, int variant);
    Shader* buildProgram(const ShaderKey& key, bool vertex, const std::string& preprocessed,
                         const std::string& fileName);
    // From the read-only cache, the profile cache, or compiled and stored
    // in the profile cache; `key` names the error file of a failed build.
    IShaderObject* obtainProgram(const ShaderDesc& desc, bool vertex, const std::string& fileName, const ShaderKey* key,
                                 std::string& codeType);

    struct CustomEntry {
        bool used = false;
        CustomShaderCode code;
        std::vector<std::string> variants;  // slot i holds variant i + 1; "" = free
    };

    IRenderDevice* m_device;
    ShaderDeviceInfo m_info;
    std::string m_profileCache;
    std::string m_library;
    // Built and failed programs, for depth-texture and for colour shadow
    // maps (indexed by useColorShadowMaps).
    struct ProgramSet {
        std::map<ShaderKey, Shader*> vertex;
        std::map<ShaderKey, Shader*> fragment;
        std::set<ShaderKey> failed;
    };
    ProgramSet& programs() { return m_sets[m_info.useColorShadowMaps ? 1 : 0]; }
    ProgramSet m_sets[2];
    std::vector<CustomEntry> m_custom;  // slot i holds index i + 1
    int m_numBuilt = 0;
    int m_numCompiled = 0;
    int m_numLoaded = 0;
};
