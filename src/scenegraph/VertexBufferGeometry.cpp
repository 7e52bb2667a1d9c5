/*
 * Holds a list of non-indexed draw subsets, each owning its vertex buffer and declaration. It
 * draws one subset at a time on a render device and adds what it drew to the frame statistics.
 */
#include "scenegraph/VertexBufferGeometry.h"

#include "render/device/IRenderDevice.h"
#include "scenegraph/RenderStatistics.h"

VertexBufferGeometry::VertexBufferGeometry(const std::string& name, uint32_t kindFlags)
    : Geometry(name, true, kindFlags) {}

// Releases the owned buffers and declarations before the base destructor runs.
VertexBufferGeometry::~VertexBufferGeometry() { clearSubsets(); }

void VertexBufferGeometry::addSubset(int primitiveType, int vertexCount, std::unique_ptr<IVertexBuffer> buffer,
                                     std::unique_ptr<IVertexDeclaration> declaration) {
    m_subsets.push_back(Subset{primitiveType, vertexCount, std::move(buffer), std::move(declaration)});
}

void VertexBufferGeometry::clearSubsets() { m_subsets.clear(); }

void VertexBufferGeometry::drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    // An out-of-range index, or (below) a subset lacking a buffer, a declaration or a positive
    // count, draws nothing and leaves the statistics untouched.
    if (subset < 0 || subset >= getNumSubsets()) return;
    const Subset& s = m_subsets[subset];
    if (!s.vertexBuffer || !s.vertexDeclaration || s.vertexCount <= 0) return;
    device.setVertexBuffer(s.vertexBuffer.get());
    device.setIndexBuffer(nullptr);
    device.beginGeometry(s.vertexDeclaration.get());
    device.drawPrimitives(s.vertexCount, 0, s.primitiveType);
    device.endGeometry();
    // Each drawn subset counts one buffer plus its vertices: a 120-vertex subset adds 120.
    statistics.vertexBuffers += 1;
    statistics.vertices += s.vertexCount;
}
