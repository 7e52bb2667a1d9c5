#pragma once
#include "base/util/RefPtr.h"
#include "terrain/LayerCellGeometry.h"
#include "terrain/VertexBufferPool.h"

#include <cstdint>
#include <memory>

// The 20-byte vertex of a plant quad: position (terrain-local metres),
// normal as signed bytes (x, y, z, 0; -127 ... 127 for -1 ... 1) and the
// atlas coordinates as two 16-bit floats, forms the GL vertex arrays read
// directly.
struct FoliageVertex {
    // Left unset: a cell's vertex array is sized before every one of its
    // vertices is written, and zeroing megabytes first would only cost.
    FoliageVertex() {}

    float position[3];
    int8_t normal[4];
    uint16_t uv[2];
};
static_assert(sizeof(FoliageVertex) == 20, "the plant vertex is 20 bytes");

// One cell of a foliage layer: its plants. Its vertex buffer comes from the
// layer's pool (or is its own) while the cell shows plants and goes back
// when the cell is hidden or released.
class FoliageCellGeometry : public LayerCellGeometry {
public:
    FoliageCellGeometry(IIndexBuffer* indices, IVertexDeclaration* declaration, unsigned bytesNeeded,
                        VertexBufferPool* pool);
    ~FoliageCellGeometry() override;

    const char* getClassName() const override { return "FoliageCellGeometry"; }

    // Writes `plants` plants' vertices (12 each) and takes the bounds;
    // false when no buffer could be had (nothing is drawn then).
    bool upload(IRenderDevice* device, const FoliageVertex* vertices, int plants, const BoundingSphere& bounds);
    // Gives the vertex buffer back; nothing is drawn until the next upload.
    void release();

    bool hasVertexBuffer() const { return m_vertexBuffer != nullptr; }
    unsigned getBytesNeeded() const { return m_bytesNeeded; }

private:
    unsigned m_bytesNeeded;
    RefPtr<VertexBufferPool> m_pool;
};
