/*
 * Creates Shader objects from cached programs and fills each program's index tables. A cache file
 * is XML holding the code and its type (glsl or asm), the parameter names with their register
 * indices, and the sampler names. loadCachedProgram reads that layout into a device program, and
 * cacheFileText writes it. The constructor marks every table entry unused; fillIndexTables then
 * records the indices the program reports, so it must run after construction.
 */
#include "render/shader/Shader.h"

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "base/util/XMLConfigFile.h"
#include "platform/Platform.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IShaderObject.h"

#include <algorithm>
#include <memory>

Shader::Shader(const ShaderKey& key, bool vertex, IShaderObject* program)
    : m_key(key), m_vertex(vertex), m_program(program) {
    // Every table starts as kUnused or false, and only names found later by fillIndexTables change
    // an entry.
    std::fill(std::begin(m_standard), std::end(m_standard), shadernames::kUnused);
    for (auto& row : m_light) std::fill(std::begin(row), std::end(row), shadernames::kUnused);
    std::fill(std::begin(m_samplers), std::end(m_samplers), false);
    std::fill(std::begin(m_customTextures), std::end(m_customTextures), false);
    std::fill(std::begin(m_customParameters), std::end(m_customParameters), shadernames::kUnused);
}

Shader::~Shader() = default;

Shader* Shader::loadCache(IRenderDevice& device, const std::string& path, const ShaderKey& key, bool vertex,
                          bool& opened) {
    std::string codeType;
    IShaderObject* program = loadCachedProgram(device, path, vertex ? "main_vp" : "main_fp", vertex, opened, codeType);
    if (!program) return nullptr;
    Shader* shader = new Shader(key, vertex, program);
    shader->m_codeType = codeType;
    return shader;
}

IShaderObject* Shader::loadCachedProgram(IRenderDevice& device, const std::string& path, const std::string& entry,
                                         bool vertex, bool& opened, std::string& codeType) {
    {
        // The probe sits in its own scope so it is destroyed before the XML reader opens the path.
        // opened tells a missing file apart from a damaged one.
        std::unique_ptr<File> probe(FileSystem::instance().openFile(path, File::Read));
        opened = probe && probe->isOpen();
    }
    if (!opened) return nullptr;
    XMLConfigFile file(path, "ShaderCache", false);
    const char* type = file.isLoaded() ? file.getString("ShaderCache.ShaderCode#type") : nullptr;
    const char* code = file.isLoaded() ? file.getString("ShaderCache.ShaderCode") : nullptr;
    if (!file.isLoaded() || !code) {
        logger() << "Error: Failed to load '" << path << "'\n";
        return nullptr;
    }
    // Only glsl and asm are accepted. A missing type attribute gives an empty type, which fails
    // here.
    codeType = type ? type : "";
    int format;
    if (codeType == "glsl") format = SHADER_FORMAT_GLSL;
    else if (codeType == "asm") format = SHADER_FORMAT_ARB_ASM;
    else {
        logger() << "Error: invalid shader code type\n";
        logger() << "Error: Failed to load '" << path << "'\n";
        return nullptr;
    }
    ShaderDesc desc;
    desc.source = code;
    desc.format = format;
    desc.entry = entry;
    // Only the version for the program's own stage is set.
    if (vertex) desc.vertexVersion = device.getVertexShaderVersion();
    else desc.fragmentVersion = device.getFragmentShaderVersion();
    IShaderObject* program = device.createShader(desc);
    if (!program) {
        logger() << "Error: Failed to load '" << path << "'\n";
        return nullptr;
    }
    ShaderParameterList parameters;
    // Reads Parameter(0), Parameter(1) and so on until the first entry that lacks a name or an
    // index; entries after such a gap are not read.
    for (int i = 0;; ++i) {
        const std::string base = "ShaderCache.Parameters.Parameter(" + std::to_string(i) + ")";
        const char* name = file.getString(base + "#name");
        const char* index = file.getString(base + "#index");
        if (!name || !index) break;
        // atoi gives 0 for an index that is not numeric.
        parameters.emplace_back(name, std::atoi(index));
    }
    std::vector<std::string> samplers;
    for (int i = 0;; ++i) {
        const char* name = file.getString("ShaderCache.Samplers.Sampler(" + std::to_string(i) + ")#name");
        if (!name) break;
        samplers.emplace_back(name);
    }
    program->setParameterMap(parameters);
    program->setSamplers(samplers);
    return program;
}

std::string Shader::cacheFileText(const std::string& codeType, const std::string& listing,
                                  const ShaderParameterList& parameters, const std::vector<std::string>& samplers) {
    // Sorted by name, keeping equal names in their given order, so the file text does not depend
    // on the order in which the device listed the parameters.
    ShaderParameterList sorted = parameters;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::pair<std::string, int>& a, const std::pair<std::string, int>& b) {
                         return a.first < b.first;
                     });
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n\n";
    s += "<ShaderCache>\n";
    s += "  <ShaderCode type=\"" + codeType + "\">\n";
    // The listing goes inside CDATA as it is, and loadCachedProgram reads it back as the
    // ShaderCode text.
    s += "<![CDATA[" + listing + "]]>\n";
    s += "  </ShaderCode>\n\n";
    s += "  <Parameters>\n";
    for (const auto& p : sorted)
        s += "    <Parameter name=\"" + p.first + "\" index=\"" + std::to_string(p.second) + "\"/>\n";
    s += "  </Parameters>\n\n";
    s += "  <Samplers>\n";
    for (const std::string& name : samplers) s += "    <Sampler name=\"" + name + "\"/>\n";
    s += "  </Samplers>\n\n";
    s += "</ShaderCache>\n";
    return s;
}

void Shader::fillIndexTables(const std::vector<std::string>& customTextures,
                             const std::vector<std::string>& customParameterTargets) {
    using namespace shadernames;
    ShaderParameterList parameters;
    m_program->getParameterMap(parameters);
    for (const auto& p : parameters) {
        const char* name = p.first.c_str();
        // Indices are kept as uint16_t, so larger values are truncated.
        const uint16_t index = static_cast<uint16_t>(p.second);
        // Names are matched in this order: standard uniforms, per-light uniforms, shadow depth
        // bias, bone matrices, then custom targets. The first match wins, so a name that appears
        // in several tables fills only the earliest.
        const int standard = findStandard(name);
        if (standard >= 0) {
            m_standard[standard] = index;
            continue;
        }
        int uniform = 0, slot = 0;
        if (findLightUniform(name, uniform, slot)) {
            m_light[uniform][slot] = index;
            m_usesLights = true;
            continue;
        }
        if (p.first == kShadowDepthBiasName) {
            m_shadowDepthBias = index;
            continue;
        }
        if (p.first == kBoneMatricesName) {
            m_bones = index;
            continue;
        }
        // Every custom target with this name gets the index, up to kMaxCustomParameters targets;
        // target i is what getCustomParameterIndex(i) returns.
        for (size_t i = 0; i < customParameterTargets.size() && i < static_cast<size_t>(kMaxCustomParameters); ++i)
            if (customParameterTargets[i] == p.first) m_customParameters[i] = index;
    }
    for (const std::string& sampler : m_program->getSamplerNames()) {
        const int standard = findSampler(sampler.c_str());
        if (standard >= 0) {
            m_samplers[standard] = true;
            continue;
        }
        // Custom texture i counts as used when a sampler is named kCustomSamplerPrefix followed by
        // that texture's name.
        for (size_t i = 0; i < customTextures.size() && i < static_cast<size_t>(kMaxCustomTextures); ++i)
            if (sampler == kCustomSamplerPrefix + customTextures[i]) m_customTextures[i] = true;
    }
}
