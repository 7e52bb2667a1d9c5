#pragma once
#include "base/util/ActionListener.h"
#include "base/util/Entity.h"
#include "render/device/IVertexBuffer.h"
#include "render/device/IVertexDeclaration.h"

#include <memory>
#include <string>

class IRenderDevice;
class IVertexBuffer;
class Texture;

// A textured screen rectangle a script draws on top of the scene, in
// fractions of the screen (origin at the lower left). Its six vertices are
// rebuilt only when its rectangle, colour or texture coordinates change.
class Overlay : public Entity, private ActionListener {
public:
    struct Vertex {
        float x, y, z;     // pixels
        float r, g, b, a;  // colour
        float u, v;
    };

    // Takes over one reference of `texture` (released when the overlay
    // goes).
    Overlay(const std::string& name, Texture* texture);
    ~Overlay() override;

    const char* getClassName() const override { return "Overlay"; }

    void setColor(float r, float g, float b, float a);
    // (u, v) of the lower-left, upper-left, lower-right and upper-right
    // corners.
    void setUVs(const float uvs[8]);
    // Stores the rectangle and draws the overlay now on a screen of the
    // given size in pixels; a stereo window gets it in both back buffers.
    void render(IRenderDevice& device, float x, float y, float width, float height, int screenWidth,
                int screenHeight, bool stereo = false);

    Texture* getTexture() const { return m_texture; }
    bool isDirty() const { return m_dirty; }
    // How often the vertex buffer was written (for tests).
    int getBufferWrites() const { return m_bufferWrites; }

private:
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;
    void rebuild(IRenderDevice& device, int screenWidth, int screenHeight);

    Texture* m_texture;
    float m_x = 0.1f, m_y = 0.1f, m_width = 0.2f, m_height = 0.2f;
    float m_uvs[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    float m_color[4] = {1, 1, 1, 1};
    int m_screenWidth = 0, m_screenHeight = 0;
    bool m_dirty = true;
    int m_bufferWrites = 0;
    IRenderDevice* m_bufferDevice = nullptr;
    std::unique_ptr<IVertexBuffer> m_buffer;
    std::unique_ptr<IVertexDeclaration> m_declaration;
};
