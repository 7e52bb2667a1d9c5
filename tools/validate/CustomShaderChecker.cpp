/*
 * Checks a custom shader file by loading it through a shader builder that has no device. For each
 * level it builds the source with one fixed lit, textured key, then compiles the vertex and then
 * the fragment entry point with the Cg compiler. The first failure becomes a one-line message.
 * Every answer, empty or not, is stored per path, so a file shared by many materials is checked
 * only once.
 */
#include "CustomShaderChecker.h"

#include "base/util/RefPtr.h"
#include "render/device/CgCompiler.h"
#include "render/shader/CustomShader.h"
#include "render/shader/ShaderBuilder.h"
#include "render/shader/ShaderKey.h"

CustomShaderChecker::CustomShaderChecker() {
    // No device and no cache: only the library text and custom shader
    // registrations are used.
    m_builder = ShaderBuilder::create(nullptr, "", false);
}

CustomShaderChecker::~CustomShaderChecker() = default;

std::string CustomShaderChecker::check(const std::string& hostPath) {
    // Without a builder nothing can be checked, so every file passes with an empty answer and
    // nothing is cached.
    if (!m_builder) return "";
    auto cached = m_results.find(hostPath);
    if (cached != m_results.end()) return cached->second;

    std::string problem;
    // load() hands over a new reference.
    RefPtr<CustomShader> shader = RefPtr<CustomShader>::adopt(CustomShader::load(hostPath, m_builder.get()));
    if (!shader) problem = "is not a readable custom shader file";
    else if (shader->getNumLevels() == 0) problem = "has no LodLevel";
    // The loop stops at the first problem; a load or level-count failure set above skips it
    // entirely.
    for (int level = 0; shader && problem.empty() && level < shader->getNumLevels(); ++level) {
        // A textured, lit first pass: what every custom shader is drawn with.
        ShaderKey key;
        key.w[0] = ShaderKey::ALBEDO_MAP | ShaderKey::AMBIENT | ShaderKey::DIFFUSE;
        key.setLightCount(ShaderKey::DIRECTIONAL, 1);
        key.setCustomShader(shader->getLevels()[level].builderIndex, 0);
        std::string source;
        if (!m_builder->buildSource(key, source)) {
            problem = "level " + std::to_string(level) + " does not preprocess";
            break;
        }
        for (bool vertex : {true, false}) {
            CgCompileResult result;
            if (CgCompiler::compile(source, vertex ? "main_vp" : "main_fp", vertex, 0, result)) continue;
            // Prefers the compiler listing over its message and keeps only the first line of it,
            // so the report stays at one line per problem.
            std::string first = result.listing.empty() ? result.message : result.listing;
            const size_t end = first.find('\n');
            if (end != std::string::npos) first.resize(end);
            problem = std::string("level ") + std::to_string(level) + " " + (vertex ? "vertex" : "fragment") +
                      " program does not compile: " + first;
            break;
        }
    }
    m_results[hostPath] = problem;
    return problem;
}
