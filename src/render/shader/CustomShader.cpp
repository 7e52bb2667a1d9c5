/*
 * Reads custom shader files into shared, reference-counted CustomShader objects and registers
 * their levels with a shader builder. load looks the file name up in a process-wide table first
 * and hands out another reference to an object that is already loaded. Otherwise it parses the
 * LodLevel elements, and the constructor enters the new object in the table and registers each
 * level. The destructor takes the table entry out again and unregisters the levels while the
 * builder is still alive, so an entry does not outlive its object.
 */
#include "render/shader/CustomShader.h"

#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "base/util/XMLConfigFile.h"

#include <map>

namespace {

// Loaded custom shaders by file name; an entry lives as long as its object.
std::map<std::string, CustomShader*>& loaded() {
    // A function-local static, so the table exists before any shader is constructed or destroyed.
    static std::map<std::string, CustomShader*> table;
    return table;
}

}  // namespace

CustomShader* CustomShader::load(const std::string& fileName, ShaderBuilder* builder) {
    auto it = loaded().find(fileName);
    if (it != loaded().end()) {
        it->second->addRef();
        return it->second;
    }
    XMLConfigFile file(fileName, "CustomShader", false);
    if (!file.isLoaded()) return nullptr;
    std::vector<Level> levels;
    // Levels are read in order until one lacks a startDistance attribute. An unsorted distance is
    // only logged, and the level is kept.
    for (int i = 0;; ++i) {
        const std::string base = "CustomShader.LodLevel(" + std::to_string(i) + ")";
        const char* start = file.getString(base + "#startDistance");
        if (!start) break;
        Level level;
        level.startDistance = stringutil::parseDecimal(start);
        if (!levels.empty() && level.startDistance <= levels.back().startDistance)
            logger() << "Error: CustomShader, lod distances have to be sorted\n";
        const char* allow = file.getString(base + "#allowSubsequentPasses");
        // A missing attribute allows subsequent passes.
        level.allowSubsequentPasses = !allow || stringutil::parseBool(allow);
        for (int j = 0;; ++j) {
            const char* name = file.getString(base + ".Textures.Texture(" + std::to_string(j) + ")#name");
            if (!name) break;
            level.textures.emplace_back(name);
        }
        for (int j = 0;; ++j) {
            const std::string p = base + ".Parameters.Parameter(" + std::to_string(j) + ")";
            const char* name = file.getString(p + "#name");
            if (!name) break;
            const char* target = file.getString(p + "#target");
            // A parameter without a target gets an empty target.
            level.parameters.push_back(Parameter{name, target ? target : ""});
        }
        for (int j = 0;; ++j) {
            const std::string c = base + ".CodeInjections.CodeInjection(" + std::to_string(j) + ")";
            // The loop ends only when neither the element nor its position exists. An injection
            // with an empty position or empty code is skipped, and the scan goes on to the next
            // index.
            if (!file.hasProperty(c) && !file.hasProperty(c + "#position")) break;
            const char* position = file.getString(c + "#position");
            const char* code = file.getString(c);
            if (!position || !*position || !code || !*code) continue;
            level.injections.emplace_back(position, code);
        }
        levels.push_back(level);
    }
    CustomShader* shader = new CustomShader(fileName, std::move(levels), builder);
    shader->addRef();
    return shader;
}

CustomShader::CustomShader(const std::string& fileName, std::vector<Level> levels, ShaderBuilder* builder)
    : m_fileName(fileName), m_levels(std::move(levels)), m_builder(builder) {
    // An empty name, or a name that another object already holds, is not entered, so the first
    // object stays the shared one.
    if (!m_fileName.empty() && !loaded().count(m_fileName)) loaded()[m_fileName] = this;
    registerLevels();
}

CustomShader::~CustomShader() {
    auto it = loaded().find(m_fileName);
    // The entry is erased only when it points at this object, leaving another object's entry for
    // the same name in place.
    if (it != loaded().end() && it->second == this) loaded().erase(it);
    if (!ShaderBuilder::isAlive(m_builder)) return;
    // Index 0 means the level was never registered.
    for (const Level& level : m_levels)
        if (level.builderIndex > 0) m_builder->removeCustomShader(level.builderIndex);
}

// Each level is registered separately, and its index is kept for the stage keys. Parameter targets
// go to the builder in parameter order, so parameter p of a level matches custom parameter index p
// of the program.
void CustomShader::registerLevels() {
    if (!m_builder) return;
    for (Level& level : m_levels) {
        CustomShaderCode code;
        code.textureNames = level.textures;
        for (const Parameter& p : level.parameters) code.parameterTargets.push_back(p.target);
        code.injections = level.injections;
        level.builderIndex = m_builder->addCustomShader(code);
    }
}

// Keeps the last index whose start is not above the distance. With starts 0, 50 and 200, a
// distance of 120 gives 1, 300 gives 2 and -5 gives -1.
int CustomShader::getLevel(float distance) const {
    int found = -1;
    for (size_t i = 0; i < m_levels.size(); ++i)
        if (m_levels[i].startDistance <= distance) found = static_cast<int>(i);
    return found;
}
