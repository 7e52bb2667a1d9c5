#pragma once
#include "base/3d/Matrix4.h"
#include "base/util/ActionListener.h"
#include "base/util/Updateable.h"
#include "scenegraph/DynamicGeometry.h"
#include "scenegraph/VisibilityWalker.h"
#include "scenegraph/effects/Particle.h"
#include "scenegraph/effects/ParticleSystemDesc.h"
#include "scenegraph/effects/SpriteBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DebugLineList;
class IRenderDevice;
class Shape;

// Camera-facing sprites born on the triangles of an emitter shape's mesh.
// The system steps once per renderer frame, when the walk first reaches a
// shape showing it, and then builds all sprites into one stream vertex
// buffer that the shape draws with its material. Particles live in the
// frame of the showing shape. Nothing is allocated per frame: the pool,
// the vertex scratch and the sort arrays are sized once for maxCount.
class ParticleSystem : public DynamicGeometry, public ActionListener, public Updateable, public ITraversalListener {
public:
    static constexpr uint32_t kClassBit = 0x200000;
    static constexpr int kVertexStride = 36;              // position, normal, colour, uv
    static constexpr int kVertexStrideWithTangents = 52;  // + tangent and handedness

    // Without a device the system simulates and builds its vertices but
    // draws nothing (tools, tests).
    ParticleSystem(const ParticleSystemDesc& desc, IRenderDevice* device);
    ~ParticleSystem() override;

    const char* getClassName() const override { return "ParticleSystem"; }

    // The shape whose mesh emits (not owned; null removes the emitter).
    void setEmitterShape(Shape* shape);
    Shape* getEmitterShape() const { return m_emitter; }
    void setEmitting(bool on) { m_emitting = on; }
    bool isEmitting() const { return m_emitting; }
    void setTimeScale(float scale) { m_timeScale = scale; }
    float getTimeScale() const { return m_timeScale; }

    int getNumParticles() const { return static_cast<int>(m_particles.size()); }
    const std::vector<Particle>& getParticles() const { return m_particles; }
    unsigned getMaxCount() const { return m_params.maxCount; }
    float getSystemTime() const { return m_time; }
    float getAccumulator() const { return m_accumulator; }
    const Vector3& getEmitterVelocity() const { return m_emitterVelocity; }
    const std::vector<float>& getAreaTable() const { return m_areas; }
    float getTotalArea() const { return m_totalArea; }

    // The parameters as a description a copy is made from.
    ParticleSystemDesc getDesc() const;
    // "Particles: live/max Rate: ..." and the speed line, as the effects
    // statistics page shows each system.
    std::string getSummary() const;

    // One simulation step of `frameTimeMs` (times the time scale) for a
    // shape placed at `shapeWorld` seen from a camera placed at
    // `cameraWorld`: motion, deaths, births, sorting and the vertices.
    void step(float frameTimeMs, const Matrix4& shapeWorld, const Matrix4& cameraWorld);
    // The vertices the last step built (6 per particle, in draw order).
    const uint8_t* getVertexData() const { return m_vertices.data(); }
    int getVertexStride() const { return m_stride; }
    int getBuiltParticleCount() const { return m_builtCount; }

    // The emitter's triangles and the system's bounds, in world space.
    void addDebugLines(DebugLineList& lines, const Matrix4& shapeWorld);

    // Updateable: follows the emitter (bounds centre, emitter velocity).
    void update(float dtMs) override;
    // The emitter's deletion.
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;
    // The renderer reached a shape showing the system: one step per frame.
    void onTraversed(RawTransformGroup& node, IVisibilityView& view) override;

    void drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) override;
    int getNumSubsets() const override { return 1; }
    Geometry* getGeometryForCopy() override;
    ITraversalListener* getTraversalListener() override { return this; }
    // A cloned system emits from the copy of its emitter when the emitter
    // was cloned with it.
    void followCopiedNodes(const std::map<const RawTransformGroup*, RawTransformGroup*>& nodes) override;

private:
    void rebuildEmitterTable();
    float boundSpeed() const;
    bool canEmit() const;
    // A point of the world into the frame of the (first) showing shape.
    Vector3 toShowingFrame(const Vector3& world);
    void advance(float dtS);
    void removeDead();
    void emit(float dtS, const Matrix4& toSystem);
    void bear(size_t triangle, const Matrix4& emitterToSystem, const Matrix4& toSystem);
    void sortByDepth(const Vector3& backward);
    void buildVertices(const Vector3& right, const Vector3& up, const Vector3& axisX, const Vector3& axisY,
                       const Vector3& axisZ);

    ParticleSystemDesc m_params;  // emitterShape unused: m_emitter holds it
    IRenderDevice* m_device;
    Vector3 m_air;  // x 10^-6
    bool m_hasGravity = false;
    bool m_hasAir = false;
    bool m_hasGain = false;
    float m_blendInDuration = 0.0f;
    float m_blendOutStart = 0.0f;

    bool m_emitting = true;
    float m_timeScale = 1.0f;
    float m_time = 0.0f;
    float m_accumulator = 0.0f;
    unsigned m_lastFrame = 0;

    Shape* m_emitter = nullptr;
    float m_emitterRadius = 0.0f;
    std::vector<float> m_areas;
    float m_totalArea = 0.0f;
    Vector3 m_emitterPrevious;
    Vector3 m_emitterVelocity;

    std::vector<Particle> m_particles;
    int m_stride;
    std::vector<uint8_t> m_vertices;  // the scratch the buffer is written from
    int m_builtCount = 0;
    // Depth sort: keys and particle indices, twice for the radix passes,
    // and the pool the particles are gathered into in sorted order (the
    // next frame's order is then nearly sorted, and the vertices are built
    // reading the pool in order).
    std::vector<uint32_t> m_sortKeys[2];
    std::vector<uint32_t> m_order[2];
    std::vector<Particle> m_sorted;

    SpriteBuffer m_buffer;
};

inline ParticleSystem* asParticleSystem(Entity* e) {
    return e && e->hasClassBits(ParticleSystem::kClassBit) ? static_cast<ParticleSystem*>(e) : nullptr;
}
