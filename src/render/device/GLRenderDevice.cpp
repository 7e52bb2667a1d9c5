/*
 * Implements the OpenGL render device. initGL probes the context, sets the fixed state, and
 * creates the framebuffer target manager and a program pipeline. State setters keep the last value
 * and skip redundant GL calls, counting changes in m_counters until takeFrameCounters reads and
 * resets them. Vertex arrays are enabled in beginGeometry and reused while the declaration and
 * streams stay the same. Viewport, scissor and copy rectangles are given from the top and flipped
 * with targetHeight. Resources report their destruction through resourceDestroyed, which clears
 * the cached pointers to them.
 */
#include "render/device/GLRenderDevice.h"

#include "render/device/GLCapabilityProbe.h"

#include "base/util/Log.h"
#include "render/device/CgCompiler.h"
#include "render/device/GLArbShader.h"
#include "render/device/GLFboRenderTargetManager.h"
#include "render/device/GLGlslShader.h"
#include "render/device/GLIndexBuffer.h"
#include "render/device/GLTexture.h"
#include "render/device/GLTextureFormats.h"
#include "render/device/GLVertexBuffer.h"
#include "render/device/GLVertexDeclaration.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace gldevice;


namespace {

// Used to reset the model, view, projection and texture matrices.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Values not listed map to GL_ALWAYS, so COMPARE_ALWAYS and unknown values both pass every
// fragment.
GLenum compareFunc(int f) {
    switch (f) {
    case COMPARE_NEVER: return GL_NEVER;
    case COMPARE_LESS: return GL_LESS;
    case COMPARE_LESS_EQUAL: return GL_LEQUAL;
    case COMPARE_EQUAL: return GL_EQUAL;
    case COMPARE_NOT_EQUAL: return GL_NOTEQUAL;
    case COMPARE_GREATER_EQUAL: return GL_GEQUAL;
    case COMPARE_GREATER: return GL_GREATER;
    default: return GL_ALWAYS;
    }
}

// Values not listed, BLEND_ONE among them, map to GL_ONE.
GLenum blendFactor(int f) {
    switch (f) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_DST_COLOR: return GL_DST_COLOR;
    case BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case BLEND_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_DST_ALPHA: return GL_DST_ALPHA;
    case BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case BLEND_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
    }
}

// Values not listed map to GL_KEEP.
GLenum stencilOp(int op) {
    switch (op) {
    case STENCIL_ZERO: return GL_ZERO;
    case STENCIL_REPLACE: return GL_REPLACE;
    case STENCIL_INCR: return GL_INCR;
    case STENCIL_DECR: return GL_DECR;
    case STENCIL_INCR_WRAP: return GL_INCR_WRAP;
    case STENCIL_DECR_WRAP: return GL_DECR_WRAP;
    case STENCIL_INVERT: return GL_INVERT;
    default: return GL_KEEP;
    }
}

// Increment and decrement exchanged, for the mirrored face.
int swapIncrDecr(int op) {
    switch (op) {
    case STENCIL_INCR: return STENCIL_DECR;
    case STENCIL_DECR: return STENCIL_INCR;
    case STENCIL_INCR_WRAP: return STENCIL_DECR_WRAP;
    case STENCIL_DECR_WRAP: return STENCIL_INCR_WRAP;
    default: return op;
    }
}

// Unknown primitive types draw as triangles.
GLenum primitiveMode(int type) {
    switch (type) {
    case PRIM_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case PRIM_LINES: return GL_LINES;
    case PRIM_LINE_STRIP: return GL_LINE_STRIP;
    case PRIM_POINTS: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

// Turns a column-major matrix into row-major rows, with rows[r*4+c] = m[c*4+r]. The translation in
// m[12], m[13] and m[14] lands at rows[3], rows[7] and rows[11], the last element of the first
// three rows.
void transposeInto(const float* m, float* rows) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[r * 4 + c] = m[c * 4 + r];
}

// Returns the smallest power of two that is not below v, and 1 for v up to 1; for example, 300
// gives 512.
int roundUpToPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

// All matrices start as identity, matching what initGL loads into GL.
GLRenderDevice::GLRenderDevice() {
    std::memcpy(m_model, kIdentity, sizeof(m_model));
    std::memcpy(m_view, kIdentity, sizeof(m_view));
    std::memcpy(m_projection, kIdentity, sizeof(m_projection));
    for (auto& m : m_textureMatrices) std::memcpy(m, kIdentity, sizeof(kIdentity));
}

GLRenderDevice::~GLRenderDevice() {
    releaseGL();
}

// GL objects are deleted only while a context has been initialised. The target manager is
// destroyed, and the geometry cache is cleared without disabling arrays, so the next beginGeometry
// binds again.
void GLRenderDevice::releaseGL() {
    if (m_initialised) {
        if (m_copyTexture) gl.DeleteTextures(1, &m_copyTexture);
        if (m_pipeline) gl.DeleteProgramPipelines(1, &m_pipeline);
    }
    m_copyTexture = 0;
    m_pipeline = 0;
    m_pipelineBound = false;
    m_targetManager.reset();
    m_boundDeclaration = nullptr;
    std::fill(m_boundStreams, m_boundStreams + kMaxStreams, nullptr);
    m_initialised = false;
}

// Each resource's destructor calls this with its own address, which is compared against every
// cache the device keeps.
void GLRenderDevice::resourceDestroyed(const void* resource) {
    GLRenderDevice* d = this;
    if (!resource) return;
    for (int i = 0; i < kMaxTextureUnits; ++i)
        if (d->m_textures[i] == resource) d->m_textures[i] = nullptr;
    // A bound program leaves the pipeline before it goes.
    if (d->m_vertexShader == resource) {
        d->m_vertexShader->unbind();
        d->m_vertexShader = nullptr;
    }
    if (d->m_fragmentShader == resource) {
        d->m_fragmentShader->unbind();
        d->m_fragmentShader = nullptr;
    }
    // If a pipeline program just left, the pipeline may now be empty and gets unbound.
    d->updatePipelineBinding();
    if (d->m_indexBuffer == resource) {
        d->m_indexBuffer = nullptr;
        // GL is touched only while initialised, because after releaseGL there may be no context.
        if (d->m_initialised) gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    for (int i = 0; i < kMaxStreams; ++i)
        if (d->m_streams[i] == resource || d->m_boundStreams[i] == resource) {
            // If the stream is part of the bound arrays, those arrays are disabled before the
            // stream is forgotten, so no enabled array still refers to its buffer.
            if (d->m_boundStreams[i] == resource && d->m_initialised) d->releaseBoundGeometry();
            d->m_streams[i] = nullptr;
        }
    if (d->m_activeDeclaration == resource) d->m_activeDeclaration = nullptr;
    if (d->m_boundDeclaration == resource) {
        if (d->m_initialised) d->releaseBoundGeometry();
        d->m_boundDeclaration = nullptr;
    }
    // Losing the window releases all GL state and leaves no current target. The return skips the
    // render-target fallback below.
    if (d->m_window == resource) {
        d->releaseGL();
        d->m_window = nullptr;
        d->m_currentTarget = nullptr;
        return;
    }
    if (d->m_currentTarget == resource) {
        d->m_currentTarget = d->m_window;
        // The current render texture is going away: drawing falls back to the window, and the
        // manager is told that no render texture is active.
        if (d->m_targetManager) d->m_targetManager->activate(nullptr);
    }
}

// ---- GL initialisation --------------------------------------------------

bool GLRenderDevice::isExtensionPresent(const std::string& name) const {
    return GLCapabilityProbe::extensionListContains(m_extensions, name);
}

// The order matters: fixed state, driver strings, requirement check, capabilities, pipeline,
// target manager with format probe, then matrices and depth state. m_initialised is set only at
// the very end.
bool GLRenderDevice::initGL() {
    GLArbShader::resetBindings();
    // The fixed state the engine's drawing relies on.
    gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    gl.Enable(GL_COLOR_SUM);
    gl.Disable(GL_DITHER);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.FrontFace(GL_CCW);

    // What the context offers; without the required parts the engine
    // cannot run.
    GLCapabilityProbe probe(m_verbose);
    probe.readDriverStrings();
    m_vendor = probe.getVendor();
    m_rendererString = probe.getRendererString();
    m_extensions = probe.getExtensions();
    // A failed requirement check returns before anything is created, so m_initialised stays false
    // and releaseGL deletes nothing.
    if (!probe.checkRequirements(m_caps)) return false;
    probe.probeCapabilities(m_caps);
    if (m_caps.glsl) {
        gl.GenProgramPipelines(1, &m_pipeline);
        // A program made current with UseProgram overrides the bound pipeline, so none is current.
        // The pipeline itself is bound only when updatePipelineBinding needs it.
        gl.UseProgram(0);
        m_pipelineBound = false;
    }

    // Render targets and the formats they take.
    m_targetManager = std::make_unique<GLFboRenderTargetManager>(*this, m_caps);
    bool depthTextureProbe = false;
    m_combinations.clear();
    m_targetManager->probeFormats(m_combinations, depthTextureProbe, m_verbose);
    // Depth textures need the extension, framebuffer objects, and a successful probe by the target
    // manager.
    m_caps.depthTextures = isExtensionPresent("GL_ARB_depth_texture") && m_caps.framebufferObjects && depthTextureProbe;

    // Matrices and the remaining fixed state.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The modelview stack now holds two entries. loadModelView and setModelMatrix rely on this
    // layout: the lower entry holds the view matrix and the top holds view times model.
    gl.PushMatrix();
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    // These cached values match the GL state just set, so later setters can skip redundant calls.
    m_depthFunc = COMPARE_LESS_EQUAL;
    gl.CullFace(GL_BACK);
    gl.Enable(GL_CULL_FACE);
    m_cullMode = CULL_BACK;
    gl.ClearDepth(1.0);
    m_clearDepth = 1.0f;
    // The viewport starts at the full window, whose origin needs no flip.
    if (m_window) {
        m_viewport[0] = 0;
        m_viewport[1] = 0;
        m_viewport[2] = m_window->getWidth();
        m_viewport[3] = m_window->getHeight();
    }
    if (m_verbose) logger() << "OpenGL initialization successful\n";
    m_initialised = true;
    return true;
}

// ---- matrices ------------------------------------------------------------

void GLRenderDevice::loadModelView() {
    // Pops to the lower entry, replaces it with the view matrix, then pushes a copy and multiplies
    // in the model matrix.
    gl.PopMatrix();
    gl.LoadMatrixf(m_view);
    gl.PushMatrix();
    gl.MultMatrixf(m_model);
}

void GLRenderDevice::setModelMatrix(const float* m) {
    std::memcpy(m_model, m, sizeof(m_model));
    // The lower entry already holds the view matrix, so only the top entry is rebuilt.
    gl.PopMatrix();
    gl.PushMatrix();
    gl.MultMatrixf(m_model);
}

void GLRenderDevice::getModelMatrix(float* out) const { std::memcpy(out, m_model, sizeof(m_model)); }

void GLRenderDevice::setViewMatrix(const float* m) {
    std::memcpy(m_view, m, sizeof(m_view));
    loadModelView();
}

void GLRenderDevice::getViewMatrix(float* out) const { std::memcpy(out, m_view, sizeof(m_view)); }

void GLRenderDevice::setProjectionMatrix(const float* m) {
    std::memcpy(m_projection, m, sizeof(m_projection));
    // The matrix mode is always left as modelview, which the other matrix methods assume.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(m_projection);
    gl.MatrixMode(GL_MODELVIEW);
}

void GLRenderDevice::getProjectionMatrix(float* out) const { std::memcpy(out, m_projection, sizeof(m_projection)); }

// ---- fixed state ---------------------------------------------------------

int GLRenderDevice::targetHeight() const {
    // Returns the height of the current target, else the window's, else 0. It turns top-down y
    // values into GL's bottom-up ones.
    if (m_currentTarget) return m_currentTarget->getHeight();
    return m_window ? m_window->getHeight() : 0;
}

void GLRenderDevice::setScissorRect(int x, int y, int w, int h) {
    gl.Enable(GL_SCISSOR_TEST);
    // With a target height of 600, a rectangle at y 100 with h 50 becomes GL y 450.
    gl.Scissor(x, targetHeight() - y - h, w, h);
}

void GLRenderDevice::disableScissor() {
    gl.Disable(GL_SCISSOR_TEST);
    // The scissor box is reset to the stored viewport, which is already in GL coordinates.
    // Enabling the test later then clips only to the viewport.
    gl.Scissor(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void GLRenderDevice::enableDepthTest() {
    // Depth test toggles are not cached, so every call issues GL and counts as a change.
    ++m_counters.stateChanges;
    gl.Enable(GL_DEPTH_TEST);
}
void GLRenderDevice::disableDepthTest() {
    ++m_counters.stateChanges;
    gl.Disable(GL_DEPTH_TEST);
}

void GLRenderDevice::setDepthFunc(int func) {
    // Repeating the current function costs nothing; after initGL, COMPARE_LESS_EQUAL is already
    // current.
    if (func == m_depthFunc) return;
    ++m_counters.stateChanges;
    m_depthFunc = func;
    gl.DepthFunc(compareFunc(func));
}

void GLRenderDevice::enableDepthWrite() {
    if (m_depthWrite) return;
    ++m_counters.stateChanges;
    m_depthWrite = true;
    gl.DepthMask(GL_TRUE);
}

void GLRenderDevice::disableDepthWrite() {
    if (!m_depthWrite) return;
    ++m_counters.stateChanges;
    m_depthWrite = false;
    gl.DepthMask(GL_FALSE);
}

void GLRenderDevice::setColorWriteMask(bool r, bool g, bool b, bool a) {
    if (r == m_colorMask[0] && g == m_colorMask[1] && b == m_colorMask[2] && a == m_colorMask[3]) return;
    ++m_counters.stateChanges;
    m_colorMask[0] = r;
    m_colorMask[1] = g;
    m_colorMask[2] = b;
    m_colorMask[3] = a;
    gl.ColorMask(r, g, b, a);
}

void GLRenderDevice::setAlphaTest(int func, float reference) {
    ++m_counters.stateChanges;
    // COMPARE_ALWAYS turns the alpha test off instead of setting a function, and the reference
    // value is then ignored.
    if (func == COMPARE_ALWAYS) {
        gl.Disable(GL_ALPHA_TEST);
        return;
    }
    gl.Enable(GL_ALPHA_TEST);
    gl.AlphaFunc(compareFunc(func), reference);
}

void GLRenderDevice::enableStencilTest() { gl.Enable(GL_STENCIL_TEST); }
void GLRenderDevice::disableStencilTest() { gl.Disable(GL_STENCIL_TEST); }

void GLRenderDevice::setStencilState(int func, int reference, unsigned mask, int failOp, int depthFailOp,
                                     int passOp, bool twoSided) {
    if (!twoSided) {
        // One-sided stencil turns off the EXT two-side mode if that path is in use, so the same
        // state applies to both faces.
        if (m_caps.twoSidedStencil && !m_caps.separateStencil) gl.Disable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        gl.StencilMask(mask);
        gl.StencilFunc(compareFunc(func), reference, mask);
        gl.StencilOp(stencilOp(failOp), stencilOp(depthFailOp), stencilOp(passOp));
        return;
    }
    // Without two-sided stencil support, a two-sided request changes nothing.
    if (!m_caps.twoSidedStencil) return;
    // The faces are exchanged when exactly one of these holds: the target is upside down, or
    // culling is inverted. With failOp INCR_WRAP and no mirroring, the front gets INCR_WRAP and
    // the back gets DECR_WRAP; mirrored, the two swap.
    const bool mirrored = (m_currentTarget && m_currentTarget->isUpsideDown()) != m_invertCulling;
    int frontOps[3] = {failOp, depthFailOp, passOp};
    int backOps[3] = {swapIncrDecr(failOp), swapIncrDecr(depthFailOp), swapIncrDecr(passOp)};
    if (mirrored) std::swap(frontOps, backOps);
    // Core separate-face calls are used when available. Otherwise the EXT path enables two-side
    // mode and selects each face in turn, ending with the front face active.
    if (m_caps.separateStencil) {
        gl.StencilMaskSeparate(GL_BACK, mask);
        gl.StencilFuncSeparate(GL_BACK, compareFunc(func), reference, mask);
        gl.StencilOpSeparate(GL_BACK, stencilOp(backOps[0]), stencilOp(backOps[1]), stencilOp(backOps[2]));
        gl.StencilMaskSeparate(GL_FRONT, mask);
        gl.StencilFuncSeparate(GL_FRONT, compareFunc(func), reference, mask);
        gl.StencilOpSeparate(GL_FRONT, stencilOp(frontOps[0]), stencilOp(frontOps[1]), stencilOp(frontOps[2]));
    } else {
        gl.Enable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        gl.ActiveStencilFaceEXT(GL_BACK);
        gl.StencilMask(mask);
        gl.StencilFunc(compareFunc(func), reference, mask);
        gl.StencilOp(stencilOp(backOps[0]), stencilOp(backOps[1]), stencilOp(backOps[2]));
        gl.ActiveStencilFaceEXT(GL_FRONT);
        gl.StencilMask(mask);
        gl.StencilFunc(compareFunc(func), reference, mask);
        gl.StencilOp(stencilOp(frontOps[0]), stencilOp(frontOps[1]), stencilOp(frontOps[2]));
    }
}

void GLRenderDevice::enableClipPlane(int index) {
    // Indices outside the driver's clip plane count are ignored.
    if (index >= 0 && index < m_caps.maxClipPlanes) gl.Enable(GL_CLIP_PLANE0 + index);
}

void GLRenderDevice::disableClipPlane(int index) {
    if (index >= 0 && index < m_caps.maxClipPlanes) gl.Disable(GL_CLIP_PLANE0 + index);
}

void GLRenderDevice::setClipPlane(int index, const float* plane) {
    if (index < 0 || index >= m_caps.maxClipPlanes) return;
    // The fourth component is passed negated: {0,1,0,5} becomes {0,1,0,-5}, which keeps points
    // with y >= 5. GL transforms the plane by the modelview matrix current at this call.
    const GLdouble eq[4] = {plane[0], plane[1], plane[2], -plane[3]};
    gl.ClipPlane(GL_CLIP_PLANE0 + index, eq);
}

// ---- textures ------------------------------------------------------------

void GLRenderDevice::setTextureWrap(int unit, int s, int t, int r) {
    // Sampler parameters here are texture object state, so they need a bound texture with storage
    // on that unit. The active unit is switched back to 0 afterwards.
    if (unit < 0 || unit >= m_caps.textureUnits || !m_textures[unit]) return;
    GLTexture* tex = static_cast<GLTexture*>(m_textures[unit]);
    if (!tex->hasStorage()) return;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    // wrapFor converts the engine wrap mode according to the texture's type.
    gl.TexParameteri(tex->getGLTarget(), GL_TEXTURE_WRAP_S, static_cast<GLint>(GLTexture::wrapFor(s, tex->getType())));
    gl.TexParameteri(tex->getGLTarget(), GL_TEXTURE_WRAP_T, static_cast<GLint>(GLTexture::wrapFor(t, tex->getType())));
    // Only 3D textures have an R coordinate to wrap.
    if (tex->getType() == TEXTURE_3D)
        gl.TexParameteri(tex->getGLTarget(), GL_TEXTURE_WRAP_R, static_cast<GLint>(GLTexture::wrapFor(r, tex->getType())));
    gl.ActiveTexture(GL_TEXTURE0);
}

void GLRenderDevice::setTextureBorderColor(int unit, const float* rgba) {
    if (unit < 0 || unit >= m_caps.textureUnits || !m_textures[unit]) return;
    GLTexture* tex = static_cast<GLTexture*>(m_textures[unit]);
    if (!tex->hasStorage()) return;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.TexParameterfv(tex->getGLTarget(), GL_TEXTURE_BORDER_COLOR, rgba);
    gl.ActiveTexture(GL_TEXTURE0);
}

void GLRenderDevice::setTextureCompare(int unit, bool compare) {
    if (unit < 0 || unit >= m_caps.textureUnits || !m_textures[unit]) return;
    GLTexture* tex = static_cast<GLTexture*>(m_textures[unit]);
    // Compare mode is set only on depth-format textures; other textures are left unchanged.
    if (!tex->hasStorage() || !gltexformat::isDepthFormat(tex->getFormat())) return;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.TexParameteri(tex->getGLTarget(), GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
    gl.ActiveTexture(GL_TEXTURE0);
}

void GLRenderDevice::setTexture(int unit, ITextureObject* texture) {
    if (unit < 0 || unit >= m_caps.textureUnits) return;
    GLTexture* t = static_cast<GLTexture*>(texture);
    // The same plain texture again changes nothing; render targets rebind
    // so their mip chain follows what was drawn.
    if (texture && texture == m_textures[unit] && !t->isRenderTarget()) return;
    // Clearing a unit that has nothing bound and nothing enabled issues no GL and counts no bind.
    if (!texture && !m_textures[unit] && !m_enabledTargets[unit]) return;
    ++m_counters.textureBinds;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    if (!t) {
        if (m_enabledTargets[unit]) gl.Disable(m_enabledTargets[unit]);
        m_enabledTargets[unit] = 0;
        m_textures[unit] = nullptr;
    } else {
        const GLenum target = t->getGLTarget();
        // The enabled target changes only when the texture kind changes. Moving a unit from 2D to
        // cube map disables GL_TEXTURE_2D and enables the cube map target.
        if (m_enabledTargets[unit] != target) {
            if (m_enabledTargets[unit]) gl.Disable(m_enabledTargets[unit]);
            gl.Enable(target);
            m_enabledTargets[unit] = target;
        }
        // Render-target textures are bound through the manager instead of directly.
        if (t->isRenderTarget() && m_targetManager)
            m_targetManager->bindTexture(t);
        else
            gl.BindTexture(target, t->getGLId());
        m_textures[unit] = texture;
    }
    // Texture unit 0 is left active after every call, as the other texture methods expect.
    gl.ActiveTexture(GL_TEXTURE0);
}

ITextureObject* GLRenderDevice::getTexture(int unit) const {
    if (unit < 0 || unit >= m_caps.textureUnits) return nullptr;
    return m_textures[unit];
}

ITextureObject* GLRenderDevice::createTexture(const TextureDesc& desc) {
    m_lastError = RENDER_ERROR_NONE;
    // This always returns a new texture, so m_lastError is cleared here.
    return new GLTexture(*this, desc, m_caps);
}

// ---- render targets --------------------------------------------------------

PixelFormat GLRenderDevice::findRenderTargetFormat(int depthBits, int stencilBits, const PixelFormat* candidates,
                                                   int count) const {
    // The first candidate, in the caller's order, whose format, depth bits and stencil bits the
    // probe recorded wins. PF_UNKNOWN means none fits.
    for (int i = 0; i < count; ++i)
        if (m_combinations.count(std::make_tuple(static_cast<int>(candidates[i]), depthBits, stencilBits)))
            return candidates[i];
    return PF_UNKNOWN;
}

void GLRenderDevice::setRenderTarget(IRenderTarget* target) {
    if (m_targetManager) m_targetManager->activate(target);
    // A null target means the window.
    m_currentTarget = target ? target : m_window;
}

IRenderTexture* GLRenderDevice::createRenderTexture(const RenderTextureDesc& desc) {
    m_lastError = RENDER_ERROR_NONE;
    if (!m_targetManager) {
        m_lastError = RENDER_ERROR_UNKNOWN;
        return nullptr;
    }
    // The new texture is held by a unique_ptr, so it is deleted when it reports an error.
    std::unique_ptr<IRenderTexture> target(m_targetManager->createRenderTexture(desc));
    m_lastError = target->getLastError();
    if (m_lastError != RENDER_ERROR_NONE) return nullptr;
    return target.release();
}

void GLRenderDevice::copyToTexture(int x, int y, int w, int h, IRenderTarget* destination, int viewportX,
                                   int viewportY, int viewportW, int viewportH) {
    // Only render textures can receive a copy, and the copy goes into the texture in their slot 0.
    if (!destination || destination->getKind() != IRenderTarget::KIND_RENDER_TEXTURE || w <= 0 || h <= 0) return;
    GLTexture* destTexture = static_cast<GLTexture*>(static_cast<IRenderTexture*>(destination)->getTexture(0));
    if (!destTexture || !destTexture->hasStorage()) return;
    // Reads from the current target's read buffer (the back buffer of the
    // window, colour attachment 0 of a render texture).
    const int srcY = targetHeight() - y - h;

    // Equal source and viewport sizes copy directly, with y flipped within the destination. For a
    // destination height of 256, viewportY 0 and viewportH 64, the copy lands at y offset 192.
    if (viewportW == w && viewportH == h) {
        gl.ActiveTexture(GL_TEXTURE0 + m_caps.scratchTextureUnit);
        gl.BindTexture(GL_TEXTURE_2D, destTexture->getGLId());
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, viewportX, destination->getHeight() - viewportY - viewportH, x, srcY, w,
                             h);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.ActiveTexture(GL_TEXTURE0);
        return;
    }

    // Different sizes go through a power-of-two scratch texture that is reallocated only when the
    // rounded size changes; 300x200 needs 512x256.
    const int sw = roundUpToPowerOfTwo(w), sh = roundUpToPowerOfTwo(h);
    gl.ActiveTexture(GL_TEXTURE0 + m_caps.scratchTextureUnit);
    if (!m_copyTexture || sw != m_copyWidth || sh != m_copyHeight) {
        if (!m_copyTexture) gl.GenTextures(1, &m_copyTexture);
        gl.BindTexture(GL_TEXTURE_2D, m_copyTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // A single mip level with MAX_LEVEL 0 keeps the texture complete under linear
        // minification.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_copyWidth = sw;
        m_copyHeight = sh;
    }
    gl.BindTexture(GL_TEXTURE_2D, m_copyTexture);
    // The source rectangle fills the lower-left w by h corner of the scratch texture.
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, srcY, w, h);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);

    // Draw the scratch texture as a screen-filling quad into the
    // destination, with the fixed-function pipeline.
    IRenderTarget* previous = m_currentTarget;
    // The bound shaders are set aside so the quad draws with the fixed-function pipeline, and they
    // are rebound at the end.
    IShaderObject* vs = m_vertexShader;
    IShaderObject* fs = m_fragmentShader;
    unbindVertexShader();
    unbindFragmentShader();
    int savedViewport[4];
    std::memcpy(savedViewport, m_viewport, sizeof(savedViewport));
    setRenderTarget(destination);
    setViewport(viewportX, viewportY, viewportW, viewportH);
    // Enables, depth state and colour state changed for the quad are saved here and restored by
    // PopAttrib.
    gl.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    // Identity matrices make the quad's -1..1 positions cover the whole destination viewport.
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    // Unit 0's enables come back with the attributes; its texture is
    // cleared afterwards.
    const GLenum unit0Target = m_enabledTargets[0];
    gl.ActiveTexture(GL_TEXTURE0);
    if (unit0Target && unit0Target != GL_TEXTURE_2D) gl.Disable(unit0Target);
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, m_copyTexture);
    // Only part of the scratch texture holds the copy; 300 / 512 gives u of about 0.586.
    const float u = static_cast<float>(w) / sw, v = static_cast<float>(h) / sh;
    const float positions[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const float texCoords[] = {0, 0, u, 0, u, v, 0, v};
    // The cached vertex arrays are disabled, so they do not feed this draw and the next
    // beginGeometry enables them again.
    releaseBoundGeometry();
    // With no array buffer bound, the pointers below refer to the local arrays.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, positions);
    gl.ClientActiveTexture(GL_TEXTURE0);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.TexCoordPointer(2, GL_FLOAT, 0, texCoords);
    gl.Color4f(1, 1, 1, 1);
    gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.PopAttrib();
    // PopAttrib restored unit 0's enables, so the cache is set back to match. m_textures[0] is
    // cleared because unit 0 now holds the scratch texture, and setTexture below disables it.
    m_enabledTargets[0] = unit0Target;
    m_textures[0] = nullptr;
    setRenderTarget(previous);
    // The saved viewport is already in GL coordinates, so it is restored directly instead of
    // through setViewport, which would flip it again.
    m_viewport[0] = savedViewport[0];
    m_viewport[1] = savedViewport[1];
    m_viewport[2] = savedViewport[2];
    m_viewport[3] = savedViewport[3];
    gl.Viewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    gl.Scissor(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    setTexture(0, nullptr);
    if (vs) bindVertexShader(vs);
    if (fs) bindFragmentShader(fs);
}

// ---- shaders -------------------------------------------------------------

GLShader* GLRenderDevice::boundShader(bool isFragment) const {
    return static_cast<GLShader*>(isFragment ? m_fragmentShader : m_vertexShader);
}

// The pipeline stays bound only while it holds a program: an empty bound
// pipeline turns the fixed-function stages off on Mesa.
void GLRenderDevice::updatePipelineBinding() {
    // The pipeline is wanted while either bound shader uses it. Nothing happens when that is
    // already the bound state, or when no pipeline exists.
    const bool wanted = (m_vertexShader && static_cast<GLShader*>(m_vertexShader)->usesPipeline()) ||
                        (m_fragmentShader && static_cast<GLShader*>(m_fragmentShader)->usesPipeline());
    if (wanted == m_pipelineBound || !m_pipeline) return;
    gl.BindProgramPipeline(wanted ? m_pipeline : 0);
    m_pipelineBound = wanted;
}

void GLRenderDevice::bindVertexShader(IShaderObject* shader) {
    // Binding the shader already bound is a no-op, and a shader for the other stage is ignored
    // without an error.
    if (shader == m_vertexShader) return;
    if (shader && !shader->isVertexProgram()) return;
    ++m_counters.shaderBinds;
    // The previous shader is unbound first, so its stage is cleared before the new one binds.
    if (m_vertexShader) m_vertexShader->unbind();
    m_vertexShader = shader;
    if (shader) shader->bind();
    updatePipelineBinding();
}

void GLRenderDevice::unbindVertexShader() {
    if (!m_vertexShader) return;
    m_vertexShader->unbind();
    m_vertexShader = nullptr;
    updatePipelineBinding();
}

void GLRenderDevice::bindFragmentShader(IShaderObject* shader) {
    if (shader == m_fragmentShader) return;
    if (shader && shader->isVertexProgram()) return;
    ++m_counters.shaderBinds;
    if (m_fragmentShader) m_fragmentShader->unbind();
    m_fragmentShader = shader;
    if (shader) shader->bind();
    updatePipelineBinding();
}

void GLRenderDevice::unbindFragmentShader() {
    if (!m_fragmentShader) return;
    m_fragmentShader->unbind();
    m_fragmentShader = nullptr;
    updatePipelineBinding();
}

void GLRenderDevice::applyProgramParameters(bool isFragment, const IShaderParameters* parameters) {
    // Parameter calls reach the shader currently bound for that stage and are ignored when none is
    // bound; index lookups then return -1.
    if (GLShader* s = boundShader(isFragment)) s->applyParameters(parameters);
}

int GLRenderDevice::getProgramParameterIndex(bool isFragment, const std::string& name) const {
    GLShader* s = boundShader(isFragment);
    return s ? s->getParameterIndex(name) : -1;
}

int GLRenderDevice::setProgramParameter(bool isFragment, const std::string& name, const float* v) {
    int index = getProgramParameterIndex(isFragment, name);
    if (index >= 0) setProgramParameterByIndex(isFragment, index, v);
    return index;
}

void GLRenderDevice::setProgramParameterByIndex(bool isFragment, int index, const float* v) {
    if (GLShader* s = boundShader(isFragment)) s->setLocalParameters(index, v, 1);
}

int GLRenderDevice::setProgramParameterArray(bool isFragment, const std::string& name, const float* v, int count) {
    int index = getProgramParameterIndex(isFragment, name);
    if (index >= 0) setProgramParameterArrayByIndex(isFragment, index, v, count);
    return index;
}

void GLRenderDevice::setProgramParameterArrayByIndex(bool isFragment, int firstIndex, const float* v, int count) {
    if (GLShader* s = boundShader(isFragment)) s->setLocalParameters(firstIndex, v, count);
}

int GLRenderDevice::setProgramMatrix(bool isFragment, const std::string& name, const float* m) {
    int index = getProgramParameterIndex(isFragment, name);
    if (index >= 0) setProgramMatrixByIndex(isFragment, index, m);
    return index;
}

void GLRenderDevice::setProgramMatrixByIndex(bool isFragment, int firstIndex, const float* m) {
    float rows[16];
    // A matrix takes four consecutive registers, one row each.
    transposeInto(m, rows);
    setProgramParameterArrayByIndex(isFragment, firstIndex, rows, 4);
}

IShaderObject* GLRenderDevice::createShader(const ShaderDesc& desc) {
    m_lastError = RENDER_ERROR_NONE;
    // A nonzero vertexVersion marks a vertex program; anything else is a fragment program.
    const bool vertex = desc.vertexVersion != 0;
    const char* failure = vertex ? "Failed to create vertex shader, " : "Failed to create fragment shader, ";

    if (desc.format == SHADER_FORMAT_ARB_ASM) {
        auto shader = std::make_unique<GLArbShader>(*this, vertex, desc.source);
        // ARB assembly is handed to the driver as is.
        if (!shader->isValid()) {
            // The driver rejected it: a failure, not an object that
            // silently draws nothing.
            m_lastError = RENDER_ERROR_INVALID_SHADER_CODE;
            return nullptr;
        }
        return shader.release();
    }

    if (desc.format == SHADER_FORMAT_GLSL) {
        GlslProgramInfo info;
        if (!m_caps.glsl) {
            m_lastError = RENDER_ERROR_UNSUPPORTED_SHADER_VERSION;
            return nullptr;
        }
        const int limit = vertex ? m_caps.maxVertexUniformVectors : m_caps.maxFragmentUniformVectors;
        // Pre-translated GLSL must carry a header that parses, must match the requested stage, and
        // must fit within the stage's uniform vector limit.
        if (!glsltext::parseHeader(desc.source, info) || info.vertex != vertex || info.numRegisters > limit) {
            logger() << failure << "the program text is not a translated Cg program\n";
            m_lastError = RENDER_ERROR_INVALID_SHADER_CODE;
            return nullptr;
        }
        std::string log;
        GLGlslShader* shader = GLGlslShader::create(*this, desc.source, info, m_pipeline, log);
        if (!shader) {
            logger() << failure << "the driver rejected the program\n"
                     << "Listing: " << log << "\n";
            m_lastError = RENDER_ERROR_INVALID_SHADER_CODE;
            return nullptr;
        }
        // The Cg sampler names are registered on the shader in header order.
        for (const GlslSamplerBinding& s : info.samplers) shader->addSampler(s.cgName);
        return shader;
    }

    if (desc.format != SHADER_FORMAT_CG) {
        m_lastError = RENDER_ERROR_UNSUPPORTED_SHADER_FORMAT;
        return nullptr;
    }

    // The profile the Cg program would have been compiled for must exist.
    bool supported;
    // The requested profile must exist on this driver. A vertex version of 2 or 3 needs the
    // matching option or extension. A fragment version of 4 needs vendorOption 0 and
    // nvFragmentProgram2. GLSL is also required, because Cg is translated to GLSL.
    if (vertex) {
        supported = m_caps.arbVertexProgram && desc.vendorOption == 0 &&
                    (desc.vertexVersion == 1 || (desc.vertexVersion == 2 && m_caps.nvVertexProgram2Option) ||
                     (desc.vertexVersion == 3 && m_caps.nvVertexProgram3));
    } else {
        supported = m_caps.arbFragmentProgram &&
                    ((desc.fragmentVersion <= 3 && desc.vendorOption == 0) ||
                     (desc.fragmentVersion <= 3 && desc.vendorOption == 1 && m_caps.nvFragmentProgramOption) ||
                     (desc.fragmentVersion == 4 && desc.vendorOption == 0 && m_caps.nvFragmentProgram2));
    }
    if (!supported || !m_caps.glsl) {
        m_lastError = RENDER_ERROR_UNSUPPORTED_SHADER_VERSION;
        return nullptr;
    }

    int maxRegisters = vertex ? m_caps.maxVertexLocalParameters : m_caps.maxFragmentLocalParameters;
    const int uniformVectors = vertex ? m_caps.maxVertexUniformVectors : m_caps.maxFragmentUniformVectors;
    // The register budget is the smaller of the local parameter limit and the uniform vector
    // limit, or the uniform limit alone when the local one is unknown. Limits of 256 and 1024 give
    // 256; 0 and 224 give 224.
    if (uniformVectors > 0 && (maxRegisters <= 0 || uniformVectors < maxRegisters)) maxRegisters = uniformVectors;
    CgCompileResult result;
    if (!CgCompiler::compile(desc.source, desc.entry, vertex, maxRegisters, result)) {
        logger() << failure << result.message << "\n";
        // The compiler listing is logged only for invalid code, not for other compile errors.
        if (result.error == RENDER_ERROR_INVALID_SHADER_CODE) logger() << "Listing: " << result.listing << "\n";
        m_lastError = result.error;
        return nullptr;
    }
    // keepListing keeps the translated GLSL for later retrieval.
    if (desc.keepListing) m_lastListing = result.glsl;
    std::string log;
    GLGlslShader* shader = GLGlslShader::create(*this, result.glsl, result.info, m_pipeline, log);
    if (!shader) {
        logger() << failure << "the driver rejected the translated program\n"
                 << "Listing: " << log << "\n"
                 << result.glsl << "\n";
        m_lastError = RENDER_ERROR_INVALID_SHADER_CODE;
        return nullptr;
    }
    for (const auto& p : result.parameters) shader->addParameter(p.first, p.second);
    for (const std::string& s : result.samplers) shader->addSampler(s);
    return shader;
}

// ---- geometry ------------------------------------------------------------

void GLRenderDevice::setVertexBuffer(IVertexBuffer* vb) {
    // One buffer fills stream 0 and clears every other slot.
    m_streams[0] = vb;
    for (int i = 1; i < kMaxStreams; ++i) m_streams[i] = nullptr;
    m_numStreams = vb ? 1 : 0;
}

void GLRenderDevice::setVertexBuffers(IVertexBuffer* const* vbs, int count) {
    // The count is clamped to between 0 and kMaxStreams, and vbs is read only for the slots in
    // use.
    m_numStreams = std::max(0, std::min(count, static_cast<int>(kMaxStreams)));
    for (int i = 0; i < kMaxStreams; ++i) m_streams[i] = i < m_numStreams ? vbs[i] : nullptr;
}

void GLRenderDevice::setIndexBuffer(IIndexBuffer* ib) {
    // Unlike vertex streams, the index buffer binds immediately; repeating the same buffer is
    // skipped.
    if (ib == m_indexBuffer) return;
    m_indexBuffer = ib;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib ? static_cast<GLIndexBuffer*>(ib)->getGLId() : 0);
}

IVertexBuffer* GLRenderDevice::createVertexBuffer(const BufferDesc& desc) { return new GLVertexBuffer(*this, desc); }

IIndexBuffer* GLRenderDevice::createIndexBuffer(const BufferDesc& desc) { return new GLIndexBuffer(*this, desc); }

IVertexDeclaration* GLRenderDevice::createVertexDeclaration(const VertexDeclarationDesc& desc) {
    return new GLVertexDeclaration(*this, desc);
}

void GLRenderDevice::beginGeometry(IVertexDeclaration* declaration) {
    // A begin while a declaration is active is ignored until endGeometry, and so is a null
    // declaration.
    if (m_activeDeclaration || !declaration) return;
    bool same = declaration == m_boundDeclaration;
    // Arrays are re-enabled only when the declaration or any stream slot differs from what is
    // bound.
    for (int i = 0; same && i < kMaxStreams; ++i) same = m_boundStreams[i] == m_streams[i];
    if (!same) {
        releaseBoundGeometry();
        declaration->enableArrays(m_streams, m_numStreams);
        m_boundDeclaration = declaration;
        std::copy(m_streams, m_streams + kMaxStreams, m_boundStreams);
    }
    m_activeDeclaration = declaration;
}

// The arrays stay enabled after the end, so the next beginGeometry with the same inputs skips
// rebinding.
void GLRenderDevice::endGeometry() { m_activeDeclaration = nullptr; }

void GLRenderDevice::releaseBoundGeometry() {
    if (!m_boundDeclaration) return;
    m_boundDeclaration->disableArrays();
    m_boundDeclaration = nullptr;
    std::fill(m_boundStreams, m_boundStreams + kMaxStreams, nullptr);
}

RenderDeviceCounters GLRenderDevice::takeFrameCounters() {
    // Counters restart after each read, so reading once per frame gives per-frame numbers.
    const RenderDeviceCounters counters = m_counters;
    m_counters = RenderDeviceCounters();
    return counters;
}

void GLRenderDevice::drawPrimitives(int count, int first, int type) {
    if (!m_activeDeclaration || count <= 0 || first < 0) return;
    ++m_counters.drawCalls;
    const GLenum mode = primitiveMode(type);
    // Points drawn from buffers use a fixed size of 5. The size cache is shared with drawPoints,
    // so the call is skipped when 5 is already set.
    if (mode == GL_POINTS && m_pointSize != 5.0f) {
        gl.PointSize(5.0f);
        m_pointSize = 5.0f;
    }
    if (m_indexBuffer) {
        const bool wide = m_indexBuffer->uses32BitIndices();
        // A byte offset into the bound element buffer: first 10 with 16-bit indices gives 20.
        const uintptr_t offset = static_cast<uintptr_t>(first) * (wide ? 4 : 2);
        gl.DrawElements(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
    } else {
        gl.DrawArrays(mode, first, count);
    }
}

// ---- blending, culling, viewport -------------------------------------------

void GLRenderDevice::setBlendFunc(int src, int dst) {
    if (src == m_blendSrc && dst == m_blendDst) return;
    ++m_counters.stateChanges;
    // BLEND_ONE with BLEND_ZERO counts as blending off.
    const bool wasOff = m_blendSrc == BLEND_ONE && m_blendDst == BLEND_ZERO;
    m_blendSrc = src;
    m_blendDst = dst;
    if (src == BLEND_ONE && dst == BLEND_ZERO) {
        gl.Disable(GL_BLEND);
        return;
    }
    // GL blending is enabled only when coming from the off state.
    if (wasOff) gl.Enable(GL_BLEND);
    gl.BlendFunc(blendFactor(src), blendFactor(dst));
}

void GLRenderDevice::setInvertCulling(bool invert) {
    if (invert == m_invertCulling) return;
    m_invertCulling = invert;
    // Re-program the face with the new inversion.
    int mode = m_cullMode;
    // Setting -1 defeats the cache in setCullMode, so the face is reprogrammed. A cached mode
    // below 0 means nothing was set yet and is skipped.
    m_cullMode = -1;
    if (mode >= 0) setCullMode(mode);
}

void GLRenderDevice::setCullMode(int mode) {
    if (mode == m_cullMode) return;
    ++m_counters.stateChanges;
    if (mode == CULL_NONE) {
        gl.Disable(GL_CULL_FACE);
    } else {
        // The face is swapped when exactly one of these holds: the target is upside down, or
        // culling is inverted. CULL_BACK on an upside-down target without inversion culls
        // GL_FRONT.
        const bool swap = (m_currentTarget && m_currentTarget->isUpsideDown()) != m_invertCulling;
        const bool back = (mode == CULL_BACK) != swap;
        // Culling is enabled when the previous cached mode is at most CULL_NONE, which also covers
        // the -1 from setInvertCulling.
        if (m_cullMode <= CULL_NONE) gl.Enable(GL_CULL_FACE);
        gl.CullFace(back ? GL_BACK : GL_FRONT);
    }
    m_cullMode = mode;
}

void GLRenderDevice::setFillMode(int mode) {
    if (mode == m_fillMode) return;
    ++m_counters.stateChanges;
    m_fillMode = mode;
    gl.PolygonMode(GL_FRONT_AND_BACK, mode == FILL_POINTS ? GL_POINT : mode == FILL_WIREFRAME ? GL_LINE : GL_FILL);
}

void GLRenderDevice::setViewport(int x, int y, int w, int h) {
    // Top-down y is flipped. With a target height of 600, y 0 and h 600 stay at 0, and the stored
    // origin is the flipped one that getViewport returns.
    const int flipped = targetHeight() - y - h;
    gl.Viewport(x, flipped, w, h);
    // The scissor box follows the viewport, so an enabled scissor test clips to it until
    // setScissorRect narrows it.
    gl.Scissor(x, flipped, w, h);
    m_viewport[0] = x;
    m_viewport[1] = flipped;
    m_viewport[2] = w;
    m_viewport[3] = h;
}

void GLRenderDevice::getViewport(int& x, int& y, int& w, int& h) const {
    x = m_viewport[0];
    y = m_viewport[1];
    w = m_viewport[2];
    h = m_viewport[3];
}

void GLRenderDevice::enableDepthBias(float slopeScale, float units, bool forLines) {
    // Only one of line offset and fill offset is on at a time.
    gl.Enable(forLines ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_FILL);
    gl.Disable(forLines ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE);
    gl.PolygonOffset(slopeScale, units);
}

void GLRenderDevice::disableDepthBias(bool forLines) {
    gl.Disable(forLines ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_FILL);
}

void GLRenderDevice::setCurrentColor(const float* rgba) { gl.Color4fv(rgba); }

uint32_t GLRenderDevice::packColor(float r, float g, float b, float a) const {
    auto byte = [](float v) {
        // Each channel is clamped to [0,1] and rounded, so 0.5 gives 128. Red takes the lowest
        // byte: (1,0,0,1) packs to 0xFF0000FF.
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        return static_cast<uint32_t>(v * 255.0f + 0.5f);
    };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

void GLRenderDevice::flush() { gl.Flush(); }

void GLRenderDevice::clear(unsigned flags, const float* color, float depth, int stencil) {
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLbitfield mask = 0;
    if (flags & CLEAR_COLOR) {
        // A null colour clears to opaque black.
        const float* c = color ? color : kBlack;
        gl.ClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH) {
        // The clear depth is cached; the clear colour and stencil value are set on every clear.
        if (depth != m_clearDepth) {
            gl.ClearDepth(depth);
            m_clearDepth = depth;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        gl.ClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) return;
    // GL clears obey the write masks, so masks that are off are turned on for the clear and then
    // restored from the cache.
    const bool forceDepth = (flags & CLEAR_DEPTH) && !m_depthWrite;
    const bool forceColor = (flags & CLEAR_COLOR) && !(m_colorMask[0] && m_colorMask[1] && m_colorMask[2] && m_colorMask[3]);
    if (forceDepth) gl.DepthMask(GL_TRUE);
    if (forceColor) gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Clear(mask);
    if (forceDepth) gl.DepthMask(GL_FALSE);
    if (forceColor) gl.ColorMask(m_colorMask[0], m_colorMask[1], m_colorMask[2], m_colorMask[3]);
}

void GLRenderDevice::clearTarget(IRenderTarget* target, unsigned flags, const float* color, float depth, int stencil) {
    IRenderTarget* previous = m_currentTarget;
    // The target is switched only for the clear, then restored.
    setRenderTarget(target);
    clear(flags, color, depth, stencil);
    setRenderTarget(previous);
}

void GLRenderDevice::setDrawBuffer(int buffer) {
    m_drawBuffer = buffer;
    // The request is stored, but GL is changed only while the window is the target; render
    // textures choose their own buffers in bindForDrawing.
    if (m_currentTarget && m_currentTarget != m_window) return;
    gl.DrawBuffer(buffer == STEREO_BACK_LEFT ? GL_BACK_LEFT : buffer == STEREO_BACK_RIGHT ? GL_BACK_RIGHT : GL_BACK);
}

// ---- immediate drawing -----------------------------------------------------

void GLRenderDevice::setImmediateColor(float r, float g, float b, float a) {
    m_immediateColor[0] = r;
    m_immediateColor[1] = g;
    m_immediateColor[2] = b;
    m_immediateColor[3] = a;
}

void GLRenderDevice::drawClientArrays(GLenum mode, const float* positions, int stride, const float* colors,
                                      int colorStride, int count) {
    if (!positions || count <= 0) return;
    ++m_counters.drawCalls;
    // The cached vertex arrays are disabled so they do not mix with these client arrays, and no
    // buffer is bound, so the pointers refer to client memory.
    releaseBoundGeometry();
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, stride, positions);
    if (colors) {
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.ColorPointer(4, GL_FLOAT, colorStride, colors);
    } else {
        // Without a colour array, every vertex takes the colour from setImmediateColor.
        gl.Color4fv(m_immediateColor);
    }
    gl.DrawArrays(mode, 0, count);
    if (colors) gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    // The current colour is reset to white afterwards, so later fixed-function draws are not
    // tinted.
    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void GLRenderDevice::drawLines(const float* positions, int stride, const float* colors, int colorStride,
                               int lineCount, float width) {
    gl.LineWidth(width);
    // Each line takes two vertices.
    drawClientArrays(GL_LINES, positions, stride, colors, colorStride, lineCount * 2);
}

void GLRenderDevice::drawPoints(const float* positions, int stride, const float* colors, int colorStride, int count,
                                float size) {
    // The point size is cached and shared with drawPrimitives' fixed size of 5.
    if (size != m_pointSize) {
        gl.PointSize(size);
        m_pointSize = size;
    }
    drawClientArrays(GL_POINTS, positions, stride, colors, colorStride, count);
}

void GLRenderDevice::drawImmediate(const float* positions, int stride, const float* colors, int colorStride,
                                   int type, int count) {
    // Types outside PRIM_TRIANGLES to PRIM_POINTS are ignored.
    if (type < PRIM_TRIANGLES || type > PRIM_POINTS) return;
    drawClientArrays(primitiveMode(type), positions, stride, colors, colorStride, count);
}

// ---- errors ----------------------------------------------------------------

bool GLRenderDevice::reportLastError() {
    // Each distinct error is logged once, and a success resets this. For the sequence A, A, none,
    // A, the first and fourth calls log and return true.
    if (m_lastError == RENDER_ERROR_NONE) {
        m_reportedError = RENDER_ERROR_NONE;
        return false;
    }
    if (m_lastError == m_reportedError) return false;
    logger() << "RenderDevice " << getRenderErrorText(m_lastError) << "\n";
    m_reportedError = m_lastError;
    return true;
}
