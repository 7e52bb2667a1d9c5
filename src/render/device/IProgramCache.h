#pragma once
#include <memory>

class IShaderObject;
struct ShaderDesc;

// Programs outside the material shaders (the font's, for instance) that are
// compiled once per machine like them: from the shader caches when there,
// otherwise compiled and stored.
class IProgramCache {
public:
    virtual ~IProgramCache() = default;
    // Null when the program does not compile (logged).
    virtual std::unique_ptr<IShaderObject> createCachedProgram(const ShaderDesc& desc) = 0;
};
