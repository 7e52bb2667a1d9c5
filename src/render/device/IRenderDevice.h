/*
 * Declares the abstract device the engine draws through, grouped as transform matrices,
 * fixed-function state (scissor, depth, stencil, clip planes), capability queries, texture and
 * render-target binding, program binding and parameters, vertex streams, memory and frame
 * counters, drawing, resource creation and immediate draws. Drawing from buffers is bracketed:
 * beginGeometry with a declaration, then drawPrimitives, then endGeometry. Resources come back as
 * raw pointers from the create methods.
 */
#pragma once
// The one drawing interface of the engine. Matrices are 16 floats in OpenGL
// column-major order, colours 4 floats r, g, b, a. Rectangles use the
// engine's top-left origin; the device flips them by the target height.

#include "render/device/IIndexBuffer.h"
#include "render/device/IRenderTarget.h"
#include "render/device/IRenderTexture.h"
#include "render/device/IRenderWindow.h"
#include "render/device/IShaderObject.h"
#include "render/device/IShaderParameters.h"
#include "render/device/ITextureObject.h"
#include "render/device/IVertexBuffer.h"
#include "render/device/IVertexDeclaration.h"
#include "render/device/RenderTypes.h"

#include <cstdint>
#include <string>
#include "render/device/RenderDeviceCounters.h"

// Holds no state; takeFrameCounters is the only method with a default body, returning zeros.
class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;
    virtual bool init(bool verbose) = 0;
    // An error code; reportLastError below logs it once per change.
    virtual int getLastError() const = 0;

    // Setters read 16 floats from m, and getters write 16 into out, so out must hold 16.
    virtual void setModelMatrix(const float* m) = 0;
    virtual void getModelMatrix(float* out) const = 0;
    virtual void setViewMatrix(const float* m) = 0;
    virtual void getViewMatrix(float* out) const = 0;
    virtual void setProjectionMatrix(const float* m) = 0;
    virtual void getProjectionMatrix(float* out) const = 0;
    virtual bool isAvailable() const = 0;

    virtual void setScissorRect(int x, int y, int w, int h) = 0;
    virtual void disableScissor() = 0;
    virtual void enableDepthTest() = 0;
    virtual void disableDepthTest() = 0;
    // getDepthFunc reads back what setDepthFunc stored, as getFillMode does for setFillMode, so a
    // caller can restore the state after changing it.
    virtual void setDepthFunc(int func) = 0;
    virtual int getDepthFunc() const = 0;
    virtual void enableDepthWrite() = 0;
    virtual void disableDepthWrite() = 0;
    virtual void setColorWriteMask(bool r, bool g, bool b, bool a) = 0;
    virtual void setAlphaTest(int func, float reference) = 0;

    virtual bool hasStencilBuffer() const = 0;
    virtual bool hasTwoSidedStencil() const = 0;
    virtual bool hasStencilWrap() const = 0;
    virtual int getStencilBits() const = 0;
    virtual void enableStencilTest() = 0;
    virtual void disableStencilTest() = 0;
    // One call sets the whole stencil configuration: the comparison with its reference and mask,
    // then the actions for stencil fail, depth fail and pass.
    virtual void setStencilState(int func, int reference, unsigned mask, int failOp, int depthFailOp,
                                 int passOp, bool twoSided) = 0;

    virtual int getMaxClipPlanes() const = 0;
    virtual void enableClipPlane(int index) = 0;
    virtual void disableClipPlane(int index) = 0;
    // plane holds 4 floats.
    virtual void setClipPlane(int index, const float* plane) = 0;

    virtual bool hasGenerateMipmap() const = 0;
    virtual bool hasFloatTextures() const = 0;
    virtual bool hasS3tcCompression() const = 0;
    virtual bool hasVtcCompression() const = 0;
    virtual bool hasNonPowerOfTwoTextures() const = 0;
    virtual bool hasFramebufferObjects() const = 0;
    virtual int getNumTextureUnits() const = 0;
    virtual int getMaxTextureSize() const = 0;
    virtual float getMaxAnisotropy() const = 0;
    virtual void setTextureWrap(int unit, int s, int t, int r) = 0;
    virtual void setTextureBorderColor(int unit, const float* rgba) = 0;
    // Whether the depth texture bound to the unit is read compared against
    // the lookup's reference (the default, for shadow lookups) or as its
    // depth values; other textures ignore it.
    virtual void setTextureCompare(int unit, bool compare) = 0;
    // A null texture leaves the unit empty; getTexture returns what was last set on that unit.
    virtual void setTexture(int unit, ITextureObject* texture) = 0;
    virtual ITextureObject* getTexture(int unit) const = 0;
    virtual int getMaxDrawBuffers() const = 0;
    virtual bool hasDepthTextures() const = 0;

    // count is the number of entries read from candidates.
    virtual PixelFormat findRenderTargetFormat(int depthBits, int stencilBits, const PixelFormat* candidates,
                                               int count) const = 0;
    virtual void setRenderTarget(IRenderTarget* target) = 0;
    virtual IRenderTarget* getRenderTarget() const = 0;
    // The destination's texture at attachment 0 receives the copy, as IRenderTexture::getTexture
    // describes.
    virtual void copyToTexture(int x, int y, int w, int h, IRenderTarget* destination, int viewportX,
                               int viewportY, int viewportW, int viewportH) = 0;

    virtual int getVertexShaderVersion() const = 0;
    virtual int getFragmentShaderVersion() const = 0;
    virtual int getMaxVertexLocalParameters() const = 0;
    virtual int getMaxFragmentLocalParameters() const = 0;
    // The bound programs are what the parameter calls below address: isFragment picks the fragment
    // or the vertex one.
    virtual void bindVertexShader(IShaderObject* shader) = 0;
    virtual void unbindVertexShader() = 0;
    virtual IShaderObject* getVertexShader() const = 0;
    virtual void bindFragmentShader(IShaderObject* shader) = 0;
    virtual void unbindFragmentShader() = 0;
    virtual IShaderObject* getFragmentShader() const = 0;
    virtual void applyProgramParameters(bool isFragment, const IShaderParameters* parameters) = 0;
    virtual int getProgramParameterIndex(bool isFragment, const std::string& name) const = 0;
    // The by-name setters return the index the name resolved to, so later calls can use the
    // ByIndex forms; the recording device returns -1 when no program of that kind is bound.
    virtual int setProgramParameter(bool isFragment, const std::string& name, const float* v) = 0;
    // v holds 4 floats per register; the array forms write count registers starting at firstIndex.
    virtual void setProgramParameterByIndex(bool isFragment, int index, const float* v) = 0;
    virtual int setProgramParameterArray(bool isFragment, const std::string& name, const float* v,
                                         int count) = 0;
    virtual void setProgramParameterArrayByIndex(bool isFragment, int firstIndex, const float* v,
                                                 int count) = 0;
    virtual int setProgramMatrix(bool isFragment, const std::string& name, const float* m) = 0;
    // A matrix fills four consecutive registers from firstIndex.
    virtual void setProgramMatrixByIndex(bool isFragment, int firstIndex, const float* m) = 0;

    virtual int getMaxVertexStreams() const = 0;
    virtual void setVertexBuffer(IVertexBuffer* vb) = 0;
    // Sets count streams at once; setVertexBuffer is the single-stream form and clears the other
    // streams. getVertexBuffers and getNumVertexBuffers read the current set back.
    virtual void setVertexBuffers(IVertexBuffer* const* vbs, int count) = 0;
    virtual IVertexBuffer* const* getVertexBuffers() const = 0;
    virtual int getNumVertexBuffers() const = 0;
    virtual void setIndexBuffer(IIndexBuffer* ib) = 0;
    virtual IIndexBuffer* getIndexBuffer() const = 0;

    virtual void setBlendFunc(int src, int dst) = 0;
    virtual void setInvertCulling(bool invert) = 0;
    virtual void setCullMode(int mode) = 0;
    virtual void setFillMode(int mode) = 0;
    virtual int getFillMode() const = 0;
    virtual void setViewport(int x, int y, int w, int h) = 0;
    virtual void getViewport(int& x, int& y, int& w, int& h) const = 0;

    // Bytes held by live resources, not a per-frame figure; the per-frame numbers come from
    // takeFrameCounters.
    virtual uint64_t getTextureMemory() const = 0;
    virtual uint64_t getVertexBufferMemory() const = 0;
    virtual uint64_t getIndexBufferMemory() const = 0;
    // The counters since the last call, which starts them again (devices
    // that do not count give zeros).
    virtual RenderDeviceCounters takeFrameCounters() { return RenderDeviceCounters(); }

    virtual void enableDepthBias(float slopeScale, float units, bool forLines) = 0;
    virtual void disableDepthBias(bool forLines) = 0;
    virtual void setCurrentColor(const float* rgba) = 0;
    // The declaration lays out the bound streams for the draws until endGeometry.
    virtual void beginGeometry(IVertexDeclaration* declaration) = 0;
    virtual void endGeometry() = 0;
    // count vertices (or indices), starting at first.
    virtual void drawPrimitives(int count, int first, int type) = 0;
    // Packs four channels into 32 bits; the recording device clamps each to 0..1 and puts a in the
    // top byte and r in the lowest.
    virtual uint32_t packColor(float r, float g, float b, float a) const = 0;
    virtual void flush() = 0;
    virtual void clearTarget(IRenderTarget* target, unsigned flags, const float* color, float depth,
                             int stencil) = 0;
    virtual void clear(unsigned flags, const float* color, float depth, int stencil) = 0;
    virtual void setDrawBuffer(int buffer) = 0;
    virtual int getVendor() const = 0;
    virtual std::string getRendererName() const = 0;
    virtual float getFloatQuery0() const = 0;
    virtual float getFloatQuery1() const = 0;

    // The recording device returns null from createRenderWindow, createRenderTexture and
    // createShader, so callers must handle a null result.
    virtual IRenderWindow* createRenderWindow(const RenderWindowDesc& desc) = 0;
    virtual IRenderTexture* createRenderTexture(const RenderTextureDesc& desc) = 0;
    virtual IShaderObject* createShader(const ShaderDesc& desc) = 0;
    virtual const std::string& getLastShaderListing() const = 0;
    virtual ITextureObject* createTexture(const TextureDesc& desc) = 0;
    virtual IVertexBuffer* createVertexBuffer(const BufferDesc& desc) = 0;
    virtual IIndexBuffer* createIndexBuffer(const BufferDesc& desc) = 0;
    virtual IVertexDeclaration* createVertexDeclaration(const VertexDeclarationDesc& desc) = 0;

    // Immediate draws from client memory: 3 floats per position, 4 per
    // colour, strides in bytes (0: tightly packed).
    virtual void setImmediateColor(float r, float g, float b, float a) = 0;
    virtual void drawLines(const float* positions, int stride, const float* colors, int colorStride,
                           int lineCount, float width) = 0;
    virtual void drawPoints(const float* positions, int stride, const float* colors, int colorStride,
                            int count, float size) = 0;
    virtual void drawImmediate(const float* positions, int stride, const float* colors, int colorStride,
                               int type, int count) = 0;
    // getScreenMode is meant for indices from 0 to getNumScreenModes() - 1.
    virtual int getNumScreenModes() const = 0;
    virtual void getScreenMode(int index, int& width, int& height) const = 0;

    // ---- additions for the start-up and the frame loop ----------------

    // Writes "RenderDevice " + the error text to the log when the last
    // error is set and differs from the one reported before; returns true
    // when it wrote. The frame loop calls it once per frame.
    virtual bool reportLastError() = 0;
};
