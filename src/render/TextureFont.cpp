/*
 * Draws bitmap-font text by batching textured quads in a CPU vertex array. `renderText` splits the
 * text into lines. `queueLine` decodes each line's UTF-8, maps characters to grid cells, writes
 * six vertices per glyph and then shifts the line for alignment. `flush` copies the batch into a
 * dynamic vertex buffer, draws it in one call under a 640 x 480 orthographic projection and
 * empties it. Colour, bold, alignment and monospace are read when text is queued, so they only
 * affect text queued after they change. Without a device, text still queues and `flush` throws it
 * away.
 */
#include "render/TextureFont.h"

#include "render/device/IProgramCache.h"

#include "base/util/Log.h"
#include "base/util/Utf8.h"
#include "render/device/IRenderDevice.h"

#include <algorithm>
#include <cstring>

namespace {


// 4096 vertices hold 682 glyphs at six vertices each before the array first grows.
constexpr size_t kInitialVertices = 4096;
// The extra room added on growth keeps the array from being resized on every following glyph.
constexpr size_t kGrowthSlack = 128;

uint8_t toByte(float value) {
    // Clamped first: a component above 1 would wrap around as a byte.
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // The value is truncated, not rounded: 0.5 gives 127 and 1.0 gives 255.
    return static_cast<uint8_t>(value * 255.0f);
}

// Maps 0..width and 0..height onto -1..1, with the translation in elements 12 and 13. For example,
// x = 640 gives 2/640 × 640 - 1 = 1, and x = 0 gives -1.
void orthographic(float width, float height, float* m) {
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = 2.0f / width;
    m[5] = 2.0f / height;
    m[10] = -1.0f;  // depth -1 to 1
    m[12] = -1.0f;
    m[13] = -1.0f;
    m[15] = 1.0f;
}

void identity(float* m) {
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

TextureFont::TextureFont(IRenderDevice* device, TextureFontDesc desc, IProgramCache* programs) : m_device(device), m_desc(std::move(desc)) {
    // Sized before the device check, so text can be queued even without a device.
    m_vertices.resize(kInitialVertices);
    if (!m_device) return;

    TextureDesc t;
    t.type = TEXTURE_2D;
    t.width = m_desc.image.width;
    t.height = m_desc.image.height;
    t.depth = 1;
    t.format = PF_BYTE_RGBA32;
    t.data = m_desc.image.data.data();
    t.maxMipLevels = 1000;  // the whole chain, generated from the top level
    t.dataHasMipmaps = false;
    t.minFilter = FILTER_LINEAR;
    t.magFilter = FILTER_LINEAR;
    t.mipFilter = FILTER_LINEAR;
    t.wrapS = t.wrapT = WRAP_CLAMP_TO_EDGE;
    t.usage = USAGE_STATIC | USAGE_WRITE_ONLY;
    // The result may be null; `loadTextureFont` refuses a font whose texture is missing when a
    // device was given. The pixels below are dropped either way.
    m_texture.reset(m_device->createTexture(t));
    // The pixels live on the device now; only the glyph table stays.
    m_desc.image.data.clear();
    m_desc.image.data.shrink_to_fit();

    if (!m_desc.fragmentProgram.empty()) {
        ShaderDesc s;
        s.source = m_desc.fragmentProgram;
        s.format = SHADER_FORMAT_CG;
        s.entry = "main_fp";
        s.fragmentVersion = 3;
        if (programs) m_program = programs->createCachedProgram(s);
        else m_program.reset(m_device->createShader(s));
        if (!m_program) logger() << "Warning: The font program could not be created; text is drawn without it\n";
    }

    // Matches `Vertex`: three floats, four normalised bytes and two floats, 24 bytes in all.
    VertexDeclarationDesc d;
    d.position.format = VEF_FLOAT3;
    d.color.format = VEF_UBYTE4_NORM;
    d.texCoords[0].format = VEF_FLOAT2;
    m_declaration.reset(m_device->createVertexDeclaration(d));
}

TextureFont::~TextureFont() = default;

void TextureFont::setColor(float r, float g, float b, float a) {
    m_color[0] = toByte(r);
    m_color[1] = toByte(g);
    m_color[2] = toByte(b);
    m_color[3] = toByte(a);
}

void TextureFont::getColor(float out[4]) const {
    // Returns the stored byte values, so setting 0.5 reads back as 127/255, about 0.498.
    for (int i = 0; i < 4; ++i) out[i] = m_color[i] / 255.0f;
}

int TextureFont::lookupCell(uint32_t code) {
    // A code at or past the map's end gets cell 0 without a warning.
    if (m_desc.charMap.size() <= code) return 0;
    uint16_t& entry = m_desc.charMap[code];
    if (entry == kNoGlyph) {
        logger() << "Warning: Character " << static_cast<int>(code) << "not found in texture font.\n";
        // The missing entry is rewritten, so each missing code warns only once.
        entry = 0;  // warned once; cell 0 from now on
    }
    return entry;
}

float TextureFont::advanceOf(int cell, float glyphHeight) const {
    const int width = m_monospace ? m_desc.monoWidth : m_desc.widths[static_cast<size_t>(cell)];
    // The pixel advance is scaled to units of the glyph height. For example, h = 24 units, a cell
    // width of 32 and an advance of 20 give 24/32 × 20 - 0.01 = 14.99.
    return glyphHeight / static_cast<float>(m_desc.cellWidth) * static_cast<float>(width) - 0.01f;
}

void TextureFont::ensureRoom(size_t vertices) {
    // The array only grows: with 4092 vertices in use and 6 more needed, it is resized to 4226.
    if (m_vertexCount + vertices > m_vertices.size()) m_vertices.resize(m_vertexCount + vertices + kGrowthSlack);
}

void TextureFont::queueLine(float x, float y, float size, const char* text, size_t length) {
    const int cells = getCellCount();
    // An empty grid queues nothing.
    if (cells <= 0) return;
    // `size` and `y` are fractions of the virtual height; `x` is scaled by the width only once the
    // line's advance is known.
    const float h = size * kVirtualHeight;
    const float baseY = y * kVirtualHeight;
    const size_t firstVertex = m_vertexCount;
    const float uSpan = 1.0f / static_cast<float>(m_desc.columns);
    const float vSpan = 1.0f / static_cast<float>(m_desc.rows);
    float pen = 0.0f;
    size_t position = 0;
    uint32_t code = 0;
    while (position < length) {
        // A decoding failure ends the line; glyphs already queued stay.
        if (!utf8::decodeNext(text, length, position, code)) break;
        int cell = lookupCell(code);
        if (m_bold) cell += m_desc.boldOffset;
        // The bold offset can push the cell past the grid, so it is clamped to the last cell.
        if (cell >= cells) cell = cells - 1;
        // Cells are numbered row by row from the image's top. With 16 columns, cell 35 is column 3
        // of row 2, so u0 = 3/16.
        const float u0 = static_cast<float>(cell % m_desc.columns) * uSpan;
        const float v0 = static_cast<float>(cell / m_desc.columns) * vSpan;  // the cell's top row
        const float u1 = u0 + uSpan, v1 = v0 + vSpan;
        ensureRoom(6);
        // Taken after `ensureRoom`, because resizing may move the array.
        Vertex* out = &m_vertices[m_vertexCount];
        // The quad is always h by h, whatever the cell's width-to-height ratio.
        const float x0 = pen, x1 = pen + h, y0 = baseY, y1 = baseY + h;
        const Vertex corners[4] = {
            {x0, y0, 0.0f, m_color[0], m_color[1], m_color[2], m_color[3], u0, v1},  // lower left
            {x1, y0, 0.0f, m_color[0], m_color[1], m_color[2], m_color[3], u1, v1},  // lower right
            {x1, y1, 0.0f, m_color[0], m_color[1], m_color[2], m_color[3], u1, v0},  // upper right
            {x0, y1, 0.0f, m_color[0], m_color[1], m_color[2], m_color[3], u0, v0},  // upper left
        };
        // Two triangles that share the lower-left and upper-right corners.
        out[0] = corners[0];
        out[1] = corners[1];
        out[2] = corners[2];
        out[3] = corners[0];
        out[4] = corners[2];
        out[5] = corners[3];
        m_vertexCount += 6;
        pen += advanceOf(cell, h);
    }
    // The line's total advance places it.
    float start = x * kVirtualWidth;
    if (m_alignment == AlignCentre)
        start -= pen * 0.5f;
    else if (m_alignment == AlignRight)
        start -= pen;
    // Only this line's vertices move, so earlier lines keep their own alignment.
    for (size_t i = firstVertex; i < m_vertexCount; ++i) m_vertices[i].x += start;
}

void TextureFont::renderText(float x, float y, float size, const char* text) {
    if (!text) return;
    const char* line = text;
    for (int index = 0;; ++index) {
        const char* newline = std::strchr(line, '\n');
        // The newline itself is excluded. An empty line queues nothing but still moves the next
        // line down.
        const size_t length = newline ? static_cast<size_t>(newline - line) : std::strlen(line);
        // Each line drops by size × 1.1; with size 0.05, the second line sits 0.055 lower.
        queueLine(x, y - size * static_cast<float>(index) * kLineSpacing, size, line, length);
        if (!newline) break;
        line = newline + 1;
    }
}

void TextureFont::flush() {
    // An empty batch touches no device state.
    if (m_vertexCount == 0) return;
    if (!m_device || !m_declaration) {
        m_vertexCount = 0;
        return;
    }
    const unsigned bytes = static_cast<unsigned>(m_vertexCount * sizeof(Vertex));
    // The buffer is recreated only when the batch outgrows it. It is sized to the array's whole
    // capacity, so smaller batches later reuse it.
    if (!m_buffer || m_buffer->getSize() < bytes) {
        BufferDesc b;
        b.size = static_cast<unsigned>(m_vertices.size() * sizeof(Vertex));
        b.usage = USAGE_DYNAMIC | USAGE_WRITE_ONLY | USAGE_DISCARDABLE;
        m_buffer.reset(m_device->createVertexBuffer(b));
        if (!m_buffer) {
            m_vertexCount = 0;
            return;
        }
    }
    float m[16];
    orthographic(kVirtualWidth, kVirtualHeight, m);
    m_device->setProjectionMatrix(m);
    // The same identity matrix serves as both the view and the model matrix, so the vertices'
    // virtual-screen positions go straight into the projection.
    identity(m);
    m_device->setViewMatrix(m);
    m_device->setModelMatrix(m);
    m_buffer->write(0, bytes, m_vertices.data(), true);

    // The glyphs go through the fixed-function vertex stage.
    m_device->unbindVertexShader();
    if (m_program)
        m_device->bindFragmentShader(m_program.get());
    else
        m_device->unbindFragmentShader();
    m_device->disableDepthTest();
    // Standard alpha blending with the depth test off, so glyph edges blend over whatever was
    // drawn before.
    m_device->setBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    m_device->setVertexBuffer(m_buffer.get());
    m_device->setIndexBuffer(nullptr);
    m_device->setTexture(0, m_texture.get());
    m_device->beginGeometry(m_declaration.get());
    m_device->drawPrimitives(static_cast<int>(m_vertexCount), 0, PRIM_TRIANGLES);
    m_device->endGeometry();
    // The texture and buffer are unbound so later draws do not pick up the font's.
    m_device->setTexture(0, nullptr);
    m_device->setVertexBuffer(nullptr);
    if (m_program) m_device->unbindFragmentShader();
    // Only the count is reset; the vertex storage and the device buffer are kept for the next
    // frame.
    m_vertexCount = 0;
}
