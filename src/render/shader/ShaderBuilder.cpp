/*
 * Turns ShaderKeys into vertex and fragment Shader pairs and keeps them. findShaders looks a key
 * up, and on a miss build assembles the source (generated header, the shader library, custom
 * injections) and preprocesses it. It then obtains each stage from the shared cache, the profile
 * cache or the device compiler, writing compiled programs to the profile cache. Stored shaders
 * hold one reference each, and failed keys are remembered so they are not retried. Custom shaders
 * and variants use 1-based slots, and removing one drops the programs built from it.
 */
#include "render/shader/ShaderBuilder.h"

#include "base/util/Profiler.h"

#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "platform/Platform.h"
#include "render/device/IRenderDevice.h"
#include "render/shader/Preprocessor.h"
#include "render/shader/Shader.h"

#include <set>

namespace {
// Every constructed ShaderBuilder is in this set until its destructor runs, which lets isAlive
// test a pointer that may be stale.
std::set<const ShaderBuilder*>& liveBuilders() {
    static std::set<const ShaderBuilder*> builders;
    return builders;
}
}

// loadLibrary concatenates these files in this order; each one must exist or create fails.
const char* const ShaderBuilder::kLibraryFiles[4] = {
    "shared/shader/shared.cg",
    "shared/shader/functions_vs.cg",
    "shared/shader/functions_fs.cg",
    "shared/shader/shaderbuilder.cg",
};
const char* const ShaderBuilder::kSharedCacheDirectory = "shared/shader/cache/";
const char* const ShaderBuilder::kTempFileName = "shared/shader/tempFile.cg";

bool ShaderBuilder::isAlive(const ShaderBuilder* builder) { return builder && liveBuilders().count(builder) != 0; }

std::unique_ptr<ShaderBuilder> ShaderBuilder::create(IRenderDevice* device, const std::string& profileCacheDirectory,
                                                     bool useColorShadowMaps) {
    // Returns null when any library file cannot be read; the builder is then deleted and leaves
    // the live set.
    std::unique_ptr<ShaderBuilder> builder(new ShaderBuilder(device, profileCacheDirectory, useColorShadowMaps));
    if (!builder->loadLibrary()) return nullptr;
    return builder;
}

ShaderBuilder::ShaderBuilder(IRenderDevice* device, const std::string& profileCacheDirectory,
                             bool useColorShadowMaps)
    : m_device(device), m_profileCache(profileCacheDirectory) {
    // Ensures a trailing '/' so file names can be appended directly ("cache" becomes "cache/"). An
    // empty directory turns off every profile cache read and write.
    if (!m_profileCache.empty() && m_profileCache.back() != '/') m_profileCache += '/';
    // Without a device the info keeps its defaults, build always fails, and createCachedProgram
    // returns null.
    if (device) {
        m_info.vertexShaderVersion = device->getVertexShaderVersion();
        m_info.fragmentShaderVersion = device->getFragmentShaderVersion();
        m_info.vendor = device->getVendor();
        m_info.maxVertexLocalParameters = device->getMaxVertexLocalParameters();
        m_info.maxFragmentLocalParameters = device->getMaxFragmentLocalParameters();
    }
    m_info.useColorShadowMaps = useColorShadowMaps;
    liveBuilders().insert(this);
    if (!m_profileCache.empty() && platform::getFileType(m_profileCache) != 2)
        platform::makeDirectory(m_profileCache);
}

ShaderBuilder::~ShaderBuilder() {
    // Releases the reference that build added for each stored shader.
    for (ProgramSet& set : m_sets) {
        for (auto& entry : set.vertex) entry.second->release();
        for (auto& entry : set.fragment) entry.second->release();
    }
    liveBuilders().erase(this);
}

bool ShaderBuilder::loadLibrary() {
    m_library.clear();
    for (const char* name : kLibraryFiles) {
        std::vector<char> data;
        if (!FileSystem::instance().readFile(name, data)) {
            logger() << "Error: Can't open shader library file '" << name << "'\n";
            return false;
        }
        m_library.append(data.data(), data.size());
        // Each file ends with a newline so the next one starts on a line of its own.
        if (!m_library.empty() && m_library.back() != '\n') m_library += '\n';
    }
    shadertext::normaliseLibraryText(m_library);
    return true;
}

// ---- custom shaders ---------------------------------------------------------------

int ShaderBuilder::addCustomShader(const CustomShaderCode& code) {
    // Reuses the first free slot before growing. Indices are 1-based so that 0 can mean failure:
    // with slot 1 used and slot 2 free, the next call returns 2 with its variants cleared.
    for (size_t i = 0; i < m_custom.size(); ++i) {
        if (m_custom[i].used) continue;
        m_custom[i] = CustomEntry();
        m_custom[i].used = true;
        m_custom[i].code = code;
        return static_cast<int>(i) + 1;
    }
    // Once there are kMaxCustomShaders entries and all are in use, the call fails and returns 0.
    if (m_custom.size() >= static_cast<size_t>(ShaderKey::kMaxCustomShaders)) {
        logger() << "Error: too many custom defines\n";
        return 0;
    }
    CustomEntry entry;
    entry.used = true;
    entry.code = code;
    m_custom.push_back(entry);
    return static_cast<int>(m_custom.size());
}

void ShaderBuilder::removeCustomShader(int index) {
    // Out-of-range indices are ignored; a slot that is already free is simply cleared again.
    if (index < 1 || index > static_cast<int>(m_custom.size())) return;
    m_custom[index - 1] = CustomEntry();
    // The slot is reused: programs built for the old code must go.
    dropPrograms(index, -1);
}

void ShaderBuilder::dropPrograms(int index, int variant) {
    // A negative variant matches every variant of the custom shader.
    auto matches = [index, variant](const ShaderKey& key) {
        return key.getCustomShaderIndex() == index && (variant < 0 || key.getCustomShaderVariant() == variant);
    };
    for (ProgramSet& set : m_sets) {
        for (auto* programs : {&set.vertex, &set.fragment})
            for (auto it = programs->begin(); it != programs->end();) {
                if (!matches(it->first)) {
                    ++it;
                    continue;
                }
                // Releases the map's reference before erasing the entry.
                it->second->release();
                it = programs->erase(it);
            }
        // Failed keys are forgotten too, so the combination is built again on its next lookup.
        for (auto it = set.failed.begin(); it != set.failed.end();)
            it = matches(*it) ? set.failed.erase(it) : std::next(it);
    }
}

void ShaderBuilder::removeCustomShaderVariant(int index, int variant) {
    if (index < 1 || index > static_cast<int>(m_custom.size()) || !m_custom[index - 1].used) return;
    std::vector<std::string>& variants = m_custom[index - 1].variants;
    if (variant < 1 || variant > static_cast<int>(variants.size())) return;
    // An empty string marks the variant slot as free for addCustomShaderVariant to reuse.
    variants[variant - 1].clear();
    dropPrograms(index, variant);
}

const CustomShaderCode* ShaderBuilder::getCustomShader(int index) const {
    if (index < 1 || index > static_cast<int>(m_custom.size()) || !m_custom[index - 1].used) return nullptr;
    return &m_custom[index - 1].code;
}

int ShaderBuilder::addCustomShaderVariant(int index, const std::string& code) {
    if (index < 1 || index > static_cast<int>(m_custom.size()) || !m_custom[index - 1].used) return 0;
    std::vector<std::string>& variants = m_custom[index - 1].variants;
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i].empty()) {
            // Empty code is stored as "\n", so a slot in use is never empty and never mistaken for
            // a free one.
            variants[i] = code.empty() ? "\n" : code;
            return static_cast<int>(i) + 1;
        }
    if (variants.size() >= static_cast<size_t>(ShaderKey::kMaxCustomVariants)) {
        logger() << "Error: too many custom defines\n";
        return 0;
    }
    variants.push_back(code.empty() ? "\n" : code);
    return static_cast<int>(variants.size());
}

// ---- building ---------------------------------------------------------------------

std::string ShaderBuilder::assembleSource(const ShaderKey& key) const {
    const int customIndex = key.getCustomShaderIndex();
    const int variant = key.getCustomShaderVariant();
    const CustomShaderCode* custom = getCustomShader(customIndex);
    std::string variantCode;
    // Variant code is used only for a custom shader that is in use and a variant in range;
    // otherwise it stays empty.
    if (custom && variant > 0 && variant <= static_cast<int>(m_custom[customIndex - 1].variants.size()))
        variantCode = m_custom[customIndex - 1].variants[variant - 1];
    // The text is built in order: the generated header, then the library, then the custom
    // injections inserted into that combined text.
    std::string source = shadertext::sourceHeader(key, m_info, variantCode) + m_library;
    if (custom) {
        // Injections are normalised on a copy, so the stored custom code stays unchanged.
        std::vector<std::pair<std::string, std::string>> injections = custom->injections;
        for (auto& injection : injections) shadertext::normaliseLibraryText(injection.second);
        shadertext::insertInjections(source, injections);
    }
    return source;
}

bool ShaderBuilder::buildSource(const ShaderKey& key, std::string& preprocessed) const {
    const std::string source = assembleSource(key);
    PreprocessorSettings settings;
    // The settings point into source, which stays alive until preprocess returns.
    settings.inputText = source.data();
    settings.inputLength = source.size();
    settings.inputName = kTempFileName;
    settings.output = &preprocessed;
    return preprocess(settings);
}

bool ShaderBuilder::findShaders(const ShaderKey& key, Shader*& vertexShader, Shader*& fragmentShader) {
    Profiler& profiler = Profiler::instance();
    ProgramSet& set = programs();
    profiler.openSection(profilersection::FindVertexShader);
    // Both stages must be present; a key with only one stage stored is treated as not built.
    auto v = set.vertex.find(key);
    profiler.closeSection(profilersection::FindVertexShader);
    profiler.openSection(profilersection::FindFragmentShader);
    auto f = set.fragment.find(key);
    profiler.closeSection(profilersection::FindFragmentShader);
    if (v == set.vertex.end() || f == set.fragment.end()) {
        // A key in the failed set is not rebuilt until dropPrograms removes it, so a broken
        // combination costs a single build attempt.
        if (set.failed.count(key) || !build(key)) {
            vertexShader = fragmentShader = nullptr;
            return false;
        }
        v = set.vertex.find(key);
        f = set.fragment.find(key);
    }
    vertexShader = v->second;
    fragmentShader = f->second;
    return true;
}

bool ShaderBuilder::build(const ShaderKey& key) {
    ProgramSet& set = programs();
    std::string preprocessed;
    if (!m_device || !buildSource(key, preprocessed)) {
        set.failed.insert(key);
        return false;
    }
    // One name, computed from the preprocessed text and the device info, serves both stages, which
    // differ only by the _vs.xml or _fs.xml suffix.
    const std::string name = shadertext::cacheName(preprocessed, m_info);
    const CustomShaderCode* custom = getCustomShader(key.getCustomShaderIndex());
    static const std::vector<std::string> kNone;
    bool ok = true;
    for (int kind = 0; kind < 2; ++kind) {
        const bool vertex = kind == 0;
        std::map<ShaderKey, Shader*>& built = vertex ? set.vertex : set.fragment;
        // A stage that is already stored is kept, and only the missing stage is built.
        if (built.count(key)) continue;
        Shader* shader = buildProgram(key, vertex, preprocessed, name + (vertex ? "_vs.xml" : "_fs.xml"));
        if (!shader) {
            ok = false;
            continue;
        }
        // The index tables are filled before the shader is stored. The addRef is the map's
        // reference, which dropPrograms or the destructor releases.
        shader->fillIndexTables(custom ? custom->textureNames : kNone, custom ? custom->parameterTargets : kNone);
        shader->addRef();
        built[key] = shader;
    }
    // A failed stage marks the key as failed even when the other stage was stored.
    if (!ok) {
        set.failed.insert(key);
        return false;
    }
    // Counts only keys whose stages all succeeded.
    ++m_numBuilt;
    return true;
}

Shader* ShaderBuilder::buildProgram(const ShaderKey& key, bool vertex, const std::string& preprocessed,
                                    const std::string& fileName) {
    ShaderDesc desc;
    desc.source = preprocessed;
    desc.format = SHADER_FORMAT_CG;
    // These entry names match the ones loadCache uses for cached files.
    desc.entry = vertex ? "main_vp" : "main_fp";
    if (vertex) desc.vertexVersion = m_device->getVertexShaderVersion();
    else desc.fragmentVersion = m_device->getFragmentShaderVersion();
    std::string codeType;
    IShaderObject* program = obtainProgram(desc, vertex, fileName, &key, codeType);
    if (!program) return nullptr;
    Shader* shader = new Shader(key, vertex, program);
    shader->setCodeType(codeType);
    return shader;
}

IShaderObject* ShaderBuilder::obtainProgram(const ShaderDesc& desc, bool vertex, const std::string& fileName,
                                            const ShaderKey* key, std::string& codeType) {
    // A cache file that does not load (empty, truncated, unreadable or
    // rejected by the driver) must not fail the combination for good: the
    // read-only cache's is passed over, the profile's is rebuilt.
    bool opened = false;
    // A damaged shared cache file is only reported, never removed.
    const std::string sharedFile = std::string(kSharedCacheDirectory) + fileName;
    IShaderObject* program = Shader::loadCachedProgram(*m_device, sharedFile, desc.entry, vertex, opened, codeType);
    if (program) {
        ++m_numLoaded;
        return program;
    }
    if (opened) logger() << "Warning: damaged shader cache file '" << sharedFile << "' skipped\n";
    if (!m_profileCache.empty()) {
        const std::string profileFile = m_profileCache + fileName;
        opened = false;
        program = Shader::loadCachedProgram(*m_device, profileFile, desc.entry, vertex, opened, codeType);
        if (program) {
            ++m_numLoaded;
            return program;
        }
        if (opened) {
            logger() << "Warning: damaged shader cache file '" << profileFile << "' rebuilt\n";
            // The damaged profile file is removed, and the compilation below writes a fresh one.
            platform::removeFile(profileFile);
        }
    }

    ++m_numCompiled;
    ShaderDesc compiled = desc;
    // keepListing is set so the device's last listing, read below, can be stored in the cache
    // file.
    compiled.keepListing = true;
    program = m_device->createShader(compiled);
    // Compiled programs are recorded with code type glsl, which is also the type written into the
    // new cache file.
    codeType = "glsl";
    if (!program) {
        // Only key-based programs leave an error file. It is named by stage, w[0], getQ and the
        // custom index, and holds the full source.
        if (key && !m_profileCache.empty()) {
            const std::string errorFile = m_profileCache + (vertex ? "error_vs_" : "error_fs_") +
                                          std::to_string(key->w[0]) + "_" + std::to_string(key->getQ()) + "_" +
                                          std::to_string(key->getCustomShaderIndex()) + ".txt";
            platform::writeFileAtomically(errorFile, "Shader Cache:\nCustom shader index: " +
                                                         std::to_string(key->getCustomShaderIndex()) + "\n" +
                                                         desc.source);
        }
        return nullptr;
    }
    ShaderParameterList parameters;
    program->getParameterMap(parameters);
    const std::string text =
        Shader::cacheFileText(codeType, m_device->getLastShaderListing(), parameters, program->getSamplerNames());
    // A failed write only warns; the compiled program is still returned.
    if (!m_profileCache.empty() && !platform::writeFileAtomically(m_profileCache + fileName, text))
        logger() << "Warning: could not write shader cache file '" << m_profileCache + fileName << "'\n";
    return program;
}

std::unique_ptr<IShaderObject> ShaderBuilder::createCachedProgram(const ShaderDesc& desc) {
    if (!m_device) return nullptr;
    // A positive vertexVersion selects the vertex stage and its _vs.xml file name.
    const bool vertex = desc.vertexVersion > 0;
    // Named like the material programs: by the text and the device.
    const std::string name = shadertext::cacheName(desc.entry + "\n" + desc.source, m_info);
    std::string codeType;
    // The caller owns the result. No Shader or index tables are created, and a failed compile
    // writes no error file because no key is passed.
    return std::unique_ptr<IShaderObject>(
        obtainProgram(desc, vertex, name + (vertex ? "_vs.xml" : "_fs.xml"), nullptr, codeType));
}
