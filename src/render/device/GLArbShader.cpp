/*
 * Wraps one ARB assembly program. The constructor compiles the text and records whether it is
 * valid, bind and unbind switch the target on and off, and parameter uploads write program-local
 * registers. Two file-level ids mirror what is bound on each target. Uploads to a program that is
 * not current bind it briefly and then put the tracked one back. resetBindings must run when a
 * fresh context starts, so these ids do not name programs from the old one.
 */
#include "render/device/GLArbShader.h"

#include "base/util/Log.h"
#include "render/device/GLRenderDevice.h"
#include "render/device/ShaderParameters.h"

using namespace gldevice;

namespace {
// The program bound to each ARB target, so parameter uploads can bind
// temporarily when another one is current.
GLuint g_boundVertex = 0;
GLuint g_boundFragment = 0;
}  // namespace

void GLArbShader::resetBindings() {
    g_boundVertex = 0;
    g_boundFragment = 0;
}

GLArbShader::GLArbShader(IGLResourceOwner& owner, bool vertex, const std::string& text)
    : GLShader(vertex), m_target(vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB), m_owner(owner) {
    // Drains errors left by earlier calls, so the check after ProgramStringARB sees only this
    // program's result.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.GenProgramsARB(1, &m_id);
    gl.BindProgramARB(m_target, m_id);
    gl.ProgramStringARB(m_target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.c_str());
    GLenum error = gl.GetError();
    if (error == GL_INVALID_OPERATION) {
        GLint position = -1;
        gl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        const GLubyte* message = gl.GetString(GL_PROGRAM_ERROR_STRING_ARB);
        // The position is a character offset; report the line it is on.
        int line = 1;
        for (GLint i = 0; i < position && i < static_cast<GLint>(text.size()); ++i)
            if (text[i] == '\n') ++line;
        logger() << "Failed to load ARB " << (vertex ? "vertex" : "fragment") << " program. Line " << line << ":\n "
                 << (message ? reinterpret_cast<const char*>(message) : "") << "\n";
    } else {
        // Any other error also leaves the program invalid.
        m_valid = error == GL_NO_ERROR;
    }
    // Puts back whatever program was tracked as bound on this target, so creating a shader does
    // not change the current pipeline.
    GLuint& bound = vertex ? g_boundVertex : g_boundFragment;
    gl.BindProgramARB(m_target, bound);
}

GLArbShader::~GLArbShader() {
    m_owner.resourceDestroyed(this);
    // Forgets the tracked binding if it is this program, so a later upload does not rebind a
    // deleted id.
    GLuint& bound = m_vertex ? g_boundVertex : g_boundFragment;
    if (bound == m_id) bound = 0;
    gl.DeleteProgramsARB(1, &m_id);
}

void GLArbShader::bind() {
    gl.Enable(m_target);
    gl.BindProgramARB(m_target, m_id);
    (m_vertex ? g_boundVertex : g_boundFragment) = m_id;
}

void GLArbShader::unbind() {
    gl.BindProgramARB(m_target, 0);
    gl.Disable(m_target);
    (m_vertex ? g_boundVertex : g_boundFragment) = 0;
}

void GLArbShader::setLocalParameters(int first, const float* v, int count) {
    if (first < 0 || count <= 0) return;
    // v must hold count*4 floats, one vec4 per register.
    GLuint bound = m_vertex ? g_boundVertex : g_boundFragment;
    if (bound != m_id) gl.BindProgramARB(m_target, m_id);
    // The EXT entry point, when loaded, writes all registers in one call; otherwise each register
    // is written alone.
    if (gl.ProgramLocalParameters4fvEXT) {
        gl.ProgramLocalParameters4fvEXT(m_target, first, count, v);
    } else {
        for (int i = 0; i < count; ++i) gl.ProgramLocalParameter4fvARB(m_target, first + i, v + i * 4);
    }
    if (bound != m_id) gl.BindProgramARB(m_target, bound);
}

void GLArbShader::applyParameters(const IShaderParameters* parameters) {
    // Parameters of any other type are ignored.
    const ShaderParameters* p = dynamic_cast<const ShaderParameters*>(parameters);
    if (!p) return;
    const ShaderParameters::Block& b = p->getPrimary();
    // Upload each run of set registers with one call.
    int i = b.lowest;
    while (i <= b.highest) {
        if (!b.set[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 <= b.highest && b.set[j + 1]) ++j;
        setLocalParameters(i, &b.values[i * 4], j - i + 1);
        i = j + 1;
    }
}
