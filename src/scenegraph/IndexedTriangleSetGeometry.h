#pragma once
#include "render/device/IIndexBuffer.h"
#include "render/device/IVertexBuffer.h"
#include "render/device/IVertexDeclaration.h"
#include "scenegraph/Geometry.h"

#include <memory>

#include <vector>

class IIndexBuffer;
class IVertexDeclaration;

// A static triangle mesh: triangles reordered for the vertex cache,
// vertices renumbered in first-use order, one interleaved vertex buffer
// and one index buffer (16-bit up to 65,536 vertices). Not registered as
// an entity.
class IndexedTriangleSetGeometry : public Geometry {
public:
    // Interleaved layout, each element present only when its flag is set.
    struct VertexLayout {
        int stride = 0;
        int position = 0;
        int blendWeights = -1;
        int normal = -1;
        int color = -1;
        int blendIndices = -1;
        int uv[4] = {-1, -1, -1, -1};
        int tangent = -1;
    };

    // Takes the record over. Without a device only the data side is built
    // (no device buffers).
    IndexedTriangleSetGeometry(const std::string& name, TriangleSetData data, IRenderDevice* device);
    ~IndexedTriangleSetGeometry() override;

    const char* getClassName() const override { return "IndexedTriangleSetGeometry"; }

    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    IVertexBuffer* getVertexBuffer() const override { return m_vertexBuffer.get(); }
    bool getBuffers(GeometryBuffers& out) const override;
    void drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    int getNumSubsets() const override;
    IIndexBuffer* getIndexBuffer() const { return m_indexBuffer.get(); }
    IVertexDeclaration* getVertexDeclaration() const { return m_declaration.get(); }
    const VertexLayout& getLayout() const { return m_layout; }
    bool hasTangents() const { return m_layout.tangent >= 0; }

    // The build steps, usable on their own.
    // Reorders each subset for the vertex cache, renumbers the vertices by
    // first use (unused ones follow in their old order) and recomputes the
    // subsets' vertex ranges.
    static void optimizeVertexOrder(TriangleSetData& data);
    // Tangent (x, y, z, handedness) per vertex from the lowest uv set;
    // empty when the data has no normals or no uv set.
    static std::vector<float> computeTangents(const TriangleSetData& data);
    // Repairs what would make the build read out of range; false when
    // something had to be repaired (and logged).
    static bool sanitize(TriangleSetData& data, const std::string& name);

private:
    void createDeviceBuffers(IRenderDevice& device, const std::vector<float>& tangents);

    VertexLayout m_layout;
    std::unique_ptr<IVertexBuffer> m_vertexBuffer;
    std::unique_ptr<IIndexBuffer> m_indexBuffer;
    std::unique_ptr<IVertexDeclaration> m_declaration;
};
