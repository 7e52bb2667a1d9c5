#pragma once
#include <map>
#include <memory>
#include <string>

class ShaderBuilder;

// Translates the shaders of a custom shader file for a plain lit material
// through the engine's shader library and its Cg layer; no GL is needed
// for that step. Each file is checked once.
class CustomShaderChecker {
public:
    CustomShaderChecker();
    ~CustomShaderChecker();

    // False when the engine's shader library cannot be read (then nothing
    // is checked).
    bool isReady() const { return m_builder != nullptr; }
    // "" when the file's shaders translate; else the first error.
    std::string check(const std::string& hostPath);

private:
    std::unique_ptr<ShaderBuilder> m_builder;
    std::map<std::string, std::string> m_results;
};
