/*
 * Keeps a shader's parameter names, register indices and sampler names in a table shared with the
 * parameter blocks it creates. Every change first calls makeTableUnique, so blocks made earlier
 * keep the mapping they were created with.
 */
#include "render/device/GLShader.h"

#include "render/device/ShaderParameters.h"

GLShader::GLShader(bool vertex) : m_vertex(vertex), m_table(std::make_shared<ShaderParameterTable>()) {}

IShaderParameters* GLShader::createShaderParameters() { return new ShaderParameters(m_table); }

// A use count above 1 means another holder, such as a block from createShaderParameters, still
// shares the table, so it is copied before being changed.
void GLShader::makeTableUnique() {
    if (m_table.use_count() > 1) m_table = std::make_shared<ShaderParameterTable>(*m_table);
}

// The table is cleared and then refilled through addParameter, so duplicate names in map collapse
// to the last index given.
void GLShader::setParameterMap(const ShaderParameterList& map) {
    makeTableUnique();
    m_table->parameters.clear();
    m_table->byName.clear();
    for (const auto& p : map) addParameter(p.first, p.second);
}

void GLShader::setSamplers(const std::vector<std::string>& names) {
    makeTableUnique();
    m_table->samplers = names;
}

// A repeated name updates its index in both byName and the ordered list instead of adding a second
// entry; adding mvp at 0 and then mvp at 4 leaves one entry with index 4.
void GLShader::addParameter(const std::string& name, int index) {
    makeTableUnique();
    auto it = m_table->byName.find(name);
    if (it != m_table->byName.end()) {
        it->second = index;
        for (auto& p : m_table->parameters)
            if (p.first == name) p.second = index;
        return;
    }
    m_table->byName[name] = index;
    m_table->parameters.emplace_back(name, index);
}

void GLShader::addSampler(const std::string& name) {
    makeTableUnique();
    m_table->samplers.push_back(name);
}
