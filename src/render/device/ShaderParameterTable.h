#pragma once
#include "render/device/IShaderParameters.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A program's parameter map and sampler names, shared with the parameter
// blocks the program created.
struct ShaderParameterTable {
    ShaderParameterList parameters;  // in the order they were added
    std::unordered_map<std::string, int> byName;
    std::vector<std::string> samplers;

    int find(const std::string& name) const {
        auto it = byName.find(name);
        return it == byName.end() ? -1 : it->second;
    }
};

typedef std::shared_ptr<ShaderParameterTable> ShaderParameterTablePtr;
