/*
 * Keeps an overlay's six-vertex quad in a dynamic vertex buffer and draws it with fixed-function
 * state. render stores the rectangle and calls rebuild only when the rectangle, colour, UVs,
 * screen size or device changed. setColor and setUVs only mark the overlay dirty. The texture
 * reference taken at construction is watched through a delete listener and released in the
 * destructor.
 */
#include "render/Overlay.h"

#include "base/3d/Projection.h"
#include "render/Texture.h"
#include "render/device/IRenderDevice.h"
#include "resource/ResourceManager.h"

#include <cstring>

namespace {

// The layout matches Vertex: three position floats, four colour floats, then one (u, v) pair in
// texture unit 0.
IVertexDeclaration* createDeclaration(IRenderDevice& device) {
    VertexDeclarationDesc d;
    d.position.format = VEF_FLOAT3;
    d.color.format = VEF_FLOAT4;
    d.texCoords[0].format = VEF_FLOAT2;
    return device.createVertexDeclaration(d);
}

}  // namespace

Overlay::Overlay(const std::string& name, Texture* texture) : Entity(name, true), m_texture(texture) {
    if (m_texture) m_texture->addDeleteListener(this);
}

Overlay::~Overlay() {
    m_buffer.reset();
    m_declaration.reset();
    // m_texture is null once the texture has been deleted first (see actionPerformed), so it is
    // then neither unregistered nor released.
    if (m_texture) {
        m_texture->removeDeleteListener(this);
        ResourceManager::instance().release(m_texture);
    }
}

void Overlay::actionPerformed(Entity* source, ActionEvent event, int, int) {
    // The texture went away without us (the resource manager's tear-down):
    // the overlay draws nothing from now on.
    if (event == ActionEvent::EntityDeleted && source == m_texture) m_texture = nullptr;
}

void Overlay::setColor(float r, float g, float b, float a) {
    const float color[4] = {r, g, b, a};
    // Only a real change marks the quad dirty, so a script that sets the same colour every frame
    // causes no buffer write.
    if (std::memcmp(color, m_color, sizeof(color)) != 0) {
        std::memcpy(m_color, color, sizeof(color));
        m_dirty = true;
    }
}

void Overlay::setUVs(const float uvs[8]) {
    if (std::memcmp(uvs, m_uvs, sizeof(m_uvs)) != 0) {
        std::memcpy(m_uvs, uvs, sizeof(m_uvs));
        m_dirty = true;
    }
}

void Overlay::rebuild(IRenderDevice& device, int screenWidth, int screenHeight) {
    // A buffer made by another device is not reused, so a device change recreates both buffer and
    // declaration. If creation fails, m_dirty stays set and the next render tries again.
    if (!m_buffer || m_bufferDevice != &device) {
        BufferDesc b;
        b.size = 6 * sizeof(Vertex);
        b.usage = USAGE_DYNAMIC | USAGE_WRITE_ONLY;
        m_buffer.reset(device.createVertexBuffer(b));
        m_declaration.reset(createDeclaration(device));
        m_bufferDevice = &device;
        if (!m_buffer) return;
    }
    // Fractions become pixels. On a 1920x1080 screen the default rectangle (0.1, 0.1, 0.2, 0.2)
    // spans x 192..576 and y 108..324.
    const float x0 = m_x * screenWidth, y0 = m_y * screenHeight;
    const float x1 = (m_x + m_width) * screenWidth, y1 = (m_y + m_height) * screenHeight;
    const float* c = m_color;
    const Vertex lowerLeft = {x0, y0, 0, c[0], c[1], c[2], c[3], m_uvs[0], m_uvs[1]};
    const Vertex upperLeft = {x0, y1, 0, c[0], c[1], c[2], c[3], m_uvs[2], m_uvs[3]};
    const Vertex lowerRight = {x1, y0, 0, c[0], c[1], c[2], c[3], m_uvs[4], m_uvs[5]};
    const Vertex upperRight = {x1, y1, 0, c[0], c[1], c[2], c[3], m_uvs[6], m_uvs[7]};
    // Two triangles, both counter-clockwise with y pointing up, cover the rectangle without an
    // index buffer.
    const Vertex vertices[6] = {lowerLeft, lowerRight, upperRight, upperRight, upperLeft, lowerLeft};
    m_buffer->write(0, sizeof(vertices), vertices, false);
    ++m_bufferWrites;
    m_screenWidth = screenWidth;
    m_screenHeight = screenHeight;
    m_dirty = false;
}

void Overlay::render(IRenderDevice& device, float x, float y, float width, float height, int screenWidth,
                     int screenHeight, bool stereo) {
    // The rectangle is stored before the early returns, so it is kept even when nothing can be
    // drawn this time.
    if (x != m_x || y != m_y || width != m_width || height != m_height) {
        m_x = x, m_y = y, m_width = width, m_height = height;
        m_dirty = true;
    }
    // With no texture, or a screen of zero size, nothing is drawn and the buffer is left as it is.
    if (screenWidth <= 0 || screenHeight <= 0 || !m_texture) return;
    if (m_dirty || screenWidth != m_screenWidth || screenHeight != m_screenHeight || m_bufferDevice != &device)
        rebuild(device, screenWidth, screenHeight);
    IVertexDeclaration* declaration = m_declaration.get();
    if (!m_buffer || !declaration) return;

    // A pixel-space orthographic projection with identity view and model matrices makes the vertex
    // positions screen pixels.
    device.setProjectionMatrix(projection::pixelOrthographic(screenWidth, screenHeight).data());
    float m[16];
    std::memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    device.setViewMatrix(m);
    device.setModelMatrix(m);
    // Fixed-function drawing: the texture modulated by the vertex colour.
    device.unbindVertexShader();
    device.unbindFragmentShader();
    device.setTexture(0, m_texture->getTextureObject());
    device.disableDepthTest();
    device.setBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    device.setVertexBuffer(m_buffer.get());
    device.setIndexBuffer(nullptr);
    device.beginGeometry(declaration);
    // In stereo the same quad goes into the left and right back buffers, and then the plain back
    // buffer is selected again.
    if (stereo) {
        device.setDrawBuffer(STEREO_BACK_LEFT);
        device.drawPrimitives(6, 0, PRIM_TRIANGLES);
        device.setDrawBuffer(STEREO_BACK_RIGHT);
        device.drawPrimitives(6, 0, PRIM_TRIANGLES);
        device.setDrawBuffer(STEREO_BACK);
    } else {
        device.drawPrimitives(6, 0, PRIM_TRIANGLES);
    }
    device.endGeometry();
    // The state is reset to fixed values rather than to saved ones: no vertex buffer or texture,
    // depth test on, and blending (ONE, ZERO), which writes the source unblended.
    device.setVertexBuffer(nullptr);
    device.setTexture(0, nullptr);
    device.enableDepthTest();
    device.setBlendFunc(BLEND_ONE, BLEND_ZERO);
}
