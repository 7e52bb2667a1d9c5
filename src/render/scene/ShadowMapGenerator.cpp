/*
 * Draws the shadow maps of a view's shadow-casting lights each frame and hands them to the lit
 * passes. generate walks view.shadowLights, attaches a ShadowMapData record to each light on first
 * use and draws it at most once per frame: point lights as a six-face cube map in
 * renderPointLight, directional and spot lights as a 2-D map in renderLight. Drawing a 2-D map
 * runs in a fixed order: pick colour or depth storage and a size, get the texture and a cached
 * render target, build the light camera, walk the scene for casters, draw them through the
 * renderer and store the shadow matrix. fillLight later copies the texture and matrix into a
 * material light, but only when the record's frame matches the current one. Every failure goes
 * through skipMap, which marks the record as not drawn and logs each kind of failure once per
 * light.
 */
#include "render/scene/ShadowMapGenerator.h"

#include "render/scene/ShadowMapAlgorithm.h"

#include "render/scene/RenderTargetScope.h"

#include "base/3d/PixelFormatUtil.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderTexture.h"
#include "render/device/ITextureObject.h"
#include "render/shader/MaterialRenderState.h"
#include "base/3d/Projection.h"
#include "base/util/Log.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const unsigned kRenderTargetUsage = 16;
// textureSize keeps sizes between these two (the lower bound drops when the device limit is below
// it), and sizeClass counts doublings from the smaller one.
const int kMinClassSize = 128;
const int kMaxClassSize = 4096;
// The same near plane as the spot camera of ShadowMapAlgorithm: renderLight skips a spot whose
// range does not reach past it.
const float kSpotNear = 0.2f;

// The view matrix looking from `eye` along `forward` (its -Z).
bool lookAt(const Vector3& eye, const Vector3& forward, const Vector3& up, Matrix4& view) {
    return ShadowMapAlgorithm::lookAt(eye, forward, up, view);
}

// Up for a light camera, as the viewer's axes decide it.
Vector3 lightUp(const RenderView& view, const Vector3& direction) {
    Matrix4 cameraWorld;
    // A view matrix that cannot be inverted gives no viewer axes, so world +Y is used as up.
    if (!view.view.inverseAffine(cameraWorld)) return Vector3(0.0f, 1.0f, 0.0f);
    return ShadowMapAlgorithm::lightUp(cameraWorld, direction);
}

// A GL-style orthographic projection, with n and f as distances along -Z; its translation sits in
// elements 12 to 14.
Matrix4 ortho(float l, float r, float b, float t, float n, float f) {
    Matrix4 m;
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    return m;
}

// The debug view of a shadow map: the box of space its camera sees.
void addMapVolume(DebugLineList& lines, const Matrix4& lightViewProjection) {
    static const float kColour[4] = {1.0f, 0.2f, 1.0f, 1.0f};
    Matrix4 inverse;
    if (!lightViewProjection.inverse(inverse)) return;
    Vector3 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = inverse.transformPointProjective(
            Vector3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
    // Each corner is joined to the corner that differs from it in one bit, and only where that bit
    // is clear, so each of the box's 12 edges is drawn once.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) lines.addLine(c[i], c[i | bit], kColour);
}

// Maps [-1, 1] to [0, 1] on x, y and z.
Matrix4 biasMatrix() {
    // Applied after the projection in the shadow matrix, so clip coordinates -1 and 1 land on
    // texture coordinates and depth 0 and 1.
    Matrix4 b;
    b[0] = b[5] = b[10] = 0.5f;
    b[12] = b[13] = b[14] = 0.5f;
    return b;
}

// A shadow stage's state for drawing casters: depth written as colour
// (projected depth, or distance scaled by the view's depth scale); colour
// maps clear to white (far).
RenderStage casterStage(const RenderStage& from, bool colour, bool projective) {
    RenderStage stage = from;
    // Colour maps store depth in colour, so every channel is written and the clear is white, which
    // reads as farthest away and therefore lit.
    if (colour) {
        stage.clearFlags = CLEAR_COLOR | CLEAR_DEPTH;
        for (float& c : stage.clearColor) c = 1.0f;
        for (bool& w : stage.colorWrite) w = true;
        stage.switches.writesAllColour = stage.writesAllColour();
    }
    stage.switches.depthVis = true;
    // True writes projected depth (the 2-D maps); false writes distance scaled by the depth scale
    // (the cube maps).
    stage.switches.projDepthVis = projective;
    return stage;
}

}  // namespace

ShadowMapData::~ShadowMapData() = default;

void ShadowMapGenerator::aimAt(IRenderTexture& target, int size, const Matrix4& lightView,
                               const Matrix4& projection) {
    // The render target is set before the viewport so the viewport applies to that target.
    m_device.setRenderTarget(&target);
    m_device.setViewport(0, 0, size, size);
    m_device.setViewMatrix(lightView.data());
    m_device.setProjectionMatrix(projection.data());
}

ShadowMapGenerator::ShadowMapGenerator(SceneRenderer& renderer, IRenderDevice& device)
    : m_renderer(renderer), m_device(device) {}

ShadowMapGenerator::~ShadowMapGenerator() = default;

int ShadowMapGenerator::mapSize(float quality, int resolution) {
    // Returns the smallest power of two not below quality times resolution, capped at 2^20;
    // quality 1.5 and resolution 512 give 768 wanted, so 1024. A wanted size of 1 or less gives 1.
    const long wanted = static_cast<long>(quality * static_cast<float>(resolution));
    long size = 1;
    while (size < wanted && size < (1L << 20)) size <<= 1;
    return static_cast<int>(size);
}

int ShadowMapGenerator::textureSize(float quality, int resolution, int deviceLimit) {
    // The device limit counts only when it is positive, for example 2048 gives a top of 2048,
    // while 0 leaves 4096.
    const int top = deviceLimit > 0 ? std::min(kMaxClassSize, deviceLimit) : kMaxClassSize;
    // A non-positive resolution or quality falls back to the smallest class.
    const int size = resolution > 0 && quality > 0.0f ? mapSize(quality, resolution) : kMinClassSize;
    // Resolution 100 at quality 1 becomes 128, and 3000 becomes 4096 (2048 with that device
    // limit); a device limit of 64 makes both bounds 64.
    return std::max(std::min(size, top), std::min(kMinClassSize, top));
}

bool ShadowMapGenerator::fillLight(MaterialLight& light, unsigned frame) {
    // Cleared first, so a light without a map drawn this frame carries no stale pointers from an
    // earlier frame.
    light.shadowMatrix = nullptr;
    light.shadowMap = nullptr;
    light.invShadowDepthRange = 1.0f;
    // Only the renderer fills a light's shadow slot, with its own records.
    auto* data = light.light ? static_cast<ShadowMapData*>(light.light->getShadowData()) : nullptr;
    // skipMap resets the record's frame, so a map that failed this frame is not read.
    if (!data || !data->texture || data->frame != frame) return false;
    light.shadowMatrix = data->shadowMatrix.data();
    light.shadowMap = data->texture.get();
    // A non-positive depth range would divide by zero, so it becomes 1.
    light.invShadowDepthRange = data->depthRange > 0.0f ? 1.0f / data->depthRange : 1.0f;
    return true;
}

bool ShadowMapGenerator::useColorMaps() const {
    // Follow what the generated shaders read.
    return !m_renderer.drawsDepthShadowMaps();
}

int ShadowMapGenerator::sizeClass(int size) {
    int index = 0;
    while (index + 1 < kSizeClasses && (kMinClassSize << index) < size) ++index;
    return index;
}

ITextureObject* ShadowMapGenerator::textureFor(ShadowMapData& data, int size, MapKind kind) {
    PixelFormat format = m_renderer.getShadowMapFormat();
    if (kind == KIND_CUBE) format = m_renderer.getCubeShadowMapFormat();
    else if (kind == KIND_COLOUR && m_renderer.usesDepthShadowMaps()) format = PF_BYTE_RGBA32;
    const int type = kind == KIND_CUBE ? TEXTURE_CUBE : TEXTURE_2D;
    // The texture is reused only when size, format and type all match; any change releases it and
    // makes a new one.
    if (data.texture && data.size == size && data.texture->getFormat() == format && data.texture->getType() == type)
        return data.texture.get();
    data.texture.reset();
    data.size = size;
    // The size is recorded even here, and the null return makes renderLight and renderPointLight
    // report FAILURE_TARGET.
    if (format == PF_UNKNOWN) return nullptr;
    TextureDesc d;
    d.width = d.height = size;
    d.type = type;
    d.format = format;
    d.usage = kRenderTargetUsage;
    const bool floating = format == PF_FLOAT_RGBA64;
    // Float maps are read with point filtering, all others with linear filtering.
    d.minFilter = d.magFilter = floating ? FILTER_POINT : FILTER_LINEAR;
    d.mipFilter = FILTER_NONE;
    // Past the edge of a 2-D map reads as far away (lit); a cube map has
    // no outside.
    const int wrap = kind == KIND_CUBE ? WRAP_CLAMP_TO_EDGE : WRAP_CLAMP_TO_BORDER;
    d.wrapS = d.wrapT = d.wrapR = wrap;
    // A white border means a lookup outside a 2-D map finds the farthest depth.
    for (float& c : d.borderColor) c = 1.0f;
    data.texture.reset(m_device.createTexture(d));
    return data.texture.get();
}

IRenderTexture* ShadowMapGenerator::renderTextureFor(MapKind kind, int size, ITextureObject* first) {
    const int index = sizeClass(size);
    // Render targets are shared by every light of the same kind and size class; a creation that
    // failed is not retried, so that class keeps returning null.
    if (m_targetTried[kind][index]) return m_targets[kind][index].get();
    m_targetTried[kind][index] = true;
    RenderTextureDesc rd;
    rd.colourTexture = first;
    // Colour and cube maps need a separate depth buffer to draw into, while a depth map is its own
    // depth buffer.
    rd.hasDepth = kind != KIND_DEPTH;  // a depth map is its own depth buffer
    rd.depthBits = 1;                   // 24 bits
    m_targets[kind][index].reset(m_device.createRenderTexture(rd));
    return m_targets[kind][index].get();
}

bool ShadowMapGenerator::directionalCamera(const RenderView& view, const LightSource& light, const Matrix4& lightWorld,
                                           Matrix4& lightView, Matrix4& projection) {
    const LightParameters& p = light.getParameters();
    // The light shines along its world -Z.
    Vector3 direction = lightWorld.getColumn(2) * -1.0f;
    if (direction.lengthSquared() <= 0.0f) return false;
    direction = direction.normalized();
    // The camera sits at the viewer's position and looks along the light, so light-space depth is
    // measured from the viewer.
    if (!lookAt(view.cameraPosition, direction, lightUp(view, direction), lightView)) return false;
    projection.setIdentity();
    projection[10] = -1.0f;

    Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool any = false;
    for (const VisibleShape& v : view.shapes) {
        if (!(v.shape->getShapeFlags() & Shape::RECEIVES_SHADOWS)) continue;
        const BoundingSphere s = v.shape->getWorldBounds(BOUNDS_GEOMETRY);
        // A receiver whose nearest point lies beyond the shadow distance from the viewer is left
        // out, the same test fitDirectional applies.
        if (v.distance - s.radius() > p.shadowFarDistance) continue;
        const Vector3 c = lightView.transformPoint(s.center());
        const float r = s.radius();
        lo = Vector3(std::min(lo.x, c.x - r), std::min(lo.y, c.y - r), std::min(lo.z, c.z - r));
        hi = Vector3(std::max(hi.x, c.x + r), std::max(hi.y, c.y + r), std::max(hi.z, c.z + r));
        any = true;
    }
    // No receivers means no box; renderLight then decides whether to report this as missing
    // receivers or as a camera failure.
    if (!any) return false;
    // Light space looks down -Z: casters up to the extrusion distance
    // toward the light (larger z) still throw their shadow in.
    hi.z += std::max(p.shadowExtrusionDistance, 0.0f);
    const float pad = 0.001f;
    lo = lo - Vector3(pad, pad, pad);
    hi = hi + Vector3(pad, pad, pad);
    // Near and far are distances along -Z.
    projection = ortho(lo.x, hi.x, lo.y, hi.y, -hi.z, -lo.z);
    return true;
}

bool ShadowMapGenerator::fitDirectional(const RenderView& view, const LightParameters& p, const Matrix4& lightWorld,
                                        const RenderView& casters, DebugLineList* debugLines, Matrix4& lightView,
                                        Matrix4& projection, float& depthRange) {
    ShadowMapAlgorithm::DirectionalInput in;
    if (!view.view.inverseAffine(in.cameraWorld)) return false;
    in.cameraProjection = view.projection;
    // The near clip of a GL perspective: m14 / (m10 - 1).
    const float m10 = view.projection[10], m14 = view.projection[14];
    // For a GL perspective m10 is -(f+n)/(f-n) and m14 is -2fn/(f-n), so the quotient is n: with n
    // 0.1 and f 100 it gives 0.1. A projection with m10 near 1 falls back to 0.1.
    in.cameraNear = std::fabs(m10 - 1.0f) > 1e-6f ? std::fabs(m14 / (m10 - 1.0f)) : 0.1f;
    in.lightDirection = lightWorld.getColumn(2) * -1.0f;
    in.perspectiveWarp = (p.flags & LightParameters::FLAG_PERSPECTIVE_SHADOW_MAP) != 0;
    in.shadowFarDistance = p.shadowFarDistance;
    in.shadowExtrusionDistance = p.shadowExtrusionDistance;
    in.shadowPerspectiveParameter = p.shadowPerspectiveParameter;
    auto addSphere = [](ShadowMapAlgorithm::Box& box, const BoundingSphere& s) {
        const Vector3 r(s.radius(), s.radius(), s.radius());
        box.add(s.center() - r);
        box.add(s.center() + r);
    };
    // Receivers are chosen by the same test as in directionalCamera, while casters are every shape
    // the light-view walk collected.
    for (const VisibleShape& v : view.shapes)
        if ((v.shape->getShapeFlags() & Shape::RECEIVES_SHADOWS) &&
            v.distance - v.shape->getWorldBounds(BOUNDS_GEOMETRY).radius() <= p.shadowFarDistance)
            addSphere(in.receivers, v.shape->getWorldBounds(BOUNDS_GEOMETRY));
    for (const VisibleShape& v : casters.shapes) addSphere(in.casters, v.shape->getWorldBounds(BOUNDS_GEOMETRY));
    ShadowMapAlgorithm::Result result;
    // An unfitted result is only the initial look-at, so it is treated as failure and the caller
    // keeps the camera from directionalCamera.
    if (!ShadowMapAlgorithm::directional(in, result, m_fitWork) || !result.fitted) return false;
    if (debugLines) {
        // The focus body the map is fitted to.
        static const float kColour[4] = {0.1f, 1.0f, 1.0f, 1.0f};
        // Recomputes the focus body into the shared workspace, only after the fit has already used
        // it.
        const ConvexBody& body = ShadowMapAlgorithm::focusBody(in, m_fitWork);
        for (int k = 0; k < body.getPolygonCount(); ++k) {
            const ConvexBody::Polygon& polygon = body.getPolygon(k);
            for (size_t i = 0; i < polygon.size(); ++i)
                debugLines->addLine(polygon[i], polygon[(i + 1) % polygon.size()], kColour);
        }
    }
    lightView = result.view;
    projection = result.projection;
    // The fit leaves depth in [-1, 1], warped or not: the map stores it as
    // it stores an unwarped one.
    depthRange = 1.0f;
    return true;
}

void ShadowMapGenerator::spotCamera(const RenderView& view, const LightSource& light, const Matrix4& lightWorld,
                                    Matrix4& lightView, Matrix4& projection) {
    const LightParameters& p = light.getParameters();
    Vector3 direction = lightWorld.getColumn(2) * -1.0f;
    // A zero direction falls back to -Z, and a look-at that fails with the viewer's up is retried
    // with +X as up.
    direction = direction.lengthSquared() > 0.0f ? direction.normalized() : Vector3(0.0f, 0.0f, -1.0f);
    if (!lookAt(lightWorld.getTranslation(), direction, lightUp(view, direction), lightView)) {
        lookAt(lightWorld.getTranslation(), direction, Vector3(1.0f, 0.0f, 0.0f), lightView);
    }
    // The far clip is at least twice the near plane, and the angle is clamped to 1 through 170
    // degrees; renderLight has already skipped cones and ranges that leave nothing.
    const float farClip = std::max(p.range, kSpotNear * 2.0f);
    const float angle = std::min(std::max(p.coneAngle, 1.0f), 170.0f);
    projection = projection::perspective(angle, 1.0f, kSpotNear, farClip);
}

void ShadowMapGenerator::skipMap(ShadowMapData& data, const LightSource& light, Failure failure) {
    // Frame 0 keeps fillLight from handing out the map this frame.
    data.frame = 0;
    // reportedFailures is a bit mask, so each failure kind is logged only the first time it
    // happens for a light.
    if (data.reportedFailures & failure) return;
    data.reportedFailures |= failure;
    const char* why = failure == FAILURE_NO_RECEIVERS ? "nothing in view receives shadows"
                      : failure == FAILURE_TARGET     ? "its texture or render target could not be made"
                      : failure == FAILURE_CAMERA     ? "its light camera is not finite"
                                                      : "its cone angle or range leaves nothing to draw";
    logger() << "Warning: shadow map of light '" << light.getName() << "' not drawn (" << why
             << "); the light shines unshadowed\n";
}

void ShadowMapGenerator::generate(RenderView& view, int stage) {
    // The frame is set on the record before drawing, so another view in the same frame skips the
    // light even when drawing failed.
    const unsigned frame = m_renderer.getFrameCounter();
    for (int index : view.shadowLights) {
        // Indices that fall outside the view's light list are ignored.
        if (index < 0 || index >= static_cast<int>(view.lights.size())) continue;
        const VisibleLight& v = view.lights[index];
        const int type = v.light->getParameters().type;
        if (type != LightParameters::DIRECTIONAL && type != LightParameters::SPOT && type != LightParameters::POINT)
            continue;
        auto* data = static_cast<ShadowMapData*>(v.light->getShadowData());
        // The record is created on first use and owned by the light.
        if (!data) {
            auto made = std::make_unique<ShadowMapData>();
            data = made.get();
            v.light->setShadowData(std::move(made));
        }
        if (data->frame == frame) continue;  // another view made it
        data->frame = frame;
        if (type == LightParameters::POINT) {
            // Distance to the light: the next shadow stage's depth.
            int distanceStage = stage;
            // Point lights are drawn with the first shadow-map stage after this one; when there is
            // none, this stage is used.
            for (int s = stage + 1; s < RenderStage::kCount; ++s)
                if (m_renderer.getStages()[s].type == RenderStage::TYPE_SHADOW_MAP) {
                    distanceStage = s;
                    break;
                }
            renderPointLight(view, v, distanceStage);
        } else {
            renderLight(view, v, stage);
        }
    }
}

void ShadowMapGenerator::collectCasters(RenderView& casters, const RenderView& view, const Matrix4& lightView,
                                        const Matrix4& projection, const Vector3& position) {
    // The caster view inherits the main view's object mask, statistics and frame information but
    // not its debug lines, shadow quality or culling inversion.
    casters.clearLists();
    casters.setCamera(lightView, projection, position);
    casters.objectMask = view.objectMask;
    casters.statistics = view.statistics;
    casters.frameInfo.frameNumber = view.frameInfo.frameNumber;
    casters.frameInfo.frameTimeMs = view.frameInfo.frameTimeMs;
    casters.frameInfo.debugLines = nullptr;
    casters.shadowQuality = 0.0f;
    casters.invertCulling = false;
    if (RawTransformGroup* root = asRawTransformGroup(RenderContext::instance().getRootNode())) {
        // The walker's distance coefficient is copied from the renderer on every call, so console
        // changes reach the caster walks too.
        m_visibility.viewDistanceCoefficient = m_renderer.getViewDistanceCoeff();
        VisibilityWalker walker(m_visibility);
        // Distances in the walk are still measured from the viewer's camera position.
        walker.collectVisibleNodes(casters, *root, true, view.cameraPosition);
    }
}

void ShadowMapGenerator::drawCasters(RenderView& view, RenderView& casters, const RenderStage& stage,
                                     float depthScale) {
    const int drawsBefore = view.statistics ? view.statistics->vertexBuffers : 0;
    m_renderer.renderShadowCasters(casters, stage, depthScale);
    // Draw calls are counted as the growth of the vertex buffer counter during the caster draw.
    if (view.statistics) view.statistics->shadowDrawCalls += view.statistics->vertexBuffers - drawsBefore;
}

void ShadowMapGenerator::renderLight(RenderView& view, const VisibleLight& v, int stageIndex) {
    ShadowMapData& data = *static_cast<ShadowMapData*>(v.light->getShadowData());
    const LightParameters& p = v.light->getParameters();
    // A spot without a cone or without reach past the near plane has no
    // view to draw: it lights unshadowed.
    if (p.type == LightParameters::SPOT &&
        (!(p.coneAngle > 0.0f && p.coneAngle < 180.0f) || !(p.range > kSpotNear))) {
        skipMap(data, *v.light, FAILURE_LIGHT_VALUES);
        return;
    }
    const MapKind kind = useColorMaps() ? KIND_COLOUR : KIND_DEPTH;
    const bool colour = kind == KIND_COLOUR;
    const int size = textureSize(m_renderer.getShadowQuality(), p.depthMapResolution, m_device.getMaxTextureSize());
    ITextureObject* texture = textureFor(data, size, kind);
    IRenderTexture* target = texture ? renderTextureFor(kind, size, texture) : nullptr;
    // attachTexture binds this light's texture to the shared target before the camera is built;
    // every later failure detaches it again.
    if (!target || !target->attachTexture(0, texture, 0, 0)) {
        skipMap(data, *v.light, FAILURE_TARGET);
        return;
    }

    Matrix4 lightView, projection;
    if (p.type == LightParameters::DIRECTIONAL) {
        data.depthRange = 1.0f;
        if (!directionalCamera(view, *v.light, *v.world, lightView, projection)) {
            // Nothing receives a shadow (or the light has no direction):
            // no map to read either.
            target->detachTexture(0);
            const float axis = v.world->getColumn(2).lengthSquared();
            // A finite, non-zero light axis and a finite viewer position mean the only cause left
            // is that nothing receives shadows.
            const bool aimed = axis > 0.0f && std::isfinite(axis) && std::isfinite(view.cameraPosition.lengthSquared());
            skipMap(data, *v.light, aimed ? FAILURE_NO_RECEIVERS : FAILURE_CAMERA);
            return;
        }
    } else {
        spotCamera(view, *v.light, *v.world, lightView, projection);
        // Spot maps record their range as depth range, directional maps 1.
        data.depthRange = p.range;
    }

    // Casters seen from the light.
    RenderView& caster = m_lightView;
    // For directional lights this walk uses the rough box from directionalCamera, which spans the
    // receivers plus the extrusion toward the light.
    collectCasters(caster, view, lightView, projection, v.world->getTranslation());
    // The directional camera above only gathered the casters (receivers
    // plus the extrusion toward the light); the map itself is fitted to
    // the focus body of the view and those casters.
    DebugLineList* debugLines = m_renderer.isDebugRendering() ? &m_renderer.getDebugLines() : nullptr;
    // When the fit fails, the rough camera from directionalCamera stays in use for the map.
    if (p.type == LightParameters::DIRECTIONAL &&
        fitDirectional(view, p, *v.world, caster, debugLines, lightView, projection, data.depthRange))
        caster.setCamera(lightView, projection, v.world->getTranslation());
    // Maps world positions to map texture coordinates and depth in 0 to 1.
    const Matrix4 shadowMatrix = biasMatrix() * projection * lightView;
    if (!ShadowMapAlgorithm::finite(shadowMatrix)) {
        target->detachTexture(0);
        caster.clearLists();
        skipMap(data, *v.light, FAILURE_CAMERA);
        return;
    }
    if (debugLines) addMapVolume(*debugLines, projection * lightView);

    // The first shadow stage writes the projected depth the lit passes
    // compare against.
    const RenderStage stage = casterStage(m_renderer.getStages()[stageIndex], colour, true);
    {
        RenderTargetScope scope(m_device);
        aimAt(*target, size, lightView, projection);
        // Depth textures are compared by the texture unit: the receivers'
        // slope bias goes into the casters' depth instead.
        if (!colour)
            m_device.enableDepthBias(std::isfinite(p.depthMapSlopeScaleBias) ? p.depthMapSlopeScaleBias : 0.0f, 0.0f,
                                     false);
        drawCasters(view, caster, stage, 1.0f);
        if (view.statistics) ++view.statistics->shadowMaps;
        if (!colour) m_device.disableDepthBias(false);
    }
    target->detachTexture(0);
    data.shadowMatrix = shadowMatrix;
    // The caster lists are cleared so the view shared by all lights holds no shapes between
    // lights.
    caster.clearLists();
}

void ShadowMapGenerator::renderPointLight(RenderView& view, const VisibleLight& v, int stageIndex) {
    ShadowMapData& data = *static_cast<ShadowMapData*>(v.light->getShadowData());
    const LightParameters& p = v.light->getParameters();
    const Vector3 position = v.world->getTranslation();
    ShadowMapAlgorithm::Result face;
    // A light without reach past the near plane has nothing to draw.
    if (!ShadowMapAlgorithm::pointFace(position, 0, p.range, face)) {
        skipMap(data, *v.light, std::isfinite(position.x + position.y + position.z) ? FAILURE_LIGHT_VALUES
                                                                                    : FAILURE_CAMERA);
        return;
    }
    const int size = textureSize(m_renderer.getShadowQuality(), p.depthMapResolution, m_device.getMaxTextureSize());
    ITextureObject* texture = textureFor(data, size, KIND_CUBE);
    IRenderTexture* target = texture ? renderTextureFor(KIND_CUBE, size, texture) : nullptr;
    if (!target) {
        skipMap(data, *v.light, FAILURE_TARGET);
        return;
    }

    // Everything the light reaches, once; each face keeps what its own
    // frustum sees.
    m_reach.sphere.set(position, p.range);
    // One walk collects everything within the light's range, using face 0's camera; the faces then
    // filter that list.
    collectCasters(m_reach, view, face.view, face.projection, position);
    DebugLineList* debugLines = m_renderer.isDebugRendering() ? &m_renderer.getDebugLines() : nullptr;

    // Distance to the light over its range.
    const RenderStage stage = casterStage(m_renderer.getStages()[stageIndex], true, false);
    bool complete = true;
    {
        RenderTargetScope scope(m_device);
        // The loop stops at the first face whose camera or attachment fails.
        for (int f = 0; f < 6 && complete; ++f) {
            complete = ShadowMapAlgorithm::pointFace(position, f, p.range, face) &&
                       target->attachTexture(0, texture, f, 0);
            if (!complete) break;
            m_faceView.clearLists();
            m_faceView.setCamera(face.view, face.projection, position);
            for (const VisibleShape& s : m_reach.shapes) {
                const BoundingSphere& bounds = s.shape->getWorldBounds(BOUNDS_GEOMETRY);
                // A shape goes to a face when its geometry sphere meets that face's frustum.
                if (m_faceView.frustum.intersectsSphere(bounds.center(), bounds.radius()))
                    m_faceView.shapes.push_back(s);
            }
            m_faceView.statistics = view.statistics;
            m_faceView.frameInfo = m_reach.frameInfo;
            m_faceView.objectMask = view.objectMask;
            aimAt(*target, size, face.view, face.projection);
            // A face without casters is only cleared.
            drawCasters(view, m_faceView, stage, 1.0f / p.range);
            if (debugLines) addMapVolume(*debugLines, face.projection * face.view);
        }
        // All six faces count as one map.
        if (complete && view.statistics) ++view.statistics->shadowMaps;
    }
    target->detachTexture(0);
    m_faceView.clearLists();
    m_reach.clearLists();
    if (!complete) {
        skipMap(data, *v.light, FAILURE_TARGET);  // lit without a shadow rather than with half a map
        return;
    }
    data.depthRange = p.range;
    // A cube map is read by direction from the light, so the matrix stays identity and only the
    // depth range scales the distances.
    data.shadowMatrix.setIdentity();  // a cube map is read by direction
}
