/*
 * Implements IRenderDevice, so code written against the interface can run on it. Capability
 * queries return constants fixed in this header. Inline getters return the members holding the
 * current matrices, bindings, depth function, fill mode and viewport. m_calls gathers text lines
 * through record until clearCalls empties it. Tests read the log with getCalls or filter it with
 * callsStartingWith. A subclass adds its own lines through the protected record, so its lines and
 * this class's lines sit in one vector in the order they were pushed.
 */
#pragma once
// A render device without a GL context: it keeps buffers and textures in
// memory, answers queries with fixed capabilities and records every state
// change and draw as a line of text, so that geometry, culling and the
// renderer can be tested without a window.

#include "render/device/IRenderDevice.h"

#include <string>
#include <vector>

// Passes wherever an IRenderDevice pointer is expected, so a test can hand it to the renderer
// unchanged.
class RecordingRenderDevice : public IRenderDevice {
public:
    RecordingRenderDevice();
    ~RecordingRenderDevice() override;

    // The recorded calls, e.g. "drawPrimitives 36 0 0".
    const std::vector<std::string>& getCalls() const { return m_calls; }
    // Empties only the log. Matrices, bound shaders, textures, streams and the viewport keep their
    // values, so a test can clear between frames and still read earlier state through the getters.
    void clearCalls() { m_calls.clear(); }
    // Lines starting with the prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    // Buffers created and not yet destroyed.
    static int liveBufferCount();

    bool init(bool verbose) override;
    // m_lastError starts as RENDER_ERROR_NONE; reportLastError below answers false without reading
    // it.
    int getLastError() const override { return m_lastError; }

    void setModelMatrix(const float* m) override;
    void getModelMatrix(float* out) const override;
    void setViewMatrix(const float* m) override;
    void getViewMatrix(float* out) const override;
    void setProjectionMatrix(const float* m) override;
    void getProjectionMatrix(float* out) const override;
    // Always true, whatever state the device is in.
    bool isAvailable() const override { return true; }

    void setScissorRect(int x, int y, int w, int h) override;
    void disableScissor() override;
    void enableDepthTest() override;
    void disableDepthTest() override;
    void setDepthFunc(int func) override;
    // Reads m_depthFunc, which starts as COMPARE_LESS_EQUAL.
    int getDepthFunc() const override { return m_depthFunc; }
    void enableDepthWrite() override;
    void disableDepthWrite() override;
    void setColorWriteMask(bool r, bool g, bool b, bool a) override;
    void setAlphaTest(int func, float reference) override;

    // Stencil support is reported in full: a stencil buffer, two-sided stencil, wrapping ops and 8
    // bits, so stencil values run from 0 to 255.
    bool hasStencilBuffer() const override { return true; }
    bool hasTwoSidedStencil() const override { return true; }
    bool hasStencilWrap() const override { return true; }
    int getStencilBits() const override { return 8; }
    void enableStencilTest() override;
    void disableStencilTest() override;
    void setStencilState(int func, int reference, unsigned mask, int failOp, int depthFailOp, int passOp,
                         bool twoSided) override;

    // Six clip planes are reported, so the indices a caller can pass run from 0 to 5.
    int getMaxClipPlanes() const override { return 6; }
    void enableClipPlane(int index) override;
    void disableClipPlane(int index) override;
    void setClipPlane(int index, const float* plane) override;

    // Every texture feature is reported present except VTC compression, which is false; the size
    // limit is 4096 and anisotropy 16.
    bool hasGenerateMipmap() const override { return true; }
    bool hasFloatTextures() const override { return true; }
    bool hasS3tcCompression() const override { return true; }
    bool hasVtcCompression() const override { return false; }
    bool hasNonPowerOfTwoTextures() const override { return true; }
    bool hasFramebufferObjects() const override { return true; }
    // Returns kTextureUnits, the same constant that sizes m_textures, so units 0 to 7 each have a
    // slot.
    int getNumTextureUnits() const override { return kTextureUnits; }
    int getMaxTextureSize() const override { return 4096; }
    float getMaxAnisotropy() const override { return 16.0f; }
    void setTextureWrap(int unit, int s, int t, int r) override;
    void setTextureBorderColor(int unit, const float* rgba) override;
    void setTextureCompare(int unit, bool compare) override;
    void setTexture(int unit, ITextureObject* texture) override;
    ITextureObject* getTexture(int unit) const override;
    int getMaxDrawBuffers() const override { return 4; }
    bool hasDepthTextures() const override { return true; }

    PixelFormat findRenderTargetFormat(int depthBits, int stencilBits, const PixelFormat* candidates,
                                       int count) const override;
    void setRenderTarget(IRenderTarget* target) override;
    IRenderTarget* getRenderTarget() const override { return m_target; }
    void copyToTexture(int x, int y, int w, int h, IRenderTarget* destination, int viewportX, int viewportY,
                       int viewportW, int viewportH) override;

    // Shader versions and the limits of 256 vertex and 64 fragment local parameters are constants.
    int getVertexShaderVersion() const override { return 20; }
    int getFragmentShaderVersion() const override { return 20; }
    int getMaxVertexLocalParameters() const override { return 256; }
    int getMaxFragmentLocalParameters() const override { return 64; }
    void bindVertexShader(IShaderObject* shader) override;
    void unbindVertexShader() override;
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

    // Returns kMaxStreams, the length of m_streams.
    int getMaxVertexStreams() const override { return kMaxStreams; }
    void setVertexBuffer(IVertexBuffer* vb) override;
    void setVertexBuffers(IVertexBuffer* const* vbs, int count) override;
    // Returns the member array itself, not a copy. The pointer stays valid as long as the device,
    // but its entries change with later bindings. getNumVertexBuffers gives how many leading
    // entries the current count covers.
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

    uint64_t getTextureMemory() const override;
    uint64_t getVertexBufferMemory() const override;
    uint64_t getIndexBufferMemory() const override;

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
    // The vendor is GPU_VENDOR_UNKNOWN, so a test of the vendor against ATI or NVIDIA comes out
    // false. The renderer name is the fixed string Recording, and both float queries return 0.
    int getVendor() const override { return GPU_VENDOR_UNKNOWN; }
    std::string getRendererName() const override { return "Recording"; }
    float getFloatQuery0() const override { return 0.0f; }
    float getFloatQuery1() const override { return 0.0f; }

    // No window or render texture without a context: these return null.
    IRenderWindow* createRenderWindow(const RenderWindowDesc& desc) override;
    IRenderTexture* createRenderTexture(const RenderTextureDesc& desc) override;
    IShaderObject* createShader(const ShaderDesc& desc) override;
    // Returns a reference to the member, not a copy, so a caller holding it sees whatever
    // m_listing holds later.
    const std::string& getLastShaderListing() const override { return m_listing; }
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
    // A single screen mode is reported, so 0 is the only index to pass to getScreenMode.
    int getNumScreenModes() const override { return 1; }
    void getScreenMode(int index, int& width, int& height) const override;

    // Answers false inline, whatever m_lastError holds.
    bool reportLastError() override { return false; }

protected:
    // Adds a line (devices built on this one note their own calls too).
    void record(const std::string& line) { m_calls.push_back(line); }

private:
    // Both constants size the arrays below and are also what getMaxVertexStreams and
    // getNumTextureUnits report, so the reported limits and the storage stay in step.
    static constexpr int kMaxStreams = 4;
    static constexpr int kTextureUnits = 8;

    // One string per recorded call, in the order recorded. getCalls hands it out by reference, so
    // a held reference also sees later lines and any clearCalls.
    std::vector<std::string> m_calls;
    int m_lastError = RENDER_ERROR_NONE;
    // Three 4x4 matrices of 16 floats each; unlike the fields after them they have no default
    // member initialiser here.
    float m_model[16], m_view[16], m_projection[16];
    int m_depthFunc = COMPARE_LESS_EQUAL;
    int m_fillMode = FILL_SOLID;
    // Holds x, y, w, h in the order of setViewport's parameters; all zero by default.
    int m_viewport[4] = {0, 0, 0, 0};
    // Current bindings, null by default; the inline getters return these pointers unchanged.
    IRenderTarget* m_target = nullptr;
    IShaderObject* m_vertexShader = nullptr;
    IShaderObject* m_fragmentShader = nullptr;
    // One slot per texture unit, all null by default.
    ITextureObject* m_textures[kTextureUnits] = {};
    IVertexBuffer* m_streams[kMaxStreams] = {};
    // How many leading entries of m_streams the current binding covers; 0 by default.
    int m_numStreams = 0;
    IIndexBuffer* m_indexBuffer = nullptr;
    // Held with no getter in this header.
    IVertexDeclaration* m_declaration = nullptr;
    // Returned by getLastShaderListing; empty by default.
    std::string m_listing;
};
