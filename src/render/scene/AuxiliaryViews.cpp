/*
 * Draws the extra views the main view needs into textures: a mirrored view for each
 * planar-reflective shape, a copy of the screen for refractive shapes, and an orthographic view
 * from above a shape for its depth-blend map. Every nested view goes through renderAuxView, which
 * binds a render texture shared by all maps of one size, sets the device matrices and runs
 * SceneRenderer::renderView with m_auxView. m_inAuxView is set meanwhile, so renderRefraction uses
 * the second refraction copy. beginFrame resets the counters that cap reflections and depth-blend
 * maps per frame. While a depth-blend map is drawn, m_movedShape, m_movedWorld and
 * m_depthBlendInfo describe it, and placeMovedShape swaps the lowered matrix into a view.
 */
#include "render/scene/AuxiliaryViews.h"

#include "base/3d/Projection.h"
#include "render/device/IRenderDevice.h"
#include "render/device/ITextureObject.h"
#include "render/scene/RenderTargetScope.h"
#include "render/scene/SceneRenderer.h"
#include "render/scene/ShapeRenderData.h"
#include "render/shader/Material.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cmath>

namespace {

// The usage value given to every texture this file creates for rendering into.
const unsigned kRenderTargetUsage = 16;
const int kMinMapSize = 16;
const int kMaxMapSize = 2048;
// Distance from the shape's origin, along its up axis, to the depth-blend camera; it is also
// stored as m_depthBlendInfo[0].
const float kDepthBlendCameraHeight = 10.0f;

// The device limit counts only when positive and below 2048. For example, a request of 4096 on a
// device allowing 8192 gives 2048, a request of 8 gives 16, and a reported limit of 0 is treated
// as 2048.
int clampMapSize(int size, IRenderDevice& device) {
    int limit = device.getMaxTextureSize();
    if (limit <= 0 || limit > kMaxMapSize) limit = kMaxMapSize;
    return std::max(kMinMapSize, std::min(size, limit));
}

// A square RGBA8 texture, linearly filtered and clamped at the edges; null when the device cannot
// create it.
std::unique_ptr<ITextureObject> createMapTexture(IRenderDevice& device, int size) {
    TextureDesc d;
    d.width = d.height = size;
    d.format = PF_BYTE_RGBA32;
    d.usage = kRenderTargetUsage;
    d.minFilter = d.magFilter = FILTER_LINEAR;
    d.wrapS = d.wrapT = d.wrapR = WRAP_CLAMP_TO_EDGE;
    return std::unique_ptr<ITextureObject>(device.createTexture(d));
}

}  // namespace

// Namespace-scope definitions of the static constexpr members, giving them storage if they are
// odr-used.
constexpr int AuxiliaryViews::kMaxPlanarReflectionsPerFrame;
constexpr int AuxiliaryViews::kMaxDepthBlendMapsPerFrame;

AuxiliaryViews::AuxiliaryViews(SceneRenderer& renderer, IRenderDevice& device)
    : m_renderer(renderer), m_device(device) {}

AuxiliaryViews::~AuxiliaryViews() = default;

// Must run once per frame before renderReflections and renderDepthBlendMaps; otherwise the caps
// keep counting from the previous frame.
void AuxiliaryViews::beginFrame() {
    m_reflectionsThisFrame = 0;
    m_depthBlendMapsThisFrame = 0;
}

// Does nothing unless a depth-blend map is being drawn. Each entry for that shape is pointed at
// m_movedWorld, a member, so the pointer stays valid while the view is drawn.
void AuxiliaryViews::placeMovedShape(RenderView& view) const {
    if (!m_movedShape) return;
    for (VisibleShape& v : view.shapes)
        if (v.shape == m_movedShape) v.world = &m_movedWorld;
}

// ---- refraction -----------------------------------------------------------------------------

void AuxiliaryViews::renderRefraction(RenderView& view) {
    // No refractive shapes means no copy and no extra stage drawing.
    if (view.refractiveShapes.empty()) return;
    // The copy's size comes from the bound render target when there is one, else from the
    // viewport.
    IRenderTarget* target = m_device.getRenderTarget();
    int x = 0, y = 0, w = 0, h = 0;
    m_device.getViewport(x, y, w, h);
    if (target) {
        w = target->getWidth();
        h = target->getHeight();
    }
    if (w <= 0 || h <= 0) return;
    // A nested view uses its own copy, so the main view's copy keeps its size.
    RefractionCopy& copy = m_inAuxView ? m_auxRefraction : m_refraction;
    // The target is reset before the texture it was made with is replaced.
    if (!copy.texture || w != copy.width || h != copy.height) {
        copy.target.reset();
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.format = PF_BYTE_RGBA32;
        d.usage = kRenderTargetUsage;
        d.wrapS = d.wrapT = d.wrapR = WRAP_CLAMP_TO_EDGE;
        copy.texture.reset(m_device.createTexture(d));
        if (copy.texture) {
            RenderTextureDesc rd;
            rd.colourTexture = copy.texture.get();
            copy.target.reset(m_device.createRenderTexture(rd));
        }
        // The size is recorded even when creation failed, so a failed size is not retried until
        // the size changes.
        copy.width = w;
        copy.height = h;
    }
    // Copies the current colour buffer into the texture; without a target, the texture is not
    // updated.
    if (copy.target) m_device.copyToTexture(0, 0, w, h, copy.target.get(), 0, 0, w, h);
    // The frame state may get null here when the texture could not be made.
    m_renderer.m_frameState.refractionTexture = copy.texture.get();
    // Stage 0 is skipped; every later render-queue stage is drawn again for this view.
    for (int s = 1; s < RenderStage::kCount; ++s)
        if (m_renderer.m_stages[s].type == RenderStage::TYPE_RENDER_QUEUE)
            m_renderer.renderQueueStage(view, m_renderer.m_stages[s], true, false);
}

// ---- views into textures ----------------------------------------------------------------------

IRenderTexture* AuxiliaryViews::renderTextureFor(int size, bool depth) {
    // Positive keys have depth and negative keys do not. For example, 512 with depth is 512 and
    // 512 without depth is -512; sizes are at least 16, so the keys never meet at zero.
    const int slot = depth ? size : -size;
    auto it = m_renderTextures.find(slot);
    if (it != m_renderTextures.end()) return it->second.get();
    // This texture exists only so the render texture can be created. It is detached right away and
    // destroyed on return, and each map attaches its own texture later.
    std::unique_ptr<ITextureObject> first = createMapTexture(m_device, size);
    if (!first) return nullptr;
    RenderTextureDesc rd;
    rd.colourTexture = first.get();
    rd.hasDepth = depth;
    rd.depthBits = 1;  // 24 bits
    std::unique_ptr<IRenderTexture> target(m_device.createRenderTexture(rd));
    if (target) target->detachTexture(0);
    IRenderTexture* result = target.get();
    m_renderTextures[slot] = std::move(target);  // null too: not tried again
    return result;
}

// The frame counter marks shapes already reflected this frame.
void AuxiliaryViews::renderReflections(RenderView& view) {
    const unsigned frame = m_renderer.getFrameCounter();
    for (const VisibleShape& v : view.shapes) {
        for (const RefPtr<ShapeMaterial>& m : v.shape->getMaterials()) {
            Material* material = asMaterial(m);
            // Only planar reflection maps are drawn here; cube maps and materials without a
            // reflection map are skipped.
            if (!material || !material->hasReflectionMap() || material->isReflectionMapCube()) continue;
            ShapeRenderData& data = ShapeRenderData::of(*v.shape);
            if (data.reflectionFrame == frame) break;  // the other eye reuses it
            // Once the cap is reached, the remaining shapes get no reflection this frame.
            if (m_reflectionsThisFrame >= kMaxPlanarReflectionsPerFrame) return;
            ++m_reflectionsThisFrame;
            renderReflection(view, v, *material);
            data.reflectionFrame = frame;
            break;  // one mirror plane per shape
        }
    }
    // The nested views replaced the light list version the shapes hold.
    view.lightListVersion = ++m_renderer.m_lightListVersion;
    // Refills the renderer's frame state for this view after the nested views.
    m_renderer.fillFrameState(view);
}

// The reflection texture is kept per shape and material in ShapeRenderData and created only on
// first use.
void AuxiliaryViews::renderReflection(RenderView& view, const VisibleShape& v, Material& material) {
    ShapeRenderData& data = ShapeRenderData::of(*v.shape);
    const int size = clampMapSize(material.getReflectionMapResolution(), m_device);
    ITextureObject* texture = data.findReflection(&material);
    if (!texture) {
        std::unique_ptr<ITextureObject> made = createMapTexture(m_device, size);
        if (!made) return;
        texture = made.get();
        data.setReflection(&material, std::move(made));
    }
    IRenderTexture* target = renderTextureFor(size, true);
    // If the target or the attachment fails, the texture keeps its earlier contents.
    if (!target || !target->attachTexture(0, texture, 0, 0)) return;

    const Matrix4& world = *v.world;
    // The mirror plane passes through the shape's origin, with the shape's local Y axis in world
    // space as its normal.
    const Vector3 normal = world.getColumn(1).normalized();
    const Vector3 origin = world.getTranslation();
    const Matrix4 mirror = projection::mirror(normal, origin);
    const Matrix4 mirroredView = view.view * mirror;
    const Matrix4 projected = projection::oblique(view.projection, mirroredView, normal, origin);

    RenderView& aux = m_auxView;
    // The camera position is mirrored with the view, so it matches the mirrored view matrix.
    aux.setCamera(mirroredView, projected, mirror.transformPoint(view.cameraPosition));
    aux.objectMask = static_cast<uint32_t>(material.getReflectionMapObjectMask());
    // A reflection reverses triangle winding, so culling is inverted for this view.
    aux.invertCulling = true;
    // Nested views draw no reflections or depth-blend maps of their own.
    aux.rendersReflections = false;
    aux.collectsDepthBlendMaps = false;
    renderAuxView(target, size, mirroredView, projected);
}

void AuxiliaryViews::renderAuxView(IRenderTexture* target, int size, const Matrix4& view,
                                   const Matrix4& projectionMatrix) {
    {
        // The scope ends before the texture is detached, so the device is back on its previous
        // target first.
        RenderTargetScope scope(m_device);
        m_device.setRenderTarget(target);
        m_device.setViewport(0, 0, size, size);
        m_device.setViewMatrix(view.data());
        m_device.setProjectionMatrix(projectionMatrix.data());
        m_inAuxView = true;
        // renderView may change m_viewIndex, so the caller's value is put back.
        const int viewIndex = m_renderer.m_viewIndex;
        m_renderer.renderView(m_auxView, viewIndex);
        m_renderer.m_viewIndex = viewIndex;
        m_inAuxView = false;
    }
    // The shared target is left without a colour texture for the next map of this size.
    target->detachTexture(0);
}

void AuxiliaryViews::renderDepthBlendMaps(RenderView& view) {
    // Both the ordinary shapes and the refractive shapes are searched.
    for (int list = 0; list < 2; ++list) {
        const std::vector<VisibleShape>& shapes = list == 0 ? view.shapes : view.refractiveShapes;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const VisibleShape v = shapes[i];
            for (const RefPtr<ShapeMaterial>& m : v.shape->getMaterials()) {
                Material* material = asMaterial(m);
                if (!material || !material->hasDepthBlendMap()) continue;
                ShapeRenderData& data = ShapeRenderData::of(*v.shape);
                // A map is made once per shape and material; later frames skip it at no cost.
                if (data.findDepthBlend(material)) continue;
                // Once the cap is reached, the remaining maps are made in later frames.
                if (m_depthBlendMapsThisFrame >= kMaxDepthBlendMapsPerFrame) return;
                ++m_depthBlendMapsThisFrame;
                renderDepthBlendMap(v, *material);
            }
        }
    }
}

void AuxiliaryViews::renderDepthBlendMap(const VisibleShape& v, Material& material) {
    ShapeRenderData& data = ShapeRenderData::of(*v.shape);
    // The texture is stored before drawing, so a failure below leaves an undrawn map that is never
    // redone.
    const int size = clampMapSize(material.getDepthBlendMapResolution(), m_device);
    std::unique_ptr<ITextureObject> made = createMapTexture(m_device, size);
    if (!made) return;
    ITextureObject* texture = made.get();
    data.setDepthBlend(&material, std::move(made));  // kept even when drawing fails: made once
    IRenderTexture* target = renderTextureFor(size, true);
    if (!target || !target->attachTexture(0, texture, 0, 0)) return;

    const Matrix4& world = *v.world;
    // The camera's X axis is the shape's X axis, its Z axis the shape's up axis, and its Y axis is
    // up × x.
    const Vector3 x = world.getColumn(0).normalized();
    const Vector3 up = world.getColumn(1).normalized();
    const Vector3 y = up.cross(x).normalized();
    // Turned -90 degrees about the first axis: the camera's -Z is the
    // shape's -Y, its Y the shape's Z.
    Matrix4 cameraWorld;
    cameraWorld.setColumn(0, x);
    cameraWorld.setColumn(1, y);
    cameraWorld.setColumn(2, up);
    // The camera sits kDepthBlendCameraHeight units above the shape's origin along its up axis.
    cameraWorld.setTranslation(world.getTranslation() + up * kDepthBlendCameraHeight);
    Matrix4 view;
    // A degenerate basis, for example parallel X and up axes, has no inverse, so nothing is drawn.
    if (!cameraWorld.inverseAffine(view)) return;
    // Half the side of the square inscribed in the bounds' circle. For example, radius 10 gives c
    // ≈ 7.07, so the map covers about 14.14 × 14.14 units.
    const float c = v.shape->getWorldBounds(BOUNDS_GEOMETRY).radius() / std::sqrt(2.0f);
    Matrix4 orthographic;
    for (float& e : orthographic.m) e = 0.0f;
    // A zero-radius shape gets no map; like the return above, this comes before any state is
    // changed, so there is nothing to restore.
    if (c <= 0.0f) return;
    const float n = 1.0f, f = 1000.0f;
    // The entries of a glOrtho matrix with left and bottom -c, right and top c, near 1 and far
    // 1000. For example, f - n = 999 gives element 10 = -2/999 and element 14 = -1001/999.
    orthographic[0] = 1.0f / c;
    orthographic[5] = 1.0f / c;
    orthographic[10] = -2.0f / (f - n);
    orthographic[14] = -(f + n) / (f - n);
    orthographic[15] = 1.0f;

    const float* d = material.getDepthBlendDistances();
    // The shape is lowered by the largest of the three distances; distances {0.5, 2, 1} lower it
    // by 2 along its up axis.
    const float largest = std::max(d[0], std::max(d[1], d[2]));
    m_movedWorld = world;
    m_movedWorld.setTranslation(world.getTranslation() - up * largest);
    m_movedShape = v.shape;
    // The first lit stage clears to opaque black for this map; its clear colour is restored at the
    // end.
    RenderStage& opaqueStage = m_renderer.m_stages[RenderStage::kFirstLitStage];
    float savedClear[4];
    std::copy(opaqueStage.clearColor, opaqueStage.clearColor + 4, savedClear);
    const float blendClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(blendClear, blendClear + 4, opaqueStage.clearColor);
    m_depthBlendInfo[0] = kDepthBlendCameraHeight;
    // The info holds the camera height, then the reciprocal of each distance, with 0 for a zero
    // distance. For example, d = {0.5, 2, 0} gives {10, 2, 0.5, 0}.
    for (int i = 0; i < 3; ++i) m_depthBlendInfo[i + 1] = d[i] != 0.0f ? 1.0f / d[i] : 0.0f;
    // Read through isDepthBlendRendering while the nested view draws, and cleared once it returns.
    m_depthBlendRendering = true;

    RenderView& aux = m_auxView;
    aux.setCamera(view, orthographic, cameraWorld.getTranslation());
    aux.objectMask = 0xffffffffu;
    aux.invertCulling = false;
    aux.rendersReflections = false;
    aux.collectsDepthBlendMaps = false;
    renderAuxView(target, size, view, orthographic);
    m_depthBlendRendering = false;
    m_movedShape = nullptr;
    std::copy(savedClear, savedClear + 4, opaqueStage.clearColor);
}
