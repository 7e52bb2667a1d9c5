/*
 * Interface of a compiled vertex or fragment program and its name tables. Parameters are reached
 * either by name, resolved through getParameterIndex, or directly by local index.
 */
#pragma once
#include "render/device/IShaderParameters.h"

#include <string>
#include <vector>

// A vertex or fragment program with its parameter map (name -> local
// parameter index) and its sampler names.
class IShaderObject {
public:
    virtual ~IShaderObject() = default;
    virtual int getParameterIndex(const std::string& name) const = 0;
    virtual IShaderParameters* createShaderParameters() = 0;
    virtual void setParameterMap(const ShaderParameterList& map) = 0;
    virtual void setSamplers(const std::vector<std::string>& names) = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void addParameter(const std::string& name, int index) = 0;
    virtual void addSampler(const std::string& name) = 0;
    // index is a local parameter (register) number, and v holds the 4 floats of one register.
    virtual void setLocalParameter(int index, const float* v) = 0;
    virtual void applyParameters(const IShaderParameters* parameters) = 0;

    virtual bool isVertexProgram() const = 0;
    virtual void getParameterMap(ShaderParameterList& out) const = 0;
    virtual const std::vector<std::string>& getSamplerNames() const = 0;
};
