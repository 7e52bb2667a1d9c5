#pragma once
#include "base/3d/BoundingSphere.h"
#include "base/util/Entity.h"
#include "base/util/RefCounted.h"
#include "base/util/RefPtr.h"
#include "scenegraph/TriangleSetData.h"

#include <map>
#include <memory>
#include <string>

class IIndexBuffer;
class IRenderDevice;
class ITraversalListener;
class RawTransformGroup;
class IVertexBuffer;
class IVertexDeclaration;
struct RenderStatistics;

// The buffers one geometry draws all its subsets from.
struct GeometryBuffers {
    IVertexBuffer* vertexBuffer = nullptr;
    IIndexBuffer* indexBuffer = nullptr;
    IVertexDeclaration* declaration = nullptr;
    bool operator==(const GeometryBuffers& o) const {
        return vertexBuffer == o.vertexBuffer && indexBuffer == o.indexBuffer && declaration == o.declaration;
    }
    bool operator!=(const GeometryBuffers& o) const { return !(*this == o); }
};

// Drawable data shared by the shapes that show it (reference counted).
class Geometry : public RefCounted, public Entity {
public:
    static constexpr uint32_t kClassBit = 0x80000;

    enum KindFlags : uint32_t {
        KIND_INDEXED_TRIANGLE_SET = 0x2,
        KIND_PARTICLE_SYSTEM = 0x4,
        KIND_TERRAIN_DETAIL = 0x8,
        KIND_SPLINE = 0x40,
        KIND_DYNAMIC = 0x80,
        KIND_PRECIPITATION = 0x100,
    };
    enum AttributeFlags : uint32_t { ATTRIBUTE_COLORS = 0x1, ATTRIBUTE_SKIN_WEIGHTS = 0x2 };

    Geometry(const std::string& name, bool registerEntity, uint32_t kindFlags);

    const char* getClassName() const override { return "Geometry"; }

    // Draws one subset with the device; adds to the statistics.
    virtual void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) = 0;
    // Geometry drawn from one set of buffers names them here, so that a
    // caller drawing many items can keep them bound across consecutive
    // draws and call drawBoundSubset; false for the others.
    virtual bool getBuffers(GeometryBuffers&) const { return false; }
    virtual void drawBoundSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
        drawSubset(device, subset, statistics);
    }
    // The vertex buffer used for a render pass, or null.
    virtual IVertexBuffer* getVertexBuffer() const { return nullptr; }
    virtual int getNumSubsets() const { return 0; }
    // What a copy of a shape showing this geometry gets: the geometry
    // itself, shared (a particle system makes a new instance instead).
    virtual Geometry* getGeometryForCopy() { return this; }
    // Geometry that steps when the renderer's walk reaches a shape showing
    // it (particles, precipitation): the shape registers this listener on
    // itself while it shows the geometry. Null for the others.
    virtual ITraversalListener* getTraversalListener() { return nullptr; }
    // Called on the geometry of a cloned shape with the source subtree's
    // nodes and their copies: geometry that refers to nodes of the source
    // (a particle system's emitter) follows their copies.
    virtual void followCopiedNodes(const std::map<const RawTransformGroup*, RawTransformGroup*>&) {}

    uint32_t getKindFlags() const { return m_kindFlags; }
    bool isDynamic() const { return (m_kindFlags & KIND_DYNAMIC) != 0; }
    uint32_t getAttributeFlags() const { return m_attributeFlags; }
    // The sphere of the vertex positions in the geometry's own frame.
    const BoundingSphere& getBoundingSphere() const { return m_boundingSphere; }
    // The triangle set it was built from (null for other kinds).
    const TriangleSetData* getSourceData() const { return m_source.get(); }

protected:
    uint32_t m_kindFlags;
    uint32_t m_attributeFlags = 0;
    BoundingSphere m_boundingSphere;
    std::unique_ptr<TriangleSetData> m_source;
};
