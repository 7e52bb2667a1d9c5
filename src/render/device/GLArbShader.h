#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLShader.h"

#include <string>

// An ARB assembly vertex or fragment program, run natively.
class GLArbShader : public GLShader {
public:
    GLArbShader(IGLResourceOwner& owner, bool vertex, const std::string& text);
    ~GLArbShader() override;

    // False when GL rejected the program text; the error was logged.
    bool isValid() const { return m_valid; }
    // A new context starts with nothing bound.
    static void resetBindings();

    void bind() override;
    void unbind() override;
    void setLocalParameters(int first, const float* v, int count) override;
    void applyParameters(const IShaderParameters* parameters) override;

private:
    GLenum m_target;
    GLuint m_id = 0;
    bool m_valid = false;
    IGLResourceOwner& m_owner;
};
