/*
 * A dynamic geometry of camera-facing sprites, born on the triangles of an emitter shape's mesh.
 * The constructor sanitizes the description, builds a per-triangle area table from the emitter,
 * and sizes the particle pool, sort buffers and vertex memory for maxCount once. Each frame,
 * onTraversed calls step: it moves particles, removes aged ones, births new ones in proportion to
 * triangle area, optionally sorts them back to front, then writes six vertices per sprite and
 * uploads them. drawSubset draws what step built. A delete listener on the emitter turns its
 * deletion into a null emitter, which stops births.
 */
#include "scenegraph/effects/ParticleSystem.h"

#include "base/util/Log.h"
#include "base/util/RandomGenerator.h"
#include "render/device/IRenderDevice.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// 1/sqrt(3). A corner normal sums three orthonormal camera axes, with length sqrt(3), so this
// weight makes it unit length.
constexpr float kCornerNormalWeight = 0.57735026f;
// Air is stored scaled down; getDesc divides by the same factor to give back the value it was read
// with.
constexpr float kAirScale = 1e-6f;
// Each step adds gravity * dt / 100000 to a velocity. Example: gravity (0, -10, 0) and a 16 ms
// step add -0.0016 to y.
constexpr float kGravityDivisor = 100000.0f;
const float kEmitterColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};

struct SpriteVertex {
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
};
struct SpriteVertexWithTangent {
    SpriteVertex base;
    float tangent[4];
};
// Packed, the layout is 12 + 12 + 4 + 8 = 36 bytes, or 52 with the tangent. These asserts tie it
// to the class's stride constants, which size m_vertices.
static_assert(sizeof(SpriteVertex) == ParticleSystem::kVertexStride, "sprite vertex layout");
static_assert(sizeof(SpriteVertexWithTangent) == ParticleSystem::kVertexStrideWithTangents, "sprite vertex layout");

// Corner k of a sprite: offset signs along right and up, texture coordinates.
struct Corner {
    float r, u, s, t;
};
// Corner 0 is right-up with texture coordinates (1, 1), corner 2 is left-down with (0, 0).
const Corner kCorners[4] = {{1, 1, 1, 1}, {-1, 1, 0, 1}, {-1, -1, 0, 0}, {1, -1, 1, 0}};
// Two triangles per sprite: (c0, c1, c3) and (c1, c2, c3).
const int kCornerOfVertex[6] = {0, 1, 3, 1, 2, 3};

bool finite(float v) { return std::isfinite(v); }

// The float's bits, ordered as the floats are (negative below positive).
inline uint32_t sortableBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    // Negative floats have all bits flipped, so more negative values get smaller keys. Positive
    // floats get the sign bit set, so they rank above every negative. Example: -1.0f (0xBF800000)
    // gives 0x407FFFFF and 1.0f (0x3F800000) gives 0xBF800000.
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// The texture-space tangent and bitangent of a triangle.
void triangleTangentFrame(const Vector3& p0, const Vector3& p1, const Vector3& p2, const float* t0, const float* t1,
                          const float* t2, Vector3& tangent, Vector3& bitangent) {
    const Vector3 e1 = p1 - p0, e2 = p2 - p0;
    const float s1 = t1[0] - t0[0], s2 = t2[0] - t0[0];
    const float v1 = t1[1] - t0[1], v2 = t2[1] - t0[1];
    const float det = s1 * v2 - s2 * v1;
    // A degenerate texture mapping (det 0) yields a zero tangent and bitangent instead of a
    // division by zero.
    const float r = det != 0.0f ? 1.0f / det : 0.0f;
    tangent = (e1 * v2 - e2 * v1) * r;
    bitangent = (e2 * s1 - e1 * s2) * r;
}

// A particle's opacity byte from its age: the fade-in ramp, full, the
// fade-out ramp; clamped to 0..255 (never NaN into a byte).
struct Fade {
    float time, blendInDuration, blendOutStart, lifespan, factor255;

    // Example: lifespan 1000 ms, blend-in 100 ms, blend-out start 800 ms. At age 50 the fade is
    // 0.5, at age 500 it is 1, and at age 900 it is (1000 - 900) / 200 = 0.5.
    uint8_t operator()(float birthTime) const {
        const float age = time - birthTime;
        float fade = 1.0f;
        if (age <= blendInDuration) {
            // No fade-in time: born at full opacity.
            fade = blendInDuration > 0.0f ? age / blendInDuration : 1.0f;
        } else if (age > blendOutStart) {
            // No fade-out time: gone at once.
            const float span = lifespan - blendOutStart;
            fade = span > 0.0f ? (lifespan - age) / span : 0.0f;
        }
        const float value = factor255 * fade;
        // The negated compare also sends NaN to 0, which a plain `value <= 0` would not.
        if (!(value > 0.0f)) return 0;
        if (value >= 255.0f) return 255;
        return static_cast<uint8_t>(value);
    }
};

inline SpriteVertex& baseOf(SpriteVertex& v) { return v; }
inline SpriteVertex& baseOf(SpriteVertexWithTangent& v) { return v.base; }
inline void copyShared(SpriteVertex& v, const SpriteVertexWithTangent& shared) { v = shared.base; }
inline void copyShared(SpriteVertexWithTangent& v, const SpriteVertexWithTangent& shared) { v = shared; }

// Six vertices per particle, in pool order.
template <typename V>
void writeSprites(V* out, const std::vector<Particle>& particles, const SpriteVertexWithTangent (&shared)[6],
                  const Vector3& right, const Vector3& up, const Fade& fade) {
    // `out` must hold six vertices per particle. The buffer sized for maxCount covers this because
    // the pool never grows past maxCount.
    for (const Particle& p : particles) {
        const uint8_t alpha = fade(p.birthTime);
        const Vector3 r = right * (p.width * 0.5f), u = up * (p.height * 0.5f);
        const Vector3 corners[4] = {p.position + r + u, p.position - r + u, p.position - r - u, p.position + r - u};
        for (int v = 0; v < 6; ++v) {
            V& vertex = out[v];
            // Shared normal, colour, texture coordinates and tangent come first. Position and
            // alpha are then overwritten for this sprite.
            copyShared(vertex, shared[v]);
            SpriteVertex& b = baseOf(vertex);
            const Vector3& c = corners[kCornerOfVertex[v]];
            b.position[0] = c.x;
            b.position[1] = c.y;
            b.position[2] = c.z;
            b.color[3] = alpha;
        }
        out += 6;
    }
}

}  // namespace

constexpr uint32_t ParticleSystem::kClassBit;
constexpr int ParticleSystem::kVertexStride;
constexpr int ParticleSystem::kVertexStrideWithTangents;

ParticleSystem::ParticleSystem(const ParticleSystemDesc& desc, IRenderDevice* device)
    : DynamicGeometry(desc.name, true, KIND_PARTICLE_SYSTEM), m_params(desc), m_device(device) {
    addClassBits(kClassBit);
    // Sanitized first, because every derived value below reads m_params.
    m_params.sanitize();
    // The colour's alpha carries each sprite's fade.
    m_attributeFlags = ATTRIBUTE_COLORS;
    // The live emitter is held in m_emitter only; getDesc puts it back into a copy of the desc.
    m_params.emitterShape = nullptr;
    const ParticleSystemDesc& p = m_params;
    m_air = p.air * kAirScale;
    m_hasGravity = p.gravity.x != 0.0f || p.gravity.y != 0.0f || p.gravity.z != 0.0f;
    m_hasAir = m_air.x != 0.0f || m_air.y != 0.0f || m_air.z != 0.0f;
    m_hasGain = p.spriteScaleXGain != 0.0f || p.spriteScaleYGain != 0.0f;
    // The blend factors become absolute times. Example: lifespan 2000 ms with blendInFactor 0.25
    // gives 500 ms.
    m_blendInDuration = p.lifespan * p.blendInFactor;
    m_blendOutStart = p.lifespan * p.blendOutFactor;

    setEmitterShape(desc.emitterShape);
    // Without an emitter, the bounds are centred on the system's origin and reach lifespan *
    // boundSpeed.
    if (!m_emitter) m_boundingSphere.set(Vector3(), p.lifespan * boundSpeed());

    m_stride = p.buildTangents ? kVertexStrideWithTangents : kVertexStride;
    // The product is computed in 64 bits so a large maxCount cannot overflow before the resize.
    const uint64_t bytes = static_cast<uint64_t>(m_stride) * p.maxCount * 6u;
    m_particles.reserve(p.maxCount);
    m_vertices.resize(static_cast<size_t>(bytes));
    // Two key and order buffers let the radix sort switch between them each pass without
    // allocating.
    if (p.depthSort) {
        for (int i = 0; i < 2; ++i) {
            m_sortKeys[i].resize(p.maxCount);
            m_order[i].resize(p.maxCount);
        }
        m_sorted.reserve(p.maxCount);
    }
    VertexDeclarationDesc decl;
    decl.position.format = VEF_FLOAT3;
    decl.normal.format = VEF_FLOAT3;
    decl.color.format = VEF_UBYTE4_B;
    decl.texCoords[0].format = VEF_FLOAT2;
    if (p.buildTangents) decl.tangent.format = VEF_FLOAT4;
    m_buffer.create(m_device, decl, bytes, "ParticleSystem '" + getName() + "'");
}

ParticleSystem::~ParticleSystem() {
    // Unregistering keeps a live emitter from notifying this system after it is destroyed.
    if (m_emitter) m_emitter->removeDeleteListener(this);
}

float ParticleSystem::boundSpeed() const {
    const ParticleSystemDesc& p = m_params;
    // An upper estimate of how fast a particle can get from its birth point. The bounding radius
    // is lifespan times this value.
    return p.speed + std::max(p.spriteScaleX * p.spriteScaleXGain, p.spriteScaleY * p.spriteScaleYGain) +
           p.speedRandom + p.gravity.length() + m_air.length();
}

Vector3 ParticleSystem::toShowingFrame(const Vector3& world) {
    // Only the first user that is a Shape counts. If its transform is not invertible, or no user
    // is a shape, the point is returned unchanged.
    for (ActionListener* user : getUsers()) {
        Shape* shape = dynamic_cast<Shape*>(user);
        if (!shape) continue;
        Matrix4 inverse;
        if (shape->getWorldTransform().inverseAffine(inverse)) return inverse.transformPoint(world);
        break;
    }
    return world;
}

void ParticleSystem::setEmitterShape(Shape* shape) {
    // The listener moves from the old emitter to the new one, so only the current emitter's
    // deletion is heard.
    if (m_emitter) m_emitter->removeDeleteListener(this);
    m_emitter = shape;
    if (!shape) return;
    // The previous position is reset so the first velocity estimate does not jump from the old
    // emitter's place.
    m_emitterPrevious = shape->getWorldTransform().getTranslation();
    m_emitterVelocity = Vector3();
    shape->addDeleteListener(this);
    rebuildEmitterTable();
}

// Rebuilt with each new emitter: one area per triangle, with a zero area for bad indices or a
// non-finite result. Zero areas still take table slots, so index t matches triangle t.
void ParticleSystem::rebuildEmitterTable() {
    m_areas.clear();
    m_totalArea = 0.0f;
    const Geometry* geometry = m_emitter->getGeometry();
    const TriangleSetData* mesh = geometry ? geometry->getSourceData() : nullptr;
    Vector3 centre;
    m_emitterRadius = 0.0f;
    if (geometry) {
        centre = geometry->getBoundingSphere().center();
        m_emitterRadius = geometry->getBoundingSphere().radius();
    }
    // A 32-bit mesh leaves the table empty, so canEmit stays false.
    if (mesh && mesh->uses32BitIndices()) {
        logger() << "Error: ParticleSystem does not support 32bit emitter meshes '" << getName() << "'\n";
    } else if (mesh) {
        const size_t triangles = mesh->indices.size() / 3;
        m_areas.reserve(triangles);
        for (size_t t = 0; t < triangles; ++t) {
            const uint32_t* i = &mesh->indices[t * 3];
            float area = 0.0f;
            // A triangle naming a vertex the mesh does not have gets no births.
            if (i[0] < mesh->vertexCount && i[1] < mesh->vertexCount && i[2] < mesh->vertexCount) {
                const float* v = mesh->positions.data();
                const Vector3 a(v[i[0] * 3], v[i[0] * 3 + 1], v[i[0] * 3 + 2]);
                const Vector3 b(v[i[1] * 3], v[i[1] * 3 + 1], v[i[1] * 3 + 2]);
                const Vector3 c(v[i[2] * 3], v[i[2] * 3 + 1], v[i[2] * 3 + 2]);
                // Half the length of the edge cross product. Example: (0,0,0), (2,0,0), (0,3,0)
                // gives a cross length of 6 and an area of 3.
                area = (b - a).cross(c - a).length() * 0.5f;
                if (!finite(area)) area = 0.0f;
            }
            m_areas.push_back(area);
            m_totalArea += area;
        }
    }
    const Vector3 world = m_emitter->getWorldTransform().transformPoint(centre);
    // The sphere is centred on the emitter's bounding centre, carried into the showing shape's
    // frame, and widened by the emitter's own radius.
    m_boundingSphere.set(toShowingFrame(world), m_params.lifespan * boundSpeed() + m_emitterRadius);
    notifyUsers();
}

bool ParticleSystem::canEmit() const {
    if (!m_emitter || m_areas.empty() || !(m_totalArea > 0.0f)) return false;
    const Geometry* geometry = m_emitter->getGeometry();
    const TriangleSetData* mesh = geometry ? geometry->getSourceData() : nullptr;
    // The mesh must still be the one the table was made from.
    return mesh && mesh->indices.size() >= 3 && mesh->indices.size() / 3 == m_areas.size();
}

void ParticleSystem::update(float dtMs) {
    if (!m_emitter) return;
    const Vector3 position = m_emitter->getWorldTransform().getTranslation();
    // Each update recentres the bounds on the emitter's translation and keeps the radius.
    m_boundingSphere.set(toShowingFrame(position), m_boundingSphere.radius());
    notifyUsers();
    if (m_params.emitterShapeVelocityScale != 0.0f && dtMs > 0.0f) {
        // Example: the emitter moves 3 units in 30 ms with a scale of 1, giving a velocity of 0.1
        // units per ms. The previous position advances only while the scale is nonzero.
        m_emitterVelocity = (position - m_emitterPrevious) * (m_params.emitterShapeVelocityScale / dtMs);
        m_emitterPrevious = position;
    }
}

void ParticleSystem::actionPerformed(Entity* source, ActionEvent event, int, int) {
    // Deletion events from entities other than the current emitter are ignored.
    if (event != ActionEvent::EntityDeleted || !m_emitter || source != static_cast<Entity*>(m_emitter)) return;
    logger() << "Warning: Emitter has been removed from particle system\n";
    // The emitter is going away: it has dropped its listeners already.
    m_emitter = nullptr;
}

void ParticleSystem::onTraversed(RawTransformGroup& node, IVisibilityView& view) {
    const ViewFrameInfo& frame = view.getFrameInfo();
    // Further views of the same frame (reflections, shadow maps) draw the
    // vertices already built.
    if (frame.frameNumber == m_lastFrame) return;
    m_lastFrame = frame.frameNumber;
    const Matrix4& shapeWorld = node.getWorldTransform();
    step(frame.frameTimeMs, shapeWorld, frame.cameraWorld);
    if (frame.debugLines) addDebugLines(*frame.debugLines, shapeWorld);
}

void ParticleSystem::step(float frameTimeMs, const Matrix4& shapeWorld, const Matrix4& cameraWorld) {
    // The frame time times m_timeScale. A scale of 0 freezes movement, ageing and births, since
    // rate * 0 adds nothing.
    const float dtS = m_timeScale * frameTimeMs;
    m_time += dtS;
    Matrix4 toSystem;
    // A non-invertible shape transform falls back to identity, so the step still runs.
    if (!shapeWorld.inverseAffine(toSystem)) toSystem.setIdentity();

    // Existing particles move first and dead ones go next. Newborns therefore keep the birth
    // position and an age of 0 for this frame.
    advance(dtS);
    // With an infinite lifespan nothing is removed. The pool fills to maxCount and births then
    // stop.
    if (!m_params.lifespanInfinite) removeDead();
    if (m_emitting) emit(dtS, toSystem);

    // The camera's axes in the system's frame: right, up and backward.
    const Matrix4 camera = Matrix4::affineProduct(toSystem, cameraWorld);
    const Vector3 x = camera.getColumn(0), y = camera.getColumn(1), z = camera.getColumn(2);
    if (m_params.depthSort) sortByDepth(z);
    // The camera's right and up serve both as the sprite axes and as the corner-normal axes.
    buildVertices(x, y, x, y, z);

    // Only the bytes of the sprites just built are uploaded.
    m_buffer.upload(m_vertices.data(), static_cast<unsigned>(m_builtCount) * 6u * static_cast<unsigned>(m_stride));
}

void ParticleSystem::advance(float dtS) {
    const Vector3 gravity = m_params.gravity * (dtS / kGravityDivisor);
    const float growX = m_params.spriteScaleXGain * dtS, growY = m_params.spriteScaleYGain * dtS;
    for (Particle& p : m_particles) {
        // Position moves with the old velocity before gravity and air change it.
        p.position += p.velocity * dtS;
        if (m_hasGravity) p.velocity += gravity;
        // Once per step, whatever its length.
        if (m_hasAir) p.velocity += m_air;
        if (m_hasGain) {
            p.width += growX;
            p.height += growY;
        }
    }
}

void ParticleSystem::removeDead() {
    // Swap-removal costs constant time per dead particle but changes pool order. The moved
    // particle sits at i and is tested next, because i is not advanced.
    size_t i = 0;
    while (i < m_particles.size()) {
        if (m_time - m_particles[i].birthTime > m_params.lifespan) {
            m_particles[i] = m_particles.back();
            m_particles.pop_back();
        } else {
            ++i;
        }
    }
}

void ParticleSystem::emit(float dtS, const Matrix4& toSystem) {
    const ParticleSystemDesc& p = m_params;
    // The accumulator carries fractional births. Example: rate 0.05 per ms and a 16 ms step add
    // 0.8, so nothing is born. The next step reaches 1.6, one particle is born, and 0.6 carries
    // over.
    m_accumulator += p.rate * dtS;
    // The pool never exceeds maxCount because n is capped at room, so this cannot wrap.
    const size_t room = p.maxCount - m_particles.size();
    const size_t n = m_accumulator >= static_cast<float>(room) ? room : static_cast<size_t>(m_accumulator);
    if (n == 0) return;
    m_accumulator -= static_cast<float>(n);
    // Caps the carried births at maxCount * rate * lifespan after a batch.
    const float cap = static_cast<float>(p.maxCount) * p.rate * p.lifespan;
    if (m_accumulator > cap) m_accumulator = cap;
    // Without an emitter mesh these births are dropped: there is nowhere
    // to put them.
    if (!canEmit()) return;

    const Matrix4 emitterToSystem = Matrix4::affineProduct(toSystem, m_emitter->getWorldTransform());
    const size_t triangles = m_areas.size();
    // A random starting triangle keeps the rounding shortfall of the cumulative targets from
    // always landing on the same triangles.
    const size_t start = static_cast<size_t>(static_cast<float>(triangles - 1) * RandomGenerator::nextUnit());
    size_t emitted = 0;
    float area = 0.0f;
    for (size_t k = 0; k < triangles; ++k) {
        const size_t t = (start + k) % triangles;
        area += m_areas[t];
        size_t target = n;
        if (k + 1 < triangles)
            target = std::min(n, static_cast<size_t>(static_cast<float>(n) * area / m_totalArea));
        for (; emitted < target; ++emitted) bear(t, emitterToSystem, toSystem);
    }
}

void ParticleSystem::bear(size_t triangle, const Matrix4& emitterToSystem, const Matrix4& toSystem) {
    const ParticleSystemDesc& p = m_params;
    const TriangleSetData& mesh = *m_emitter->getGeometry()->getSourceData();
    const uint32_t* index = &mesh.indices[triangle * 3];
    // Checked again here because the last triangle in the loop takes the remainder even when its
    // area is zero. A bad triangle births nothing but still counts as emitted.
    if (index[0] >= mesh.vertexCount || index[1] >= mesh.vertexCount || index[2] >= mesh.vertexCount) return;
    Vector3 corner[3], normal[3];
    for (int c = 0; c < 3; ++c) {
        const float* v = &mesh.positions[index[c] * 3];
        corner[c] = emitterToSystem.transformPoint(Vector3(v[0], v[1], v[2]));
    }
    // Per-vertex normals are used only when the normal array covers every vertex.
    const bool hasNormals = mesh.normals.size() >= static_cast<size_t>(mesh.vertexCount) * 3;
    if (hasNormals) {
        for (int c = 0; c < 3; ++c) {
            const float* n = &mesh.normals[index[c] * 3];
            normal[c] = emitterToSystem.transformDirection(Vector3(n[0], n[1], n[2]));
        }
    } else {
        // A mesh without normals emits along its faces' normals.
        normal[0] = normal[1] = normal[2] = (corner[1] - corner[0]).cross(corner[2] - corner[0]).normalized();
    }
    const float u = RandomGenerator::nextUnit();
    const float w = RandomGenerator::nextUnit() * (1.0f - u);
    // The three weights are non-negative and sum to 1, so the birth point lies inside the
    // triangle.
    const float wA = 1.0f - u - w, wB = u, wC = w;
    Particle particle;
    particle.position = corner[0] * wA + corner[1] * wB + corner[2] * wC;
    const Vector3 n = (normal[0] * wA + normal[1] * wB + normal[2] * wC).normalized();
    Vector3 direction = n * p.normalSpeed;
    if (p.tangentSpeed != 0.0f) {
        Vector3 t1 = (corner[0] * wA - corner[1] * wB).normalized();
        // A birth at the corners' weighted balance has no such direction:
        // take an edge.
        if (t1.lengthSquared() == 0.0f) t1 = (corner[1] - corner[0]).normalized();
        // t2 is perpendicular to both the normal and t1. The tangential push takes a random
        // direction in the plane they span.
        const Vector3 t2 = n.cross(t1);
        const float s1 = 2.0f * RandomGenerator::nextUnit() - 1.0f;
        const float s2 = 2.0f * RandomGenerator::nextUnit() - 1.0f;
        direction += (t1 * s1 + t2 * s2).normalized() * p.tangentSpeed;
    }
    // normalSpeed and tangentSpeed shape the direction. The whole vector is then scaled by speed
    // plus a random share of speedRandom.
    particle.velocity = direction * (p.speed + p.speedRandom * RandomGenerator::nextUnit());
    // The emitter velocity is measured in world space and turned into the system's frame here.
    if (p.emitterShapeVelocityScale != 0.0f) particle.velocity += toSystem.transformDirection(m_emitterVelocity);
    particle.width = p.spriteScaleX;
    particle.height = p.spriteScaleY;
    particle.birthTime = m_time;
    m_particles.push_back(particle);
}

void ParticleSystem::sortByDepth(const Vector3& backward) {
    const size_t count = m_particles.size();
    uint32_t* keys = m_sortKeys[0].data();
    uint32_t* order = m_order[0].data();
    for (size_t i = 0; i < count; ++i) {
        Particle& p = m_particles[i];
        // The camera looks along -backward: smaller keys are farther away.
        p.sortKey = p.position.dot(backward);
        keys[i] = sortableBits(p.sortKey);
        order[i] = static_cast<uint32_t>(i);
    }
    // Least significant digit first, 11 bits a pass; each pass is stable.
    uint32_t* keysOut = m_sortKeys[1].data();
    uint32_t* orderOut = m_order[1].data();
    // Three passes at shifts 0, 11 and 22 cover all 32 bits. Each pass swaps the pointers, so
    // `order` holds the final result after the loop.
    for (int shift = 0; shift < 32; shift += 11) {
        // After the prefix sum, counts[d] is the first output slot for digit d.
        uint32_t counts[2048] = {};
        for (size_t i = 0; i < count; ++i) ++counts[(keys[i] >> shift) & 2047u];
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint32_t slot = counts[(keys[i] >> shift) & 2047u]++;
            keysOut[slot] = keys[i];
            orderOut[slot] = order[i];
        }
        std::swap(keys, keysOut);
        std::swap(order, orderOut);
    }
    // Both pools have room for maxCount: no allocation here.
    m_sorted.clear();
    // The pool is gathered in ascending key order, farthest first, so sprites are drawn back to
    // front.
    for (size_t i = 0; i < count; ++i) m_sorted.push_back(m_particles[order[i]]);
    // Swapping keeps both vectors' capacity, ready for the next frame.
    m_particles.swap(m_sorted);
}

void ParticleSystem::buildVertices(const Vector3& right, const Vector3& up, const Vector3& axisX,
                                   const Vector3& axisY, const Vector3& axisZ) {
    const size_t count = m_particles.size();
    m_builtCount = static_cast<int>(count);
    if (count == 0) return;
    // What the six vertices of every sprite share: corner normals leaning
    // out of the sprite's plane towards the corners, texture coordinates,
    // white colour (the material's colour shows) and tangents.
    SpriteVertexWithTangent shared[6];
    Vector3 normals[4];
    for (int c = 0; c < 4; ++c)
        normals[c] = (axisX * kCorners[c].r + axisY * kCorners[c].u + axisZ) * kCornerNormalWeight;
    float tangents[4][4] = {};
    if (m_params.buildTangents) {
        Vector3 quad[4];
        float uv[4][2];
        for (int c = 0; c < 4; ++c) {
            quad[c] = right * kCorners[c].r + up * kCorners[c].u;
            uv[c][0] = kCorners[c].s;
            uv[c][1] = kCorners[c].t;
        }
        // Corners 0, 1 and 3 belong to the first triangle, 2 to the second.
        const int triangleOf[4][3] = {{0, 1, 3}, {0, 1, 3}, {1, 2, 3}, {0, 1, 3}};
        for (int c = 0; c < 4; ++c) {
            const int* t = triangleOf[c];
            Vector3 tangent, bitangent;
            triangleTangentFrame(quad[t[0]], quad[t[1]], quad[t[2]], uv[t[0]], uv[t[1]], uv[t[2]], tangent, bitangent);
            const Vector3 n = normals[c].normalized();
            // The tangent is projected off the normal and renormalized. The fourth component
            // stores the handedness against the triangle's bitangent.
            const Vector3 tn = (tangent - n * n.dot(tangent)).normalized();
            tangents[c][0] = tn.x;
            tangents[c][1] = tn.y;
            tangents[c][2] = tn.z;
            tangents[c][3] = n.cross(tn).dot(bitangent) < 0.0f ? -1.0f : 1.0f;
        }
    }
    for (int v = 0; v < 6; ++v) {
        const int c = kCornerOfVertex[v];
        SpriteVertex& b = shared[v].base;
        b.position[0] = b.position[1] = b.position[2] = 0.0f;
        b.normal[0] = normals[c].x;
        b.normal[1] = normals[c].y;
        b.normal[2] = normals[c].z;
        b.color[0] = b.color[1] = b.color[2] = b.color[3] = 255;
        b.uv[0] = kCorners[c].s;
        b.uv[1] = kCorners[c].t;
        std::memcpy(shared[v].tangent, tangents[c], sizeof(shared[v].tangent));
    }
    // factor255 sets the peak alpha. For example, blendFactor 0.5 caps a sprite at 127.
    const Fade fade{m_time, m_blendInDuration, m_blendOutStart, m_params.lifespan, m_params.blendFactor * 255.0f};
    // The vertex type follows the stride chosen in the constructor, so the writes stay within
    // m_vertices.
    if (m_params.buildTangents)
        writeSprites(reinterpret_cast<SpriteVertexWithTangent*>(m_vertices.data()), m_particles, shared, right, up,
                     fade);
    else
        writeSprites(reinterpret_cast<SpriteVertex*>(m_vertices.data()), m_particles, shared, right, up, fade);
}

void ParticleSystem::drawSubset(IRenderDevice& device, int, RenderStatistics& statistics) {
    // m_builtCount comes from the last step, so views after the first in a frame draw the same
    // sprites.
    m_buffer.draw(device, static_cast<unsigned>(m_builtCount), statistics);
}

ParticleSystemDesc ParticleSystem::getDesc() const {
    // The description is rebuilt from live state: air is unscaled and the blend factors are
    // recomputed from their durations.
    ParticleSystemDesc d = m_params;
    d.air = m_air * (1.0f / kAirScale);
    // A life span of 0 keeps the factors it was given.
    if (m_params.lifespan > 0.0f) {
        d.blendInFactor = m_blendInDuration / m_params.lifespan;
        d.blendOutFactor = m_blendOutStart / m_params.lifespan;
    }
    // The current emitter travels with the desc, so a copy starts on the same emitter.
    d.emitterShape = m_emitter;
    return d;
}

// The copy starts on this emitter. followCopiedNodes then moves it to the emitter's copy when that
// node was copied too.
Geometry* ParticleSystem::getGeometryForCopy() { return new ParticleSystem(getDesc(), m_device); }

void ParticleSystem::followCopiedNodes(const std::map<const RawTransformGroup*, RawTransformGroup*>& nodes) {
    if (!m_emitter) return;
    auto it = nodes.find(m_emitter);
    if (it == nodes.end()) return;
    // Retargeted only when the emitter was among the copied nodes and its copy is a shape.
    if (Shape* copy = asShape(it->second)) setEmitterShape(copy);
}

std::string ParticleSystem::getSummary() const {
    std::ostringstream out;
    const ParticleSystemDesc& p = m_params;
    out << "Particles: " << m_particles.size() << "/" << p.maxCount << " Rate: " << p.rate
        << " (particles/ms) LifeSpan: ";
    if (p.lifespanInfinite) out << "Infinite";
    else out << p.lifespan << " ms";
    out << " Z-Sort: " << (p.depthSort ? "true" : "false") << "\n";
    out << "Speed: " << p.speed << " NormalSpeed: " << p.normalSpeed << " TangentSpeed: " << p.tangentSpeed
        << " Gravity: " << p.gravity.x << " " << p.gravity.y << " " << p.gravity.z << " Air: " << m_air.x << " "
        << m_air.y << " " << m_air.z << "\n";
    return out.str();
}

void ParticleSystem::addDebugLines(DebugLineList& lines, const Matrix4& shapeWorld) {
    if (m_emitter) {
        const Geometry* geometry = m_emitter->getGeometry();
        const TriangleSetData* mesh = geometry ? geometry->getSourceData() : nullptr;
        // canEmit guarantees the table matches the mesh, so every index t below names a real
        // triangle.
        if (mesh && canEmit()) {
            const Matrix4& world = m_emitter->getWorldTransform();
            for (size_t t = 0; t < m_areas.size(); ++t) {
                const uint32_t* i = &mesh->indices[t * 3];
                if (i[0] >= mesh->vertexCount || i[1] >= mesh->vertexCount || i[2] >= mesh->vertexCount) continue;
                Vector3 c[3];
                for (int k = 0; k < 3; ++k) {
                    const float* v = &mesh->positions[i[k] * 3];
                    c[k] = world.transformPoint(Vector3(v[0], v[1], v[2]));
                }
                lines.addLine(c[0], c[1], kEmitterColor);
                lines.addLine(c[1], c[2], kEmitterColor);
                lines.addLine(c[2], c[0], kEmitterColor);
            }
        }
    }
    // The bounds are kept in the showing shape's frame and carried to world space for drawing.
    BoundingSphere world = m_boundingSphere;
    world.transform(shapeWorld);
    lines.addSphere(world.center(), world.radius());
}
