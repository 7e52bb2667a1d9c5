#pragma once
// Our stand-in for the Cg compiler: Cg-dialect source goes through the HLSL
// front end of glslang (DX9 compatibility), SPIR-V with legalisation, and
// SPIRV-Cross to GLSL 1.30 for a compatibility context. The Cg register
// model is kept: every uniform leaf owns program-local registers (one vec4
// per leaf, a matrix one register per row, int and bool leaves included)
// inside one `uniform vec4` array, so a parameter block uploads with a
// single call. Vertex inputs, varyings and fragment outputs are bound by
// semantic to the fixed-function built-ins, so translated programs mix
// with fixed-function stages and ARB assembly programs. The names the
// translation adds differ between the stages, so a vertex and fragment
// pair runs in the separable pipeline or links as one program.

#include "render/device/GlslProgramText.h"
#include "render/device/IShaderParameters.h"

#include <string>
#include <vector>

struct CgCompileResult {
    int error = 0;              // a RenderError code, 0 on success
    std::string message;        // short error text
    std::string listing;        // compiler messages on failure
    std::string glsl;           // the program text (with its header) on success
    GlslProgramInfo info;
    ShaderParameterList parameters;  // (Cg leaf name, first register)
    std::vector<std::string> samplers;  // Cg names of the samplers, by unit
};

class CgCompiler {
public:
    // maxRegisters <= 0 means no limit.
    static bool compile(const std::string& source, const std::string& entry, bool vertex, int maxRegisters,
                        CgCompileResult& result);
};
