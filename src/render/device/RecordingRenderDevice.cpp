/*
 * Implements the device interface without drawing. Most state changes, draws and creations are
 * passed to record as a text line holding the call name and its numeric arguments, and
 * callsStartingWith filters those lines back out. Matrices, viewport, bound textures, shaders,
 * streams and the index buffer are stored so the getters return what was set. Buffers keep their
 * bytes in main memory, and file-wide counters hold the buffer and texture byte totals and the
 * live-buffer count; resources update them from their own constructors and destructors, so the
 * totals span every device instance. Windows, render textures and shaders are never created, and
 * queries answer with fixed values.
 */
#include "render/device/RecordingRenderDevice.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// File-wide totals shared by every recording device and resource: each buffer or texture adds its
// bytes when made and takes them off when destroyed, so the getters report only what is alive.
uint64_t g_vertexMemory = 0;
uint64_t g_indexMemory = 0;
uint64_t g_textureMemory = 0;
// Number of MemoryStorage objects alive, vertex and index buffers alike; liveBufferCount reports
// it.
int g_liveBuffers = 0;

// Formats the arguments of a call line: each value follows one space in the stream's default
// format, so setScissorRect(0, 0, 640, 480) gives "setScissorRect 0 0 640 480" and bools appear as
// 0 or 1. Values go through double with six significant digits, so 0.1234567 prints as 0.123457.
std::string joinArgs(std::initializer_list<double> values) {
    std::ostringstream out;
    for (double v : values) out << ' ' << v;
    return out.str();
}

// Buffer storage in main memory, shared by vertex and index buffers.
class MemoryStorage {
public:
    // Copies the initial data when there is any; otherwise the vector starts zero-filled. The size
    // is added to the counter chosen by the buffer type, which is held by reference, so that
    // counter must outlive the storage; the file-wide globals do.
    MemoryStorage(const BufferDesc& desc, uint64_t& counter) : m_bytes(desc.size), m_counter(counter) {
        if (desc.data) std::memcpy(m_bytes.data(), desc.data, desc.size);
        m_counter += desc.size;
        ++g_liveBuffers;
    }
    // Takes off the current size, not the size at creation, since a whole-buffer write can change
    // it.
    ~MemoryStorage() {
        m_counter -= m_bytes.size();
        --g_liveBuffers;
    }
    // One lock at a time: a second lock before unlock returns null. The range test is written as
    // size > total - offset so that it cannot overflow; in a 64-byte buffer, lock(60, 8) fails
    // since 8 > 4, while lock(64, 0) succeeds with a pointer at the end. The mode is ignored.
    void* lock(unsigned offset, unsigned size, int) {
        if (m_locked || offset > m_bytes.size() || size > m_bytes.size() - offset) return nullptr;
        m_locked = true;
        return m_bytes.data() + offset;
    }
    void unlock() { m_locked = false; }
    bool isLocked() const { return m_locked; }
    // Same range rule as lock, and the lock state is not consulted.
    bool read(unsigned offset, unsigned size, void* out) const {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) return false;
        std::memcpy(out, m_bytes.data() + offset, size);
        return true;
    }
    // A write from offset 0 covering at least the whole buffer replaces the contents and may grow
    // it: 100 bytes written into a 64-byte buffer leave a 100-byte buffer and raise the counter by
    // 36. Otherwise the range must fit, and discard zeroes the whole buffer first, so only the
    // written range keeps data.
    bool write(unsigned offset, unsigned size, const void* data, bool discard) {
        if (offset == 0 && size >= m_bytes.size()) {
            m_counter -= m_bytes.size();
            m_bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
            m_counter += m_bytes.size();
            return true;
        }
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) return false;
        if (discard) std::fill(m_bytes.begin(), m_bytes.end(), 0);
        std::memcpy(m_bytes.data() + offset, data, size);
        return true;
    }
    unsigned size() const { return static_cast<unsigned>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
    uint64_t& m_counter;
    bool m_locked = false;
};

// The vertex and index buffers only forward to MemoryStorage; they differ in the counter they
// charge and in the index-width flag.
class RecordingVertexBuffer : public IVertexBuffer {
public:
    explicit RecordingVertexBuffer(const BufferDesc& desc) : m_storage(desc, g_vertexMemory) {}
    void* lock(unsigned offset, unsigned size, int mode) override { return m_storage.lock(offset, size, mode); }
    void unlock() override { m_storage.unlock(); }
    bool isLocked() const override { return m_storage.isLocked(); }
    bool read(unsigned offset, unsigned size, void* out) override { return m_storage.read(offset, size, out); }
    bool write(unsigned offset, unsigned size, const void* data, bool discard) override {
        return m_storage.write(offset, size, data, discard);
    }
    unsigned getSize() const override { return m_storage.size(); }

private:
    MemoryStorage m_storage;
};

class RecordingIndexBuffer : public IIndexBuffer {
public:
    // m_wide is taken from desc.use32BitIndices and is only ever reported back.
    explicit RecordingIndexBuffer(const BufferDesc& desc) : m_storage(desc, g_indexMemory), m_wide(desc.use32BitIndices) {}
    void* lock(unsigned offset, unsigned size, int mode) override { return m_storage.lock(offset, size, mode); }
    void unlock() override { m_storage.unlock(); }
    bool isLocked() const override { return m_storage.isLocked(); }
    bool read(unsigned offset, unsigned size, void* out) override { return m_storage.read(offset, size, out); }
    bool write(unsigned offset, unsigned size, const void* data, bool discard) override {
        return m_storage.write(offset, size, data, discard);
    }
    unsigned getSize() const override { return m_storage.size(); }
    bool uses32BitIndices() const override { return m_wide; }

private:
    MemoryStorage m_storage;
    bool m_wide;
};

// Keeps a copy of the description, readable through getDesc; enabling and disabling arrays do
// nothing.
class RecordingVertexDeclaration : public IVertexDeclaration {
public:
    explicit RecordingVertexDeclaration(const VertexDeclarationDesc& desc) : m_desc(desc) {}
    void enableArrays(IVertexBuffer* const*, int) override {}
    void disableArrays() override {}
    const VertexDeclarationDesc& getDesc() const { return m_desc; }

private:
    VertexDeclarationDesc m_desc;
};

class RecordingTexture : public ITextureObject {
public:
    // Charges 4 bytes per texel of the top level whatever the format, with zero or negative sizes
    // counted as 1: 256 x 128 gives 131072 and 0 x 0 gives 4. Cube faces and mip levels add
    // nothing.
    explicit RecordingTexture(const TextureDesc& desc)
        : m_type(desc.type), m_format(desc.format), m_width(desc.width), m_height(desc.height),
          m_memory(static_cast<unsigned>(std::max(desc.width, 1) * std::max(desc.height, 1) * 4)) {
        g_textureMemory += m_memory;
    }
    ~RecordingTexture() override { g_textureMemory -= m_memory; }
    int getType() const override { return m_type; }
    PixelFormat getFormat() const override { return m_format; }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    int getNumFaces() const override { return m_type == TEXTURE_CUBE ? 6 : 1; }
    void lock(int, int, int) override {}
    void unlock(const void*) override {}
    // There are no pixels to read, so this always fails.
    bool readPixels(void*, int) override { return false; }
    unsigned getMemorySize() const override { return m_memory; }

private:
    int m_type;
    PixelFormat m_format;
    int m_width, m_height;
    unsigned m_memory;
};

}  // namespace

// Counts storages across all recording devices, not just this one.
int RecordingRenderDevice::liveBufferCount() { return g_liveBuffers; }

// Starts all three matrices as identity: in a 16-float array, indices 0, 5, 10 and 15 (i % 5 == 0)
// form the diagonal.
RecordingRenderDevice::RecordingRenderDevice() {
    for (int i = 0; i < 16; ++i) m_model[i] = m_view[i] = m_projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

RecordingRenderDevice::~RecordingRenderDevice() = default;

// Returns the call lines beginning with prefix, in call order. A line shorter than the prefix
// never matches, an empty prefix returns every line, and "setTexture" also matches the
// "setTextureWrap" lines.
std::vector<std::string> RecordingRenderDevice::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : m_calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Always succeeds; the verbose flag is ignored.
bool RecordingRenderDevice::init(bool) {
    record("init");
    return true;
}

// Each matrix setter copies 16 floats from m, so m must hold 16.
void RecordingRenderDevice::setModelMatrix(const float* m) { std::memcpy(m_model, m, sizeof(m_model)); record("setModelMatrix"); }
void RecordingRenderDevice::getModelMatrix(float* out) const { std::memcpy(out, m_model, sizeof(m_model)); }
void RecordingRenderDevice::setViewMatrix(const float* m) { std::memcpy(m_view, m, sizeof(m_view)); record("setViewMatrix"); }
void RecordingRenderDevice::getViewMatrix(float* out) const { std::memcpy(out, m_view, sizeof(m_view)); }
void RecordingRenderDevice::setProjectionMatrix(const float* m) { std::memcpy(m_projection, m, sizeof(m_projection)); record("setProjectionMatrix"); }
void RecordingRenderDevice::getProjectionMatrix(float* out) const { std::memcpy(out, m_projection, sizeof(m_projection)); }

void RecordingRenderDevice::setScissorRect(int x, int y, int w, int h) { record("setScissorRect" + joinArgs({double(x), double(y), double(w), double(h)})); }
void RecordingRenderDevice::disableScissor() { record("disableScissor"); }
void RecordingRenderDevice::enableDepthTest() { record("enableDepthTest"); }
void RecordingRenderDevice::disableDepthTest() { record("disableDepthTest"); }
// Kept in m_depthFunc as well as recorded.
void RecordingRenderDevice::setDepthFunc(int func) { m_depthFunc = func; record("setDepthFunc" + joinArgs({double(func)})); }
void RecordingRenderDevice::enableDepthWrite() { record("enableDepthWrite"); }
void RecordingRenderDevice::disableDepthWrite() { record("disableDepthWrite"); }
void RecordingRenderDevice::setColorWriteMask(bool r, bool g, bool b, bool a) { record("setColorWriteMask" + joinArgs({double(r), double(g), double(b), double(a)})); }
void RecordingRenderDevice::setAlphaTest(int func, float reference) { record("setAlphaTest" + joinArgs({double(func), reference})); }
void RecordingRenderDevice::enableStencilTest() { record("enableStencilTest"); }
void RecordingRenderDevice::disableStencilTest() { record("disableStencilTest"); }
// The mask passes through double and prints with six significant digits, so 0xFFFFFFFF appears as
// 4.29497e+09.
void RecordingRenderDevice::setStencilState(int func, int reference, unsigned mask, int failOp, int depthFailOp,
                                            int passOp, bool twoSided) {
    record("setStencilState" + joinArgs({double(func), double(reference), double(mask), double(failOp),
                                         double(depthFailOp), double(passOp), double(twoSided)}));
}
void RecordingRenderDevice::enableClipPlane(int index) { record("enableClipPlane" + joinArgs({double(index)})); }
void RecordingRenderDevice::disableClipPlane(int index) { record("disableClipPlane" + joinArgs({double(index)})); }
// Reads four floats from p.
void RecordingRenderDevice::setClipPlane(int index, const float* p) { record("setClipPlane" + joinArgs({double(index), p[0], p[1], p[2], p[3]})); }
void RecordingRenderDevice::setTextureWrap(int unit, int s, int t, int r) { record("setTextureWrap" + joinArgs({double(unit), double(s), double(t), double(r)})); }
// Only the unit is recorded, not the colour.
void RecordingRenderDevice::setTextureBorderColor(int unit, const float*) { record("setTextureBorderColor" + joinArgs({double(unit)})); }
void RecordingRenderDevice::setTextureCompare(int unit, bool compare) { record("setTextureCompare" + joinArgs({double(unit), double(compare)})); }

// Units outside 0..kTextureUnits-1 are dropped without a record. The line carries 1 or 0 for
// whether a texture was set, not which one.
void RecordingRenderDevice::setTexture(int unit, ITextureObject* texture) {
    if (unit < 0 || unit >= kTextureUnits) return;
    m_textures[unit] = texture;
    record("setTexture" + joinArgs({double(unit), double(texture != nullptr)}));
}

ITextureObject* RecordingRenderDevice::getTexture(int unit) const {
    return unit >= 0 && unit < kTextureUnits ? m_textures[unit] : nullptr;
}

// Ignores the requested depth and stencil bits and returns the first candidate, or PF_UNKNOWN for
// an empty list.
PixelFormat RecordingRenderDevice::findRenderTargetFormat(int, int, const PixelFormat* candidates, int count) const {
    return count > 0 ? candidates[0] : PF_UNKNOWN;
}

void RecordingRenderDevice::setRenderTarget(IRenderTarget* target) { m_target = target; record("setRenderTarget"); }
// The destination and the viewport arguments are not recorded.
void RecordingRenderDevice::copyToTexture(int x, int y, int w, int h, IRenderTarget*, int, int, int, int) { record("copyToTexture" + joinArgs({double(x), double(y), double(w), double(h)})); }

// The bound programs are kept so that the parameter lookups below can consult them.
void RecordingRenderDevice::bindVertexShader(IShaderObject* shader) { m_vertexShader = shader; record("bindVertexShader"); }
void RecordingRenderDevice::unbindVertexShader() { m_vertexShader = nullptr; record("unbindVertexShader"); }
void RecordingRenderDevice::bindFragmentShader(IShaderObject* shader) { m_fragmentShader = shader; record("bindFragmentShader"); }
void RecordingRenderDevice::unbindFragmentShader() { m_fragmentShader = nullptr; record("unbindFragmentShader"); }
void RecordingRenderDevice::applyProgramParameters(bool isFragment, const IShaderParameters*) { record("applyProgramParameters" + joinArgs({double(isFragment)})); }
// Resolves the name in the bound fragment or vertex program; -1 when none of that kind is bound.
int RecordingRenderDevice::getProgramParameterIndex(bool isFragment, const std::string& name) const {
    IShaderObject* s = isFragment ? m_fragmentShader : m_vertexShader;
    return s ? s->getParameterIndex(name) : -1;
}
// Records the name and returns the resolved index; the values are neither recorded nor stored, and
// the array and matrix setters below work the same way.
int RecordingRenderDevice::setProgramParameter(bool isFragment, const std::string& name, const float*) {
    record("setProgramParameter " + name + joinArgs({double(isFragment)}));
    return getProgramParameterIndex(isFragment, name);
}
void RecordingRenderDevice::setProgramParameterByIndex(bool isFragment, int index, const float*) { record("setProgramParameterByIndex" + joinArgs({double(isFragment), double(index)})); }
int RecordingRenderDevice::setProgramParameterArray(bool isFragment, const std::string& name, const float*, int count) {
    record("setProgramParameterArray " + name + joinArgs({double(isFragment), double(count)}));
    return getProgramParameterIndex(isFragment, name);
}
void RecordingRenderDevice::setProgramParameterArrayByIndex(bool isFragment, int firstIndex, const float*, int count) { record("setProgramParameterArrayByIndex" + joinArgs({double(isFragment), double(firstIndex), double(count)})); }
int RecordingRenderDevice::setProgramMatrix(bool isFragment, const std::string& name, const float*) {
    record("setProgramMatrix " + name + joinArgs({double(isFragment)}));
    return getProgramParameterIndex(isFragment, name);
}
void RecordingRenderDevice::setProgramMatrixByIndex(bool isFragment, int firstIndex, const float*) { record("setProgramMatrixByIndex" + joinArgs({double(isFragment), double(firstIndex)})); }

// A single stream: stream 0 takes vb, the others are cleared, and the count is 1, or 0 for null.
// The line carries the buffer size, or 0.
void RecordingRenderDevice::setVertexBuffer(IVertexBuffer* vb) {
    m_streams[0] = vb;
    for (int i = 1; i < kMaxStreams; ++i) m_streams[i] = nullptr;
    m_numStreams = vb ? 1 : 0;
    record("setVertexBuffer" + joinArgs({double(vb ? vb->getSize() : 0)}));
}

// Clamps count to 0..kMaxStreams and reads only that many entries of vbs, so a negative count
// leaves every stream null; streams past the count are cleared.
void RecordingRenderDevice::setVertexBuffers(IVertexBuffer* const* vbs, int count) {
    m_numStreams = std::max(0, std::min(count, kMaxStreams));
    for (int i = 0; i < kMaxStreams; ++i) m_streams[i] = i < m_numStreams ? vbs[i] : nullptr;
    record("setVertexBuffers" + joinArgs({double(m_numStreams)}));
}

// A null buffer records "0 16", since the width test needs a buffer.
void RecordingRenderDevice::setIndexBuffer(IIndexBuffer* ib) {
    m_indexBuffer = ib;
    record("setIndexBuffer" + joinArgs({double(ib ? ib->getSize() : 0), double(ib && ib->uses32BitIndices() ? 32 : 16)}));
}

void RecordingRenderDevice::setBlendFunc(int src, int dst) { record("setBlendFunc" + joinArgs({double(src), double(dst)})); }
void RecordingRenderDevice::setInvertCulling(bool invert) { record("setInvertCulling" + joinArgs({double(invert)})); }
void RecordingRenderDevice::setCullMode(int mode) { record("setCullMode" + joinArgs({double(mode)})); }
// Stored for getFillMode as well as recorded.
void RecordingRenderDevice::setFillMode(int mode) { m_fillMode = mode; record("setFillMode" + joinArgs({double(mode)})); }

void RecordingRenderDevice::setViewport(int x, int y, int w, int h) {
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = w;
    m_viewport[3] = h;
    record("setViewport" + joinArgs({double(x), double(y), double(w), double(h)}));
}

void RecordingRenderDevice::getViewport(int& x, int& y, int& w, int& h) const {
    x = m_viewport[0];
    y = m_viewport[1];
    w = m_viewport[2];
    h = m_viewport[3];
}

// These read the file-wide totals, so two recording devices report the same figures.
uint64_t RecordingRenderDevice::getTextureMemory() const { return g_textureMemory; }
uint64_t RecordingRenderDevice::getVertexBufferMemory() const { return g_vertexMemory; }
uint64_t RecordingRenderDevice::getIndexBufferMemory() const { return g_indexMemory; }

void RecordingRenderDevice::enableDepthBias(float slopeScale, float units, bool forLines) { record("enableDepthBias" + joinArgs({slopeScale, units, double(forLines)})); }
void RecordingRenderDevice::disableDepthBias(bool forLines) { record("disableDepthBias" + joinArgs({double(forLines)})); }
// Reads four floats from c.
void RecordingRenderDevice::setCurrentColor(const float* c) { record("setCurrentColor" + joinArgs({c[0], c[1], c[2], c[3]})); }

// Only one declaration at a time: a begin while one is active, or with null, is dropped without a
// record until endGeometry clears it.
void RecordingRenderDevice::beginGeometry(IVertexDeclaration* declaration) {
    if (m_declaration || !declaration) return;
    m_declaration = declaration;
    record("beginGeometry");
}

// An end with no active declaration is dropped without a record.
void RecordingRenderDevice::endGeometry() {
    if (!m_declaration) return;
    m_declaration = nullptr;
    record("endGeometry");
}

void RecordingRenderDevice::drawPrimitives(int count, int first, int type) {
    // Like the GL device: only between begin and end.
    if (!m_declaration || count <= 0 || first < 0) return;
    record("drawPrimitives" + joinArgs({double(count), double(first), double(type)}));
}

// Clamps each channel to 0..1 and rounds it to a byte, then packs a into the top byte down to r in
// the lowest: (1, 0.5, 0, 1) gives 255, 128, 0, 255, packed as 0xFF0080FF, and -2 would clamp to
// 0.
uint32_t RecordingRenderDevice::packColor(float r, float g, float b, float a) const {
    auto byte = [](float v) { return static_cast<uint32_t>(std::max(0.0f, std::min(1.0f, v)) * 255.0f + 0.5f); };
    return (byte(a) << 24) | (byte(b) << 16) | (byte(g) << 8) | byte(r);
}

void RecordingRenderDevice::flush() { record("flush"); }
// The colour is not recorded, only the flags, depth and stencil.
void RecordingRenderDevice::clearTarget(IRenderTarget*, unsigned flags, const float*, float depth, int stencil) { record("clearTarget" + joinArgs({double(flags), depth, double(stencil)})); }
void RecordingRenderDevice::clear(unsigned flags, const float*, float depth, int stencil) { record("clear" + joinArgs({double(flags), depth, double(stencil)})); }
void RecordingRenderDevice::setDrawBuffer(int buffer) { record("setDrawBuffer" + joinArgs({double(buffer)})); }

// No windows or render textures: callers get null.
IRenderWindow* RecordingRenderDevice::createRenderWindow(const RenderWindowDesc&) { return nullptr; }
IRenderTexture* RecordingRenderDevice::createRenderTexture(const RenderTextureDesc&) { return nullptr; }
// Clears m_listing and creates no program.
IShaderObject* RecordingRenderDevice::createShader(const ShaderDesc&) {
    m_listing.clear();
    return nullptr;
}

// The new object is handed to the caller and the device keeps no pointer to it; its constructor
// charges the file-wide counters and its destructor gives the bytes back.
ITextureObject* RecordingRenderDevice::createTexture(const TextureDesc& desc) {
    record("createTexture" + joinArgs({double(desc.width), double(desc.height)}));
    return new RecordingTexture(desc);
}

IVertexBuffer* RecordingRenderDevice::createVertexBuffer(const BufferDesc& desc) {
    record("createVertexBuffer" + joinArgs({double(desc.size)}));
    return new RecordingVertexBuffer(desc);
}

IIndexBuffer* RecordingRenderDevice::createIndexBuffer(const BufferDesc& desc) {
    // Records the size and the index width, 32 or 16.
    record("createIndexBuffer" + joinArgs({double(desc.size), double(desc.use32BitIndices ? 32 : 16)}));
    return new RecordingIndexBuffer(desc);
}

IVertexDeclaration* RecordingRenderDevice::createVertexDeclaration(const VertexDeclarationDesc& desc) {
    record("createVertexDeclaration");
    return new RecordingVertexDeclaration(desc);
}

// The immediate draws record only counts, sizes and types; the position and colour arrays are
// never read.
void RecordingRenderDevice::setImmediateColor(float r, float g, float b, float a) { record("setImmediateColor" + joinArgs({r, g, b, a})); }
void RecordingRenderDevice::drawLines(const float*, int, const float*, int, int lineCount, float width) { record("drawLines" + joinArgs({double(lineCount), width})); }
void RecordingRenderDevice::drawPoints(const float*, int, const float*, int, int count, float size) { record("drawPoints" + joinArgs({double(count), size})); }
void RecordingRenderDevice::drawImmediate(const float*, int, const float*, int, int type, int count) { record("drawImmediate" + joinArgs({double(type), double(count)})); }

// Every index, including one out of range, gives 1024 x 768.
void RecordingRenderDevice::getScreenMode(int, int& width, int& height) const {
    width = 1024;
    height = 768;
}
