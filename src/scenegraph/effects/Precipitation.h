#pragma once
#include "base/3d/Matrix4.h"
#include "scenegraph/Geometry.h"
#include "scenegraph/VisibilityWalker.h"
#include "scenegraph/effects/PrecipitationDesc.h"
#include "scenegraph/effects/SpriteBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class DebugLineList;

// Rain or snow: a fixed pool of drops in a box that travels with the
// camera. Drops fall at their own speed, drift with the wind in inverse
// proportion to their mass, wrap around the box sideways and come back at
// the top when they fall out of the bottom. All drops are one stream
// vertex buffer drawn at once. It steps once per renderer frame, when the
// walk first reaches a shape showing it (such shapes are never culled),
// in the frame of that shape.
class Precipitation : public Geometry, public ITraversalListener {
public:
    static constexpr int kVertexStride = 20;  // position, uv

    struct Drop {
        float x, y, z;
        float fallSpeed;
        uint32_t atlasIndex;
        float windFactor;  // 1 / mass; 0 marks a drop leaving the pool
    };

    // `desc` must be sound (PrecipitationDesc::invalidAttribute null);
    // without a device nothing is drawn.
    Precipitation(const PrecipitationDesc& desc, IRenderDevice* device);

    const char* getClassName() const override { return "Precipitation"; }

    // The share of the pool that falls, clamped to 0..1; non-finite values
    // are ignored. Fewer drops go as they leave the box at the bottom.
    void setDropCountScale(float scale);
    // Ignored unless every component is finite.
    void setWindVelocity(const Vector3& wind);
    const Vector3& getWindVelocity() const { return m_desc.windVelocity; }
    unsigned getDropCount() const { return m_dropCount; }
    unsigned getActiveDropCount() const { return m_active; }
    const Drop* getDrops() const { return m_drops.data(); }
    const PrecipitationDesc& getDesc() const { return m_desc; }
    // The box of the last step (in the showing shape's frame).
    const Vector3& getBoxMin() const { return m_boxMin; }
    const Vector3& getBoxMax() const { return m_boxMax; }

    // One step of `frameTimeMs` for a shape at `shapeWorld` and a camera at
    // `cameraWorld`: the box, filling, motion, wrapping and the vertices.
    void step(float frameTimeMs, const Matrix4& shapeWorld, const Matrix4& cameraWorld);
    const uint8_t* getVertexData() const { return m_vertices.data(); }

    // The box in world space.
    void addDebugLines(DebugLineList& lines, const Matrix4& shapeWorld) const;

    void onTraversed(RawTransformGroup& node, IVisibilityView& view) override;
    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    int getNumSubsets() const override { return 1; }
    ITraversalListener* getTraversalListener() override { return this; }

private:
    void spawn(Drop& drop) const;
    // Back into the box; false when the drop leaves the pool.
    bool keepInBox(Drop& drop);
    // `inverse`: 1 / the atlas size.
    void writeQuad(uint8_t* out, const Drop& drop, const Vector3& right, const Vector3& up, float inverse) const;

    PrecipitationDesc m_desc;
    unsigned m_dropCount;
    unsigned m_active = 0;
    std::vector<Drop> m_drops;
    Vector3 m_previousCamera;
    bool m_stepped = false;
    unsigned m_lastFrame = 0;
    Vector3 m_boxMin, m_boxMax;
    std::vector<uint8_t> m_vertices;
    unsigned m_builtCount = 0;
    SpriteBuffer m_buffer;
};

inline Precipitation* asPrecipitation(Geometry* g) {
    return g && (g->getKindFlags() & Geometry::KIND_PRECIPITATION) ? static_cast<Precipitation*>(g) : nullptr;
}
