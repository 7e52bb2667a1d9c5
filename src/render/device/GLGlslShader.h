#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLShader.h"
#include "render/device/GlslProgramText.h"

#include <string>
#include <vector>

// A program our Cg layer translated to GLSL: a separable program object
// plugged into the device's program pipeline. Its registers are one
// `uniform vec4` array, mirrored here so a parameter block uploads as one
// contiguous range.
class GLGlslShader : public GLShader {
public:
    // Null when the driver rejects the text; `log` then holds its messages.
    static GLGlslShader* create(IGLResourceOwner& owner, const std::string& text, const GlslProgramInfo& info,
                                GLuint pipeline, std::string& log);
    ~GLGlslShader() override;

    void bind() override;
    void unbind() override;
    void setLocalParameters(int first, const float* v, int count) override;
    void applyParameters(const IShaderParameters* parameters) override;
    bool usesPipeline() const override { return true; }

    GLuint getProgram() const { return m_program; }
    int getNumRegisters() const { return m_numRegisters; }

private:
    GLGlslShader(IGLResourceOwner& owner, bool vertex, GLuint program, GLuint pipeline);

    GLuint m_program;
    GLuint m_pipeline;
    GLint m_registerLocation = -1;
    int m_numRegisters = 0;
    std::vector<float> m_registers;
    IGLResourceOwner& m_owner;
};
