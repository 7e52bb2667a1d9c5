#pragma once
// The OpenGL entry points the device uses, fetched once from the context.
// Every call goes through this table and is counted: tests check that
// redundant state changes reach no GL call, and the statistics can show GL
// calls per frame.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace gldevice {

extern uint64_t g_glCallCount;

template <typename F>
struct GLFn;

template <typename R, typename... A>
struct GLFn<R (*)(A...)> {
    R (*ptr)(A...) = nullptr;
    R operator()(A... a) const {
        ++g_glCallCount;
        return ptr(a...);
    }
    explicit operator bool() const { return ptr != nullptr; }
};

#define TOLVEX_GL_FUNCTIONS(X) \
    X(Enable) X(Disable) X(IsEnabled) X(DepthFunc) X(DepthMask) X(ColorMask) X(AlphaFunc) X(BlendFunc) \
    X(CullFace) X(FrontFace) X(PolygonMode) X(PolygonOffset) X(Viewport) X(Scissor) X(ClearColor) \
    X(ClearDepth) X(ClearStencil) X(Clear) X(StencilFunc) X(StencilOp) X(StencilMask) \
    X(StencilFuncSeparate) X(StencilOpSeparate) X(StencilMaskSeparate) X(ActiveStencilFaceEXT) \
    X(ClipPlane) X(MatrixMode) X(LoadMatrixf) X(LoadIdentity) X(PushMatrix) X(PopMatrix) X(MultMatrixf) \
    X(Hint) X(LightModeli) X(PushAttrib) X(PopAttrib) X(TexEnvi) X(GetString) X(GetIntegerv) X(GetFloatv) X(GetBooleanv) X(GetError) \
    X(Finish) X(Flush) X(ReadPixels) X(PixelStorei) X(DrawBuffer) X(ReadBuffer) X(DrawBuffers) \
    X(Color4f) X(Color4fv) X(LineWidth) X(PointSize) \
    X(GenTextures) X(DeleteTextures) X(BindTexture) X(TexParameteri) X(TexParameterf) \
    X(TexParameterfv) X(TexImage1D) X(TexImage2D) X(TexImage3D) X(TexSubImage1D) X(TexSubImage2D) \
    X(TexSubImage3D) X(CompressedTexImage1D) X(CompressedTexImage2D) X(CompressedTexImage3D) \
    X(GetTexImage) X(GetCompressedTexImage) X(GetTexLevelParameteriv) X(ActiveTexture) \
    X(ClientActiveTexture) X(CopyTexSubImage2D) X(GenerateMipmap) \
    X(EnableClientState) X(DisableClientState) X(VertexPointer) X(NormalPointer) X(ColorPointer) \
    X(SecondaryColorPointer) X(TexCoordPointer) X(VertexAttribPointer) X(EnableVertexAttribArray) \
    X(DisableVertexAttribArray) X(DrawArrays) X(DrawElements) \
    X(GenBuffers) X(DeleteBuffers) X(BindBuffer) X(BufferData) X(BufferSubData) X(GetBufferSubData) \
    X(MapBuffer) X(UnmapBuffer) \
    X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer) X(FramebufferTexture1D) \
    X(FramebufferTexture2D) X(FramebufferTexture3D) X(FramebufferRenderbuffer) \
    X(CheckFramebufferStatus) X(GenRenderbuffers) X(DeleteRenderbuffers) X(BindRenderbuffer) \
    X(RenderbufferStorage) X(BlitFramebuffer) \
    X(GenProgramsARB) X(DeleteProgramsARB) X(BindProgramARB) X(ProgramStringARB) \
    X(ProgramLocalParameter4fvARB) X(GetProgramivARB) X(ProgramLocalParameters4fvEXT) \
    X(CreateShader) X(ShaderSource) X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) \
    X(DeleteShader) X(CreateProgram) X(AttachShader) X(DetachShader) X(LinkProgram) X(GetProgramiv) \
    X(GetProgramInfoLog) X(DeleteProgram) X(ProgramParameteri) X(BindAttribLocation) \
    X(GetUniformLocation) X(ProgramUniform1i) X(ProgramUniform4fv) X(GenProgramPipelines) \
    X(DeleteProgramPipelines) X(BindProgramPipeline) X(UseProgramStages) X(UseProgram) \
    X(FenceSync) X(ClientWaitSync) X(DeleteSync)

struct GLFunctions {
#define TOLVEX_GL_MEMBER(name) GLFn<decltype(&::gl##name)> name;
    TOLVEX_GL_FUNCTIONS(TOLVEX_GL_MEMBER)
#undef TOLVEX_GL_MEMBER

    // Fetches every entry point through `getProc`; names missing from the
    // driver are retried with the ARB and EXT suffixes, then left null.
    void load(void* (*getProc)(const char*));
};

// The table of the current context.
extern GLFunctions gl;

}  // namespace gldevice
