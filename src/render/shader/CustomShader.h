#pragma once
// A data-driven shader extension read from an XML file: levels of detail
// by camera distance, each with the custom textures it samples, its
// parameters (name -> target uniform) and code injected into the shader
// library. Each level is registered with the shader builder.

#include "base/util/RefCounted.h"
#include "render/shader/ShaderBuilder.h"

#include <string>
#include <utility>
#include <vector>

class CustomShader : public RefCounted {
public:
    struct Parameter {
        std::string name;
        std::string target;
    };
    struct Level {
        float startDistance = 0.0f;
        bool allowSubsequentPasses = true;
        std::vector<std::string> textures;
        std::vector<Parameter> parameters;
        std::vector<std::pair<std::string, std::string>> injections;  // (position, code)
        int builderIndex = 0;  // registration with the shader builder (0: none)
    };

    // The shared instance for a file (a new reference), or null when the
    // file cannot be read. Levels are registered with `builder` when given.
    static CustomShader* load(const std::string& fileName, ShaderBuilder* builder);
    // Builds one from already parsed levels (tests, generated shaders).
    CustomShader(const std::string& fileName, std::vector<Level> levels, ShaderBuilder* builder);
    ~CustomShader() override;

    const std::string& getFileName() const { return m_fileName; }
    const std::vector<Level>& getLevels() const { return m_levels; }
    int getNumLevels() const { return static_cast<int>(m_levels.size()); }
    // The last level whose start distance is not above the distance; -1
    // below the first one.
    int getLevel(float distance) const;

private:
    void registerLevels();

    std::string m_fileName;
    std::vector<Level> m_levels;
    ShaderBuilder* m_builder;
};
