/*
 * Builds a separable GLSL program from a single shader stage. Attribute locations are bound before
 * linking and sampler units are set after; bind places the program into the device's shared
 * program pipeline for its stage. Register values are mirrored in m_registers. setLocalParameters
 * writes straight through. applyParameters compares each set register of a parameter block with
 * the mirror and, if any differ, uploads the whole lowest-to-highest range in one call.
 */
#include "render/device/GLGlslShader.h"

#include "render/device/GLRenderDevice.h"
#include "render/device/ShaderParameters.h"

#include <algorithm>

using namespace gldevice;

GLGlslShader* GLGlslShader::create(IGLResourceOwner& owner, const std::string& text, const GlslProgramInfo& info,
                                   GLuint pipeline, std::string& log) {
    log.clear();
    // The stage comes from the parsed program info, not from the text.
    const GLenum type = info.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    GLuint shader = gl.CreateShader(type);
    const GLchar* source = text.c_str();
    GLint length = static_cast<GLint>(text.size());
    gl.ShaderSource(shader, 1, &source, &length);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint size = 0;
        gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
        // At least one character is allocated, so &message[0] is valid even when the driver
        // reports a log length of 0. Assigning from c_str() drops the terminating null and
        // anything after it.
        std::string message(static_cast<size_t>(std::max(size, 1)), '\0');
        gl.GetShaderInfoLog(shader, size, nullptr, &message[0]);
        log = message.c_str();
        gl.DeleteShader(shader);
        return nullptr;
    }
    GLuint program = gl.CreateProgram();
    // Separability has to be set before linking, so that UseProgramStages can later place the
    // program in one pipeline stage.
    gl.ProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    // Attribute bindings take effect at link time, so they must come before LinkProgram.
    for (const GlslAttributeBinding& a : info.attributes) gl.BindAttribLocation(program, a.index, a.glslName.c_str());
    gl.AttachShader(program, shader);
    gl.LinkProgram(program);
    // Once linked, the program keeps its code and the shader object is no longer needed, on
    // success or failure.
    gl.DetachShader(program, shader);
    gl.DeleteShader(shader);
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint size = 0;
        gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &size);
        std::string message(static_cast<size_t>(std::max(size, 1)), '\0');
        gl.GetProgramInfoLog(program, size, nullptr, &message[0]);
        log = message.c_str();
        gl.DeleteProgram(program);
        return nullptr;
    }
    GLGlslShader* s = new GLGlslShader(owner, info.vertex, program, pipeline);
    s->m_numRegisters = info.numRegisters;
    // Four floats per register, starting at zero, mirroring the uniform vec4 array.
    s->m_registers.assign(static_cast<size_t>(info.numRegisters) * 4, 0.0f);
    if (info.numRegisters > 0)
        s->m_registerLocation = gl.GetUniformLocation(program, (info.registerArray + "[0]").c_str());
    for (const GlslSamplerBinding& b : info.samplers) {
        GLint location = gl.GetUniformLocation(program, b.glslName.c_str());
        // Samplers the program does not use return a negative location and are skipped. Each
        // sampler name is fixed to its texture unit once, here.
        if (location >= 0) gl.ProgramUniform1i(program, location, b.unit);
    }
    return s;
}

GLGlslShader::GLGlslShader(IGLResourceOwner& owner, bool vertex, GLuint program, GLuint pipeline)
    : GLShader(vertex), m_program(program), m_pipeline(pipeline), m_owner(owner) {}

GLGlslShader::~GLGlslShader() {
    m_owner.resourceDestroyed(this);
    gl.DeleteProgram(m_program);
}

void GLGlslShader::bind() {
    // Only this program's stage in the shared pipeline is replaced; unbind puts program 0 in that
    // stage.
    gl.UseProgramStages(m_pipeline, m_vertex ? GL_VERTEX_SHADER_BIT : GL_FRAGMENT_SHADER_BIT, m_program);
}

void GLGlslShader::unbind() {
    gl.UseProgramStages(m_pipeline, m_vertex ? GL_VERTEX_SHADER_BIT : GL_FRAGMENT_SHADER_BIT, 0);
}

void GLGlslShader::setLocalParameters(int first, const float* v, int count) {
    if (first < 0 || count <= 0 || first >= m_numRegisters) return;
    // Writes past the last register are clipped. With 10 registers, first 8 and count 5 becomes
    // count 2, so 8 floats are copied and uploaded.
    count = std::min(count, m_numRegisters - first);
    std::copy(v, v + count * 4, m_registers.begin() + first * 4);
    if (m_registerLocation >= 0) gl.ProgramUniform4fv(m_program, m_registerLocation + first, count, v);
}

void GLGlslShader::applyParameters(const IShaderParameters* parameters) {
    const ShaderParameters* p = dynamic_cast<const ShaderParameters*>(parameters);
    if (!p) return;
    const ShaderParameters::Block& b = p->getPrimary();
    // The block's range is clamped to this program's registers. Lowest -1 and highest 20 with 16
    // registers gives 0 to 15.
    const int lowest = std::max(b.lowest, 0);
    const int highest = std::min(b.highest, m_numRegisters - 1);
    if (lowest > highest) return;
    // Objects drawn one after another often leave a block as it was (a
    // shadow pass's fragment values): an upload then only costs the
    // driver a copy of its constants for the next draw.
    bool changed = false;
    // Only registers the block marks as set are compared and copied. Unset registers inside the
    // range keep their mirrored values, which are uploaded again with the range.
    for (int i = lowest; i <= highest; ++i) {
        if (!b.set[i]) continue;
        const float* v = &b.values[i * 4];
        float* r = &m_registers[i * 4];
        if (v[0] == r[0] && v[1] == r[1] && v[2] == r[2] && v[3] == r[3]) continue;
        std::copy(v, v + 4, r);
        changed = true;
    }
    // A single upload covers lowest to highest, so a block that changed only register 3 of the
    // range 0 to 15 still sends all 16 vectors.
    if (changed && m_registerLocation >= 0)
        gl.ProgramUniform4fv(m_program, m_registerLocation + lowest, highest - lowest + 1, &m_registers[lowest * 4]);
}
