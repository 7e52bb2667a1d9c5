/*
 * Finds a light by id or name and draws its shadow map over the window as textured quads.
 * writeTiles fills a vertex buffer with one quad, or six for a cube map, in window pixels. It
 * rewrites the buffer only when the device, the window size or the map kind changes. draw looks
 * the light up on every call, so a light that has gone shows nothing. It then swaps the device's
 * matrices for a pixel projection, draws without shaders and restores the state it changed.
 */
#include "render/scene/ShadowMapView.h"

#include "base/3d/Projection.h"
#include "base/util/EntityRegistry.h"
#include "render/device/IRenderDevice.h"
#include "render/device/ITextureObject.h"
#include "render/scene/ShadowMapGenerator.h"
#include "scenegraph/LightSource.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// At most six tiles of two triangles, so six vertices each; the buffer is sized for this.
const int kMaxVertices = 6 * 6;

// The direction a cube lookup takes for face `face` at (u, v) in [-1, 1]
// across the face as stored (u along its rows, v up its columns).
void cubeDirection(int face, float u, float v, float* d) {
    // Faces go +X, -X, +Y, -Y, +Z, -Z; for example face 0 at (u, v) = (-1, 1) gives the direction
    // (1, -1, 1).
    switch (face) {
        case 0: d[0] = 1.0f, d[1] = -v, d[2] = -u; break;
        case 1: d[0] = -1.0f, d[1] = -v, d[2] = u; break;
        case 2: d[0] = u, d[1] = 1.0f, d[2] = v; break;
        case 3: d[0] = u, d[1] = -1.0f, d[2] = -v; break;
        case 4: d[0] = u, d[1] = -v, d[2] = 1.0f; break;
        default: d[0] = -u, d[1] = -v, d[2] = -1.0f; break;
    }
}

}  // namespace

ShadowMapView::ShadowMapView() = default;
ShadowMapView::~ShadowMapView() = default;

LightSource* ShadowMapView::findLight(const std::string& idOrName) {
    if (idOrName.empty()) return nullptr;
    char* end = nullptr;
    // Only a string that strtol reads to its end is taken as an id: "12" looks up entity 12, while
    // "12a" is looked up as a name.
    const long id = std::strtol(idOrName.c_str(), &end, 10);
    if (end && *end == '\0') {
        Entity* entity = EntityRegistry::instance().lookup(static_cast<int>(id));
        return entity && entity->hasClassBits(LightSource::kClassBit) ? static_cast<LightSource*>(entity) : nullptr;
    }
    // The first light in the registry's collection order whose name matches wins.
    std::vector<Entity*> lights;
    EntityRegistry::instance().collectByClassBits(LightSource::kClassBit, lights);
    for (Entity* entity : lights)
        if (entity->getName() == idOrName) return static_cast<LightSource*>(entity);
    return nullptr;
}

bool ShadowMapView::writeTiles(IRenderDevice& device, int width, int height, bool cube) {
    // The objects are remade for a new device; zeroing m_width makes the size check below fail, so
    // the vertices are rewritten into the new buffer.
    if (!m_buffer || m_bufferDevice != &device) {
        BufferDesc b;
        b.size = kMaxVertices * sizeof(Vertex);
        b.usage = USAGE_DYNAMIC | USAGE_WRITE_ONLY;
        m_buffer.reset(device.createVertexBuffer(b));
        VertexDeclarationDesc d;
        d.position.format = VEF_FLOAT3;
        d.color.format = VEF_FLOAT4;
        d.texCoords[0].format = VEF_FLOAT3;
        m_declaration.reset(device.createVertexDeclaration(d));
        m_bufferDevice = &device;
        m_width = 0;
    }
    if (!m_buffer || !m_declaration) return false;
    if (width == m_width && height == m_height && cube == m_cube) return true;
    Vertex vertices[kMaxVertices];
    const int tiles = cube ? 6 : 1;
    // A third of the screen's height for a 2-D map; a cube's 3 x 2 tiles
    // fit in the same height and at most half the width.
    const float side = cube ? std::min(height / 6.0f, width / 6.0f) : std::min(height, width) / 3.0f;
    const float margin = 4.0f;
    for (int tile = 0; tile < tiles; ++tile) {
        // Tiles 0 to 2 take row 1 and tiles 3 to 5 row 0. For a 1200 x 600 window, side = min(100,
        // 200) = 100, so tile 0 starts at x0 = 1200 - 4 - 3 * 100 = 896 and y0 = 104.
        const int column = cube ? tile % 3 : 0, row = cube ? 1 - tile / 3 : 0;
        const float x0 = width - margin - (cube ? 3 - column : 1) * side, y0 = margin + row * side;
        const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        Vertex quad[4];
        for (int c = 0; c < 4; ++c) {
            Vertex& v = quad[c];
            // White colour so the texels show unchanged; for a cube, s, t and q are overwritten
            // with the lookup direction of the corner.
            v = Vertex{x0 + corner[c][0] * side, y0 + corner[c][1] * side, 0, 1, 1, 1, 1, corner[c][0], corner[c][1], 0};
            if (cube) cubeDirection(tile, corner[c][0] * 2.0f - 1.0f, corner[c][1] * 2.0f - 1.0f, &v.s);
        }
        // Two triangles per quad, 0-1-2 and 2-3-0.
        const int order[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) vertices[tile * 6 + i] = quad[order[i]];
    }
    m_vertices = tiles * 6;
    // The cached size is stored only after a successful write, so a failed write is tried again on
    // the next call.
    if (!m_buffer->write(0, static_cast<unsigned>(m_vertices * sizeof(Vertex)), vertices, true)) return false;
    m_width = width;
    m_height = height;
    m_cube = cube;
    return true;
}

void ShadowMapView::draw(IRenderDevice& device, int width, int height) {
    if (!m_lightId || width <= 0 || height <= 0) return;
    Entity* entity = EntityRegistry::instance().lookup(m_lightId);
    if (!entity || !entity->hasClassBits(LightSource::kClassBit)) return;
    // The cast holds because the light's shadow data is taken to be a ShadowMapData.
    auto* data = static_cast<ShadowMapData*>(static_cast<LightSource*>(entity)->getShadowData());
    ITextureObject* map = data ? data->texture.get() : nullptr;
    if (!map) return;
    const bool cube = map->getType() == TEXTURE_CUBE;
    if (!writeTiles(device, width, height, cube)) return;

    // The camera's matrices come back afterwards for whatever draws next.
    float view[16], projection[16];
    device.getViewMatrix(view);
    device.getProjectionMatrix(projection);
    // With this projection and identity view and model matrices, the vertex positions are window
    // pixels.
    device.setProjectionMatrix(projection::pixelOrthographic(width, height).data());
    const Matrix4 identity;
    device.setViewMatrix(identity.data());
    device.setModelMatrix(identity.data());
    // Fixed-function drawing of the map's texels as they are.
    device.unbindVertexShader();
    device.unbindFragmentShader();
    device.setTexture(0, map);
    device.setTextureCompare(0, false);  // a depth texture shows its depth
    device.disableDepthTest();
    device.setBlendFunc(BLEND_ONE, BLEND_ZERO);
    device.setVertexBuffer(m_buffer.get());
    device.setIndexBuffer(nullptr);
    device.beginGeometry(m_declaration.get());
    device.drawPrimitives(m_vertices, 0, PRIM_TRIANGLES);
    device.endGeometry();
    device.setVertexBuffer(nullptr);
    // Compare mode and the depth test are switched back on, so later passes see them enabled.
    device.setTextureCompare(0, true);
    device.setTexture(0, nullptr);
    device.enableDepthTest();
    device.setViewMatrix(view);
    device.setProjectionMatrix(projection);
}
