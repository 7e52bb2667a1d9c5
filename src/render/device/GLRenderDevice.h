/*
 * Declares the OpenGL implementation of IRenderDevice, which is also an IGLResourceOwner so that
 * destroyed resources can be reported back to it. Most capability getters are inline reads of
 * m_caps, so what they report reflects the context only after initGL has measured it. State
 * setters are paired with private shadow copies (matrices, depth and blend state, viewport,
 * per-unit textures, shaders, vertex streams), and getters such as getDepthFunc, getFillMode and
 * getTexture are meant to answer from those copies rather than from GL. Geometry submission runs
 * through beginGeometry/endGeometry, with the last bound declaration and streams remembered so
 * that repeated draws can reuse enabled arrays.
 */
#pragma once
#include "render/device/IGLResourceOwner.h"
// The OpenGL device: a thin, state-caching wrapper around a compatibility
// context. Capabilities are measured once by initGL; redundant state
// changes never reach GL.

#include "render/device/GLCapabilities.h"
#include "render/device/GLFunctions.h"
#include "render/device/GLRenderTargetManager.h"
#include "render/device/IRenderDevice.h"

#include <memory>
#include <set>
#include <string>

class GLRenderDevice : public IRenderDevice, public IGLResourceOwner {
public:
    // Fixes the length of m_textures, m_enabledTargets and m_textureMatrices, so only units 0 to 7
    // have a slot here, whatever getNumTextureUnits reports for the context.
    static constexpr int kMaxTextureUnits = 8;
    // Both the value getMaxVertexStreams reports and the length of m_streams and m_boundStreams,
    // so at most four vertex buffers can be held at once.
    static constexpr int kMaxStreams = 4;

    GLRenderDevice();
    ~GLRenderDevice() override;

    int getLastError() const override { return m_lastError; }
    void setModelMatrix(const float* m) override;
    void getModelMatrix(float* out) const override;
    void setViewMatrix(const float* m) override;
    void getViewMatrix(float* out) const override;
    void setProjectionMatrix(const float* m) override;
    void getProjectionMatrix(float* out) const override;
    // Unconditionally true, even before initGL has run or after it has failed.
    bool isAvailable() const override { return true; }

    void setScissorRect(int x, int y, int w, int h) override;
    void disableScissor() override;
    void enableDepthTest() override;
    void disableDepthTest() override;
    void setDepthFunc(int func) override;
    int getDepthFunc() const override { return m_depthFunc; }
    void enableDepthWrite() override;
    void disableDepthWrite() override;
    void setColorWriteMask(bool r, bool g, bool b, bool a) override;
    void setAlphaTest(int func, float reference) override;

    // Each stencil query forwards a field of m_caps, so it reports what initGL measured and does
    // not query GL again.
    bool hasStencilBuffer() const override { return m_caps.stencil; }
    bool hasTwoSidedStencil() const override { return m_caps.twoSidedStencil; }
    bool hasStencilWrap() const override { return m_caps.stencilWrap; }
    int getStencilBits() const override { return m_caps.stencilBits; }
    void enableStencilTest() override;
    void disableStencilTest() override;
    void setStencilState(int func, int reference, unsigned mask, int failOp, int depthFailOp, int passOp,
                         bool twoSided) override;

    int getMaxClipPlanes() const override { return m_caps.maxClipPlanes; }
    void enableClipPlane(int index) override;
    void disableClipPlane(int index) override;
    void setClipPlane(int index, const float* plane) override;

    bool hasGenerateMipmap() const override { return m_caps.generateMipmap; }
    bool hasFloatTextures() const override { return m_caps.floatTextures; }
    bool hasS3tcCompression() const override { return m_caps.s3tc; }
    bool hasVtcCompression() const override { return m_caps.vtc; }
    bool hasNonPowerOfTwoTextures() const override { return m_caps.nonPowerOfTwo; }
    bool hasFramebufferObjects() const override { return m_caps.framebufferObjects; }
    int getNumTextureUnits() const override { return m_caps.textureUnits; }
    int getMaxTextureSize() const override { return m_caps.maxTextureSize; }
    float getMaxAnisotropy() const override { return m_caps.maxAnisotropy; }
    void setTextureWrap(int unit, int s, int t, int r) override;
    void setTextureBorderColor(int unit, const float* rgba) override;
    void setTextureCompare(int unit, bool compare) override;
    void setTexture(int unit, ITextureObject* texture) override;
    ITextureObject* getTexture(int unit) const override;
    int getMaxDrawBuffers() const override { return m_caps.maxDrawBuffers; }
    bool hasDepthTextures() const override { return m_caps.depthTextures; }

    PixelFormat findRenderTargetFormat(int depthBits, int stencilBits, const PixelFormat* candidates,
                                       int count) const override;
    void setRenderTarget(IRenderTarget* target) override;
    // Returns the cached pointer, which is nullptr until setRenderTarget is first called.
    IRenderTarget* getRenderTarget() const override { return m_currentTarget; }
    void copyToTexture(int x, int y, int w, int h, IRenderTarget* destination, int viewportX, int viewportY,
                       int viewportW, int viewportH) override;

    int getVertexShaderVersion() const override { return m_caps.vertexShaderVersion; }
    int getFragmentShaderVersion() const override { return m_caps.fragmentShaderVersion; }
    int getMaxVertexLocalParameters() const override { return m_caps.maxVertexLocalParameters; }
    int getMaxFragmentLocalParameters() const override { return m_caps.maxFragmentLocalParameters; }
    void bindVertexShader(IShaderObject* shader) override;
    void unbindVertexShader() override;
    // Returns the cached binding; the isFragment flag taken by the parameter methods below chooses
    // between this slot and m_fragmentShader.
    IShaderObject* getVertexShader() const override { return m_vertexShader; }
    void bindFragmentShader(IShaderObject* shader) override;
    void unbindFragmentShader() override;
    IShaderObject* getFragmentShader() const override { return m_fragmentShader; }
    void applyProgramParameters(bool isFragment, const IShaderParameters* parameters) override;
    int getProgramParameterIndex(bool isFragment, const std::string& name) const override;
    int setProgramParameter(bool isFragment, const std::string& name, const float* v) override;
    void setProgramParameterByIndex(bool isFragment, int index, const float* v) override;
    int setProgramParameterArray(bool isFragment, const std::string& name, const float* v, int count) override;
    void setProgramParameterArrayByIndex(bool isFragment, int firstIndex, const float* v, int count) override;
    int setProgramMatrix(bool isFragment, const std::string& name, const float* m) override;
    void setProgramMatrixByIndex(bool isFragment, int firstIndex, const float* m) override;

    // Unlike the other limits, this is the compile-time constant and not a measured capability.
    int getMaxVertexStreams() const override { return kMaxStreams; }
    void setVertexBuffer(IVertexBuffer* vb) override;
    void setVertexBuffers(IVertexBuffer* const* vbs, int count) override;
    // Points into the device's own m_streams array: only the first getNumVertexBuffers entries are
    // meaningful, and the contents change on the next setVertexBuffer or setVertexBuffers call.
    IVertexBuffer* const* getVertexBuffers() const override { return m_streams; }
    int getNumVertexBuffers() const override { return m_numStreams; }
    void setIndexBuffer(IIndexBuffer* ib) override;
    IIndexBuffer* getIndexBuffer() const override { return m_indexBuffer; }

    void setBlendFunc(int src, int dst) override;
    void setInvertCulling(bool invert) override;
    void setCullMode(int mode) override;
    void setFillMode(int mode) override;
    int getFillMode() const override { return m_fillMode; }
    void setViewport(int x, int y, int w, int h) override;
    void getViewport(int& x, int& y, int& w, int& h) const override;

    // These memory totals are read from GLMemoryCounters and not from this device's members.
    uint64_t getTextureMemory() const override { return GLMemoryCounters::texture; }
    uint64_t getVertexBufferMemory() const override { return GLMemoryCounters::vertexBuffer; }
    uint64_t getIndexBufferMemory() const override { return GLMemoryCounters::indexBuffer; }
    RenderDeviceCounters takeFrameCounters() override;

    void enableDepthBias(float slopeScale, float units, bool forLines) override;
    void disableDepthBias(bool forLines) override;
    void setCurrentColor(const float* rgba) override;
    void beginGeometry(IVertexDeclaration* declaration) override;
    void endGeometry() override;
    void drawPrimitives(int count, int first, int type) override;
    uint32_t packColor(float r, float g, float b, float a) const override;
    void flush() override;
    void clearTarget(IRenderTarget* target, unsigned flags, const float* color, float depth, int stencil) override;
    void clear(unsigned flags, const float* color, float depth, int stencil) override;
    void setDrawBuffer(int buffer) override;
    int getVendor() const override { return m_vendor; }
    std::string getRendererName() const override { return m_rendererString; }
    // Both float queries are fixed at 0.0f on this device.
    float getFloatQuery0() const override { return 0.0f; }
    float getFloatQuery1() const override { return 0.0f; }

    IRenderTexture* createRenderTexture(const RenderTextureDesc& desc) override;
    IShaderObject* createShader(const ShaderDesc& desc) override;
    // Returns a reference to member storage, so a caller that needs the listing after later device
    // calls should copy it.
    const std::string& getLastShaderListing() const override { return m_lastListing; }
    ITextureObject* createTexture(const TextureDesc& desc) override;
    IVertexBuffer* createVertexBuffer(const BufferDesc& desc) override;
    IIndexBuffer* createIndexBuffer(const BufferDesc& desc) override;
    IVertexDeclaration* createVertexDeclaration(const VertexDeclarationDesc& desc) override;

    void setImmediateColor(float r, float g, float b, float a) override;
    void drawLines(const float* positions, int stride, const float* colors, int colorStride, int lineCount,
                   float width) override;
    void drawPoints(const float* positions, int stride, const float* colors, int colorStride, int count,
                    float size) override;
    void drawImmediate(const float* positions, int stride, const float* colors, int colorStride, int type,
                       int count) override;

    bool reportLastError() override;

    // ---- for the window layer and tests ------------------------------

    // Measures capabilities and sets the fixed state; false (with the
    // reason in the log) when the context cannot run the engine.
    bool initGL();
    // Reports whether initGL has completed; m_initialised starts false.
    bool isInitialised() const { return m_initialised; }
    const GLCapabilities& getCapabilities() const { return m_caps; }
    // The combinations are held by value in m_combinations and returned by const reference.
    const RenderTargetCombinations& getRenderTargetCombinations() const { return m_combinations; }
    // True when `name` is one of the words of the extension string.
    bool isExtensionPresent(const std::string& name) const;
    // Forgets a destroyed resource everywhere the device remembers it.
    void resourceDestroyed(const void* resource) override;

protected:
    int targetHeight() const;
    // These protected helpers let a derived class attach a non-owning window, switch on verbose
    // output and record an error code that getLastError will then return.
    void setVerbose(bool verbose) { m_verbose = verbose; }
    void setWindow(IRenderWindow* window) { m_window = window; }
    IRenderWindow* getWindow() const { return m_window; }
    void setLastError(int error) { m_lastError = error; }

private:
    // Of the same type that takeFrameCounters returns.
    RenderDeviceCounters m_counters;
    void loadModelView();
    void releaseGL();
    void updatePipelineBinding();
    void drawClientArrays(GLenum mode, const float* positions, int stride, const float* colors, int colorStride,
                          int count);
    // Shared by the program-parameter methods: the bool picks the vertex or the fragment binding,
    // and the result is typed as the concrete GLShader.
    class GLShader* boundShader(bool isFragment) const;

    // Filled once by initGL; every inline capability getter reads it.
    GLCapabilities m_caps;
    // The extension string that isExtensionPresent matches against whole words, so a name that is
    // only a prefix of a longer extension does not count.
    std::string m_extensions;
    std::string m_rendererString;
    bool m_verbose = false;
    bool m_initialised = false;

    // The three matrices have no in-class initialiser, so their starting contents depend on the
    // constructor; each holds 16 floats, the count the get and set methods exchange through raw
    // pointers.
    float m_model[16];
    float m_view[16];
    float m_projection[16];
    // These defaults equal GL's initial state for a fresh context (depth test LESS, depth writes
    // on, all colour channels writable, blend ONE/ZERO, clear depth 1.0), so the cache agrees with
    // GL before any setter runs.
    int m_depthFunc = COMPARE_LESS;
    bool m_depthWrite = true;
    bool m_colorMask[4] = {true, true, true, true};
    int m_blendSrc = BLEND_ONE;
    int m_blendDst = BLEND_ZERO;
    float m_clearDepth = 1.0f;
    int m_fillMode = FILL_SOLID;
    bool m_invertCulling = false;
    int m_cullMode = -1;  // unknown until first set
    // Minus one is never a valid point size, so the first size requested always differs from the
    // cache and reaches GL.
    float m_pointSize = -1.0f;
    // The immediate-mode colour starts opaque white.
    float m_immediateColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // One non-owning texture pointer per unit, all nullptr at first; getTexture answers from this
    // array.
    ITextureObject* m_textures[kMaxTextureUnits] = {};
    // Records the GL texture target enabled on each unit, with 0 standing for none, so switching a
    // unit between targets can tell what is currently enabled.
    GLenum m_enabledTargets[kMaxTextureUnits] = {};
    // Per-unit texture matrices, which are likewise not initialised in the class.
    float m_textureMatrices[kMaxTextureUnits][16];

    // The only resource member the device owns outright; it is destroyed together with the device.
    std::unique_ptr<GLRenderTargetManager> m_targetManager;
    // Non-owning; nullptr until a derived class calls setWindow.
    IRenderWindow* m_window = nullptr;
    IRenderTarget* m_currentTarget = nullptr;
    IShaderObject* m_vertexShader = nullptr;
    IShaderObject* m_fragmentShader = nullptr;
    IVertexBuffer* m_streams[kMaxStreams] = {};
    // Counts the leading entries of m_streams that are in use, from zero up to kMaxStreams.
    int m_numStreams = 0;
    IIndexBuffer* m_indexBuffer = nullptr;
    IVertexDeclaration* m_activeDeclaration = nullptr;  // between beginGeometry and endGeometry
    // The arrays stay enabled after endGeometry: the next beginGeometry with
    // the same declaration and streams (consecutive draws of one mesh, or
    // meshes sharing buffers) costs no GL call. What would change them
    // first releases them.
    IVertexDeclaration* m_boundDeclaration = nullptr;
    // Paired with m_boundDeclaration: the arrays can be reused only when both the declaration and
    // every stream match what is currently bound.
    IVertexBuffer* m_boundStreams[kMaxStreams] = {};
    void releaseBoundGeometry();
    // Cached viewport as x, y, width and height, all zero until setViewport is called.
    int m_viewport[4] = {0, 0, 0, 0};
    int m_drawBuffer = STEREO_BACK;
    // m_lastError is what getLastError returns; m_reportedError is a separate copy that starts at
    // the same no-error value.
    int m_lastError = RENDER_ERROR_NONE;
    int m_reportedError = RENDER_ERROR_NONE;
    std::string m_lastListing;
    int m_vendor = GPU_VENDOR_UNKNOWN;
    RenderTargetCombinations m_combinations;
    // The GL object name, where 0 is GL's "no object"; m_pipelineBound tracks whether it is
    // currently bound, apart from whether it exists.
    GLuint m_pipeline = 0;
    bool m_pipelineBound = false;

    // The scratch texture copies go through when sizes differ.
    GLuint m_copyTexture = 0;
    // Size of m_copyTexture, zero while no scratch texture exists; copies whose size differs from
    // the destination are compared against these values.
    int m_copyWidth = 0, m_copyHeight = 0;
};
