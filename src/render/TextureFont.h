#pragma once
#include "resource/image/ImageData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IProgramCache;
class IRenderDevice;
class IShaderObject;
class ITextureObject;
class IVertexBuffer;
class IVertexDeclaration;

// What a texture font is made of (see TextureFontLoader).
struct TextureFontDesc {
    ImageData image;  // RGBA bytes, top row first
    int columns = 0, rows = 0;
    int cellWidth = 0, cellHeight = 0;  // pixels
    int boldOffset = 0;                 // cells; 0 without bold glyphs
    int monoWidth = 0;                  // monospace advance in pixels
    std::vector<int> widths;            // advance in pixels, one per cell
    std::vector<uint16_t> charMap;      // 65536 entries: cell, or kNoGlyph
    std::string fragmentProgram;        // Cg source; empty: fixed function
};

// A bitmap font in one texture, and the batch of text queued for this
// frame. Text is placed on a virtual screen of 640 x 480 units (origin at
// the lower left) and drawn with one buffer write and one draw call.
class TextureFont {
public:
    static constexpr float kVirtualWidth = 640.0f;
    static constexpr float kVirtualHeight = 480.0f;
    static constexpr uint16_t kNoGlyph = 0xFFFF;
    static constexpr float kLineSpacing = 1.1f;
    enum Alignment { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

    // One queued vertex: 24 bytes, as the vertex declaration describes.
    struct Vertex {
        float x, y, z;
        uint8_t r, g, b, a;
        float u, v;
    };

    // Creates the texture, the program and the buffers on the device; the
    // program comes through `programs` when given (compiled once per
    // machine), else straight from the device.
    TextureFont(IRenderDevice* device, TextureFontDesc desc, IProgramCache* programs = nullptr);
    ~TextureFont();

    // Queues a text at (x, y) with glyph height `size`, all three fractions
    // of the screen; "\n" starts a new line 1.1 x size lower.
    void renderText(float x, float y, float size, const char* text);
    void renderText(float x, float y, float size, const std::string& text) { renderText(x, y, size, text.c_str()); }
    // Draws and empties the batch.
    void flush();

    // Components outside 0..1 are clamped.
    void setColor(float r, float g, float b, float a);
    void getColor(float out[4]) const;
    void setBold(bool bold) { m_bold = bold; }
    bool isBold() const { return m_bold; }
    // 0 left, 1 centred on x, 2 right-aligned at x; other values keep left.
    void setAlignment(int alignment) { m_alignment = alignment; }
    int getAlignment() const { return m_alignment; }
    // Every glyph advances by the monospace width.
    void setMonospace(bool monospace) { m_monospace = monospace; }

    // Inspection.
    int getCellCount() const { return m_desc.columns * m_desc.rows; }
    const TextureFontDesc& getDesc() const { return m_desc; }
    // The cell drawn for a character (cell 0 for characters without one;
    // the first such lookup logs a warning).
    int lookupCell(uint32_t code);
    const std::vector<Vertex>& getQueuedVertices() const { return m_vertices; }
    size_t getQueuedVertexCount() const { return m_vertexCount; }
    ITextureObject* getTexture() const { return m_texture.get(); }
    bool hasProgram() const { return m_program != nullptr; }

private:
    // Queues one line; returns nothing, shifts its vertices for alignment.
    void queueLine(float x, float y, float size, const char* text, size_t length);
    float advanceOf(int cell, float glyphHeight) const;
    void ensureRoom(size_t vertices);

    IRenderDevice* m_device;
    TextureFontDesc m_desc;
    std::unique_ptr<ITextureObject> m_texture;
    std::unique_ptr<IShaderObject> m_program;
    std::unique_ptr<IVertexDeclaration> m_declaration;
    std::unique_ptr<IVertexBuffer> m_buffer;
    std::vector<Vertex> m_vertices;  // capacity; m_vertexCount are in use
    size_t m_vertexCount = 0;
    uint8_t m_color[4] = {255, 255, 255, 255};
    bool m_bold = false;
    int m_alignment = AlignLeft;
    bool m_monospace = false;
};
