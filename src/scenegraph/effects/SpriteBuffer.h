#pragma once
#include "render/device/IVertexBuffer.h"
#include "render/device/IVertexDeclaration.h"

#include <cstdint>
#include <memory>
#include <string>

class IRenderDevice;
struct RenderStatistics;
struct VertexDeclarationDesc;

// The one stream vertex buffer sprites are rewritten into every frame and
// drawn from as a list of triangles, six vertices a sprite.
class SpriteBuffer {
public:
    // A buffer of `bytes` laid out as `declaration`; without a device there
    // is none. A device that refuses is logged once, naming `owner`; the
    // sprites are then not drawn.
    void create(IRenderDevice* device, const VertexDeclarationDesc& declaration, uint64_t bytes,
                const std::string& owner);
    // The first `bytes` of the buffer, the rest discarded.
    void upload(const void* data, unsigned bytes);
    // One draw of `sprites` sprites, counted in the statistics.
    void draw(IRenderDevice& device, unsigned sprites, RenderStatistics& statistics);

private:
    // The declaration goes first, then the buffer it describes.
    std::unique_ptr<IVertexBuffer> m_buffer;
    std::unique_ptr<IVertexDeclaration> m_declaration;
};
