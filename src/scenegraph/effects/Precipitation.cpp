/*
 * Builds a box of falling drops around the camera, in the frame of the showing shape, and writes
 * each drop as a textured quad into one vertex buffer. onTraversed runs step at most once per
 * frame number. step re-centres the box on the camera, tops the pool up to the wanted count and
 * moves each drop by wind and fall speed. keepInBox then wraps a drop that left the sides or top,
 * and respawns or drops one that fell out of the bottom. Finally writeQuad writes six vertices per
 * drop. drawSubset draws the quads the last step built.
 */
#include "scenegraph/effects/Precipitation.h"

#include "base/3d/InverseSqrt.h"
#include "base/util/Log.h"
#include "base/util/RandomGenerator.h"
#include "render/device/IRenderDevice.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RawTransformGroup.h"
#include "scenegraph/RenderStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kBoxColor[4] = {0.3f, 0.6f, 1.0f, 1.0f};

struct DropVertex {
    float position[3];
    float uv[2];
};
static_assert(sizeof(DropVertex) == Precipitation::kVertexStride, "drop vertex layout");

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// `v` moved by whole `size` steps into [lo, lo + size): one step however
// far outside it was (a loop adding the size would stall once the size is
// below the float's resolution there).
float wrapInto(float v, float lo, float size) {
    // The remainder is taken in double, so a v far from lo is brought back in one step. With lo 0
    // and size 5, v 12 gives 2 and v −1 gives 4.
    double r = std::fmod(static_cast<double>(v) - lo, static_cast<double>(size));
    if (r < 0.0) r += size;
    const float wrapped = static_cast<float>(lo + r);
    // Rounding back to float can land exactly on lo + size; that point is treated as lo, so the
    // result stays inside the half-open range.
    return wrapped < lo + size ? wrapped : lo;
}

inline Vector3 unitOr(const Vector3& v, const Vector3& fallback) {
    const float l2 = v.lengthSquared();
    // Lengths too small or too large to normalise reliably give the fallback instead of a huge or
    // zero scale.
    return l2 > 1e-30f && l2 < 1e30f ? v * inverseSqrt(l2) : fallback;
}

}  // namespace

constexpr int Precipitation::kVertexStride;

// The pool, the vertex scratch and the GPU buffer are all sized once here for maxNumDrops, so step
// never allocates. A later drop-count scale only uses part of them.
Precipitation::Precipitation(const PrecipitationDesc& desc, IRenderDevice* device)
    : Geometry(desc.name, true, KIND_PRECIPITATION), m_desc(desc) {
    if (m_desc.maxNumDrops > PrecipitationDesc::kMaxDropsLimit) m_desc.maxNumDrops = PrecipitationDesc::kMaxDropsLimit;
    // Callers check the description; these keep a careless one from
    // dividing by zero.
    if (m_desc.dropAtlasSize < 1) m_desc.dropAtlasSize = 1;
    if (m_desc.invalidAttribute()) {
        logger() << "Error: Precipitation '" << m_desc.name << "': " << m_desc.invalidAttribute()
                 << " is not usable; it falls nowhere\n";
        // An invalid description keeps the object usable with an empty pool, so step returns at
        // once with nothing built.
        m_desc.maxNumDrops = 0;
    }
    m_dropCount = m_desc.maxNumDrops;
    m_drops.resize(m_desc.maxNumDrops);
    const float w = m_desc.boundsWidth, h = m_desc.boundsHeight;
    // The sphere radius is sqrt(w² + h²) around the shape origin: width 30 and height 40 give 50.
    m_boundingSphere.set(Vector3(), std::sqrt(w * w + h * h));
    // The byte count is six vertices per drop of kVertexStride bytes each (five floats). It is
    // computed in 64 bits, so that 1000 drops give 120000 bytes without any intermediate overflow.
    const uint64_t bytes = static_cast<uint64_t>(kVertexStride) * m_desc.maxNumDrops * 6u;
    m_vertices.resize(static_cast<size_t>(bytes));
    VertexDeclarationDesc decl;
    decl.position.format = VEF_FLOAT3;
    decl.texCoords[0].format = VEF_FLOAT2;
    m_buffer.create(device, decl, bytes, "Precipitation '" + getName() + "'");
}

void Precipitation::setDropCountScale(float scale) {
    if (!std::isfinite(scale)) return;
    scale = std::min(1.0f, std::max(0.0f, scale));
    // The scale is clamped to [0, 1] and truncated: 1000 drops at 0.25 gives 250. A lower count is
    // reached gradually, since keepInBox removes drops only as they fall out of the bottom.
    m_dropCount = static_cast<unsigned>(static_cast<float>(m_desc.maxNumDrops) * scale);
}

void Precipitation::setWindVelocity(const Vector3& wind) {
    if (finite(wind)) m_desc.windVelocity = wind;
}

void Precipitation::spawn(Drop& drop) const {
    const PrecipitationDesc& d = m_desc;
    // The order of the draws is part of what a seeded run repeats.
    drop.x = m_boxMin.x + d.boundsWidth * RandomGenerator::nextUnit();
    drop.z = m_boxMin.z + d.boundsWidth * RandomGenerator::nextUnit();
    drop.fallSpeed = d.dropMinVelocity + (d.dropMaxVelocity - d.dropMinVelocity) * RandomGenerator::nextUnit();
    drop.atlasIndex = static_cast<uint32_t>(RandomGenerator::next()) % d.dropAtlasSize;
    // windFactor is the inverse of a random mass between the two limits, so lighter drops drift
    // further with the wind.
    drop.windFactor = 1.0f / (d.dropMinMass + (d.dropMaxMass - d.dropMinMass) * RandomGenerator::nextUnit());
}

bool Precipitation::keepInBox(Drop& drop) {
    const float w = m_desc.boundsWidth, h = m_desc.boundsHeight;
    // A drop with a non-finite coordinate cannot be wrapped, so it is replaced by a new drop at a
    // random height.
    if (!std::isfinite(drop.x) || !std::isfinite(drop.y) || !std::isfinite(drop.z)) {
        spawn(drop);
        drop.y = m_boxMin.y + h * RandomGenerator::nextUnit();
        return true;
    }
    if (drop.x < m_boxMin.x || drop.x > m_boxMax.x) drop.x = wrapInto(drop.x, m_boxMin.x, w);
    if (drop.z < m_boxMin.z || drop.z > m_boxMax.z) drop.z = wrapInto(drop.z, m_boxMin.z, w);
    if (drop.y >= m_boxMin.y) {
        if (drop.y > m_boxMax.y) drop.y = wrapInto(drop.y, m_boxMin.y, h);
        return true;
    }
    // Fallen out of the bottom: gone when there are too many, else back at
    // the top as a new drop.
    if (m_dropCount < m_active) {
        drop.windFactor = 0.0f;
        return false;
    }
    const float y = drop.y;
    spawn(drop);
    // The overshoot below the bottom is wrapped to the top. A drop that fell 2 units past the
    // bottom restarts 2 units below the top, so the column keeps an even spread.
    drop.y = wrapInto(y, m_boxMin.y, h);
    return true;
}

void Precipitation::step(float frameTimeMs, const Matrix4& shapeWorld, const Matrix4& cameraWorld) {
    const PrecipitationDesc& d = m_desc;
    Matrix4 toShape;
    // A singular shape transform is treated as identity, so the camera is then used in world
    // coordinates.
    if (!shapeWorld.inverseAffine(toShape)) toShape.setIdentity();
    const Matrix4 camera = Matrix4::affineProduct(toShape, cameraWorld);
    const Vector3 cam = camera.getTranslation();
    if (!finite(cam)) return;  // no box around a camera that is nowhere
    const Vector3 axisX = camera.getColumn(0), axisY = camera.getColumn(1), axisZ = camera.getColumn(2);
    // The first step has no camera motion to lean against.
    const Vector3 motion = m_stepped ? cam - m_previousCamera : Vector3();
    m_previousCamera = cam;
    m_stepped = true;

    // The camera looks along -Z: the box reaches further ahead than behind.
    const Vector3 centre(cam.x - d.boundsWidth * axisZ.x * 0.25f, cam.y - d.boundsHeight * axisZ.y * 0.25f,
                         cam.z - d.boundsWidth * axisZ.z * 0.25f);
    const Vector3 half(d.boundsWidth * 0.5f, d.boundsHeight * 0.5f, d.boundsWidth * 0.5f);
    m_boxMin = centre - half;
    m_boxMax = centre + half;

    // New drops appear at random heights throughout the box, so a raised count fills the volume at
    // once instead of arriving as a wave from the top.
    while (m_active < m_dropCount) {
        Drop& drop = m_drops[m_active];
        spawn(drop);
        drop.y = m_boxMin.y + d.boundsHeight * RandomGenerator::nextUnit();
        ++m_active;
    }
    m_builtCount = 0;
    if (m_active == 0) return;

    const float dt = frameTimeMs;
    const Vector3& wind = d.windVelocity;
    const Vector3 unitX = axisX.normalized(), unitY = axisY.normalized(), unitZ = axisZ.normalized();
    const float inverseAtlas = 1.0f / static_cast<float>(d.dropAtlasSize);
    unsigned i = 0;
    // i only advances past a kept drop, so the vertices of the first m_active drops are packed
    // with no gaps, and m_builtCount quads can be drawn.
    while (i < m_active) {
        Drop& drop = m_drops[i];
        Vector3 moved(wind.x * dt * drop.windFactor, (wind.y * drop.windFactor - drop.fallSpeed) * dt,
                      wind.z * dt * drop.windFactor);
        drop.x += moved.x;
        drop.y += moved.y;
        drop.z += moved.z;
        if (!keepInBox(drop)) {
            // The last active drop is moved into this slot. It has not yet been moved this frame,
            // so it is stepped in the same pass.
            drop = m_drops[m_active - 1];
            --m_active;
            continue;  // the moved drop is handled in this record
        }
        Vector3 right = axisX, up = axisY;
        if (d.useVelocityAlignedBillboards) {
            const Vector3 p(drop.x, drop.y, drop.z);
            Vector3 toCamera = cam - p;
            // One inverse root serves the lean and the unit direction.
            const float distanceSquared = toCamera.lengthSquared();
            const bool usable = distanceSquared > 1e-30f && distanceSquared < 1e30f;
            const float inverseDistance = usable ? inverseSqrt(distanceSquared) : 0.0f;
            // The lean is 0.3 / distance, the distance taken as at least 2.
            if (d.rotateWithCameraVelocity)
                moved -= motion * (distanceSquared > 4.0f ? 0.3f * inverseDistance : 0.15f);
            moved = unitOr(moved, Vector3());
            if (moved.lengthSquared() == 0.0f) {
                // A still frame aligns the drop with its velocity, else it falls.
                const Vector3 velocity(wind.x * drop.windFactor, wind.y * drop.windFactor - drop.fallSpeed,
                                       wind.z * drop.windFactor);
                moved = unitOr(velocity, Vector3(0.0f, -1.0f, 0.0f));
            }
            toCamera = usable ? toCamera * inverseDistance : unitZ;
            // right lies across both the view direction and the travel direction. up is then bent
            // against the motion, so the quad stretches along the streak.
            right = unitOr(toCamera.cross(moved), unitX);
            up = unitOr(toCamera.cross(right) - moved, unitY);
        }
        writeQuad(&m_vertices[static_cast<size_t>(i) * 6u * kVertexStride], drop, right, up, inverseAtlas);
        ++i;
    }
    m_builtCount = m_active;
    m_buffer.upload(m_vertices.data(), m_builtCount * 6u * static_cast<unsigned>(kVertexStride));
}

void Precipitation::writeQuad(uint8_t* out, const Drop& drop, const Vector3& right, const Vector3& up,
                              float inverse) const {
    // With an atlas of 4 strips and index 2, u runs from 0.5 to 0.75, so each drop samples one
    // vertical strip of the texture.
    const float u0 = static_cast<float>(drop.atlasIndex) * inverse;
    const float u1 = static_cast<float>(drop.atlasIndex + 1) * inverse;
    const Vector3 p(drop.x, drop.y, drop.z);
    const Vector3 r = right * (m_desc.dropWidth * 0.5f), u = up * (m_desc.dropHeight * 0.5f);
    const Vector3 c[4] = {p + r + u, p - r + u, p - r - u, p + r - u};
    const float uv[4][2] = {{u1, 1.0f}, {u0, 1.0f}, {u0, 0.0f}, {u1, 0.0f}};
    // Triangles (c0, c1, c2) and (c0, c2, c3).
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) {
        const int n = order[k];
        const DropVertex v = {{c[n].x, c[n].y, c[n].z}, {uv[n][0], uv[n][1]}};
        std::memcpy(out + k * kVertexStride, &v, sizeof(v));
    }
}

void Precipitation::onTraversed(RawTransformGroup& node, IVisibilityView& view) {
    const ViewFrameInfo& frame = view.getFrameInfo();
    // Several shapes or views may reach the same system in one frame; only the first one steps it.
    if (frame.frameNumber == m_lastFrame) return;
    m_lastFrame = frame.frameNumber;
    step(frame.frameTimeMs, node.getWorldTransform(), frame.cameraWorld);
    if (frame.debugLines) addDebugLines(*frame.debugLines, node.getWorldTransform());
}

void Precipitation::drawSubset(IRenderDevice& device, int, RenderStatistics& statistics) {
    m_buffer.draw(device, m_builtCount, statistics);
}

void Precipitation::addDebugLines(DebugLineList& lines, const Matrix4& shapeWorld) const {
    Vector3 corner[8];
    // Bit 0 of k selects the x extreme, bit 1 the y extreme and bit 2 the z extreme, so the 8
    // values of k cover all corners.
    for (int k = 0; k < 8; ++k) {
        const Vector3 local((k & 1) ? m_boxMax.x : m_boxMin.x, (k & 2) ? m_boxMax.y : m_boxMin.y,
                            (k & 4) ? m_boxMax.z : m_boxMin.z);
        corner[k] = shapeWorld.transformPoint(local);
    }
    // The edges join corners that differ in one bit.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit)) lines.addLine(corner[a], corner[a | bit], kBoxColor);
}
