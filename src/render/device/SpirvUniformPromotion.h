#pragma once
// A rewrite of the SPIR-V the Cg layer gets from glslang, ahead of the
// GLSL translation. The register model keeps every uniform in one float
// array, and SPIRV-Cross only flattens a uniform block whose leaves share
// one type. Cg programs declare int and bool uniforms beside float ones
// (glslang stores a bool in a block as uint), and the device sets them
// with the same float calls. So the global block is rebuilt with float
// leaves of the same layout, and every load of a former integer leaf is
// followed by the conversion back: int truncates like a Cg cast, and an
// unsigned (boolean) leaf reads at least 1 for any non-zero value, so a
// bool is true whenever its register is non-zero.

#include <cstdint>
#include <string>
#include <vector>

class SpirvUniformPromotion {
public:
    // Rewrites `words` in place; a module whose uniform blocks hold only
    // float leaves is left untouched. False, with `error` set, when a
    // promoted leaf is used in a way the rewrite does not cover.
    static bool promoteIntegerLeaves(std::vector<uint32_t>& words, std::string& error);
};
