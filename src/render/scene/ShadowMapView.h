#pragma once
// A developer's look at one light's shadow map: drawn over the frame in
// the lower right corner, a cube map as six tiles (+X, -X, +Y in the top
// row, -Y, +Z, -Z below), each as it is stored (lowest row at the bottom).
// Colour maps show their depth's high part in red, depth textures their
// depth in grey: near is dark, far and empty are white.

#include "render/device/IVertexBuffer.h"
#include "render/device/IVertexDeclaration.h"

#include <memory>
#include <string>

class IRenderDevice;
class ITextureObject;
class LightSource;

class ShadowMapView {
public:
    ShadowMapView();
    ~ShadowMapView();

    // The light whose map is shown, by entity id (0: none). A light that
    // goes away, or has no map this frame, shows nothing.
    void show(int lightId) { m_lightId = lightId; }
    int getShownLight() const { return m_lightId; }
    // A light by entity id ("12") or by name; null when there is none.
    static LightSource* findLight(const std::string& idOrName);

    // Draws over the current target (the window) of the given size.
    void draw(IRenderDevice& device, int width, int height);

private:
    struct Vertex {
        float x, y, z;
        float r, g, b, a;
        float s, t, q;  // a 2-D map's coordinates, or a cube map's direction
    };
    bool writeTiles(IRenderDevice& device, int width, int height, bool cube);

    int m_lightId = 0;
    std::unique_ptr<IVertexBuffer> m_buffer;
    std::unique_ptr<IVertexDeclaration> m_declaration;
    IRenderDevice* m_bufferDevice = nullptr;
    int m_width = 0, m_height = 0, m_vertices = 0;
    bool m_cube = false;
};
