/*
 * Declares a geometry made of non-indexed subsets, added one by one and drawn by index, each
 * owning its buffer and declaration. Its bounds are set by the caller and are not derived from the
 * buffers.
 */
#pragma once
#include "render/device/IVertexBuffer.h"
#include "render/device/IVertexDeclaration.h"
#include "scenegraph/Geometry.h"

#include <memory>
#include <vector>

// Non-indexed subsets, each with its own vertex buffer and declaration
// (curves and other line geometry). Registered: scripts can name it.
class VertexBufferGeometry : public Geometry {
public:
    // One draw call. primitiveType goes to the device unchanged, and a count of zero or less makes
    // the subset skipped when drawn.
    struct Subset {
        int primitiveType = 0;
        int vertexCount = 0;
        std::unique_ptr<IVertexBuffer> vertexBuffer;
        std::unique_ptr<IVertexDeclaration> vertexDeclaration;
    };

    explicit VertexBufferGeometry(const std::string& name, uint32_t kindFlags = 0);
    ~VertexBufferGeometry() override;

    const char* getClassName() const override { return "VertexBufferGeometry"; }

    // Appends, so subset indices follow the order of the calls; ownership of both objects moves
    // into the subset.
    void addSubset(int primitiveType, int vertexCount, std::unique_ptr<IVertexBuffer> buffer,
                   std::unique_ptr<IVertexDeclaration> declaration);
    void clearSubsets();
    void setBoundingSphere(const BoundingSphere& sphere) { m_boundingSphere = sphere; }

    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    int getNumSubsets() const override { return static_cast<int>(m_subsets.size()); }
    // No range check here: i must be in [0, getNumSubsets()).
    const Subset& getSubset(int i) const { return m_subsets[i]; }

private:
    std::vector<Subset> m_subsets;
};
