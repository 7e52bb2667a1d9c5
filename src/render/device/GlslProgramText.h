#pragma once
// The GLSL text our Cg layer produces carries a small header of comment
// lines after "#version" so a cached copy can be loaded again without the
// Cg source:
//   // tolvex stage vertex|fragment
//   // tolvex registers <count> <array name>
//   // tolvex sampler <glsl name> <unit> <Cg name>
//   // tolvex attribute <glsl name> <generic attribute index>

#include <string>
#include <vector>

struct GlslSamplerBinding {
    std::string glslName;
    int unit = 0;
    std::string cgName;
};

struct GlslAttributeBinding {
    std::string glslName;
    int index = 0;
};

struct GlslProgramInfo {
    bool vertex = true;
    int numRegisters = 0;
    std::string registerArray = "tvx_r";
    std::vector<GlslSamplerBinding> samplers;
    std::vector<GlslAttributeBinding> attributes;
};

namespace glsltext {

// More registers than any GL profile offers: a damaged header.
const int kMaxRegisters = 65536;

// The header lines (each ending in "\n").
std::string writeHeader(const GlslProgramInfo& info);

// Reads the header back. False when the text is not one of ours.
bool parseHeader(const std::string& text, GlslProgramInfo& info);

}  // namespace glsltext
