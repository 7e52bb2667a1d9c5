#pragma once
#include "render/device/GLFunctions.h"
#include "render/device/IShaderObject.h"
#include "render/device/ShaderParameterTable.h"

// What every GL program shares: the kind, the parameter map and the
// sampler names. Subclasses upload registers their own way.
class GLShader : public IShaderObject {
public:
    explicit GLShader(bool vertex);

    int getParameterIndex(const std::string& name) const override { return m_table->find(name); }
    IShaderParameters* createShaderParameters() override;
    void setParameterMap(const ShaderParameterList& map) override;
    void setSamplers(const std::vector<std::string>& names) override;
    void addParameter(const std::string& name, int index) override;
    void addSampler(const std::string& name) override;
    bool isVertexProgram() const override { return m_vertex; }
    void getParameterMap(ShaderParameterList& out) const override { out = m_table->parameters; }
    const std::vector<std::string>& getSamplerNames() const override { return m_table->samplers; }

    // Writes `count` consecutive registers from `first`.
    virtual void setLocalParameters(int first, const float* v, int count) = 0;
    // True for programs that live in the device's program pipeline.
    virtual bool usesPipeline() const { return false; }
    void setLocalParameter(int index, const float* v) override { setLocalParameters(index, v, 1); }

protected:
    // Parameter blocks keep the table they were created with; changes made
    // afterwards go to a fresh copy.
    void makeTableUnique();

    bool m_vertex;
    ShaderParameterTablePtr m_table;
};
