/*
 * Renders one frame. render() sets up the camera (once per eye in stereo), runs the audio pass and
 * renders the main view, then draws the debug lines and the shadow map view. renderView collects
 * visible shapes and lights, sorts the lights and chooses shadow casters. It then fills the shared
 * MaterialFrameState and walks stages 1 to 7. Marker, shadow and refraction stages go to
 * reflections, the shadow generator and the auxiliary views; the rest are drawn through the single
 * reused RenderQueue. renderShadowCasters reuses that queue for light views, swapping the frame
 * state out and back.
 */
#include "render/scene/SceneRenderer.h"

#include "base/util/Profiler.h"

#include "base/3d/PixelFormatUtil.h"
#include "base/3d/Projection.h"
#include "render/device/IRenderDevice.h"
#include "render/device/ITextureObject.h"
#include "render/scene/ShadowMapGenerator.h"
#include "scenegraph/Camera.h"
#include "scenegraph/ISceneAudioPass.h"
#include "scenegraph/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Converts the camera's vertical field of view, which is in degrees, for the stereo frustum.
const float kDegToRad = 3.1415927f / 180.0f;
}  // namespace

// An out-of-class definition lets the constant be odr-used, for example bound to a reference,
// under pre-C++17 rules.
constexpr int SceneRenderer::kMaxPlanarReflectionsPerFrame;

// ---- construction -------------------------------------------------------------------------

SceneRenderer::SceneRenderer(IRenderDevice* device, IShaderSource* shaders)
    : m_device(device), m_shaderSource(shaders) {
    if (m_device) {
        // The candidates are in order of preference: the depth formats come before the 64-bit
        // colour formats.
        const PixelFormat candidates[] = {PF_DEPTH32, PF_DEPTH24, PF_DEPTH16, PF_SHORT_RGBA64, PF_FLOAT_RGBA64};
        m_shadowFormat = m_device->findRenderTargetFormat(0, 0, candidates, 5);
        const PixelFormat cubeCandidates[] = {PF_SHORT_RGBA64, PF_FLOAT_RGBA64};
        m_cubeShadowFormat = m_device->findRenderTargetFormat(24, 0, cubeCandidates, 2);
    }
    // Whether the chosen format is a depth format decides how stage 2 clears and writes in the
    // stage table.
    m_depthShadowMaps = PixelFormatUtil::isDepth(m_shadowFormat);
    m_stages = buildRenderStages(m_depthShadowMaps);
    // Without a device there is no shadow generator and no auxiliary views. render() returns early
    // in that case, so its unchecked m_auxViews uses are reached only when both exist.
    if (m_device) {
        m_shadowGenerator = std::make_unique<ShadowMapGenerator>(*this, *m_device);
        m_auxViews = std::make_unique<AuxiliaryViews>(*this, *m_device);
    }
}

// The shadow maps and views into textures go before the device objects
// they draw with.
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::setShaderSource(IShaderSource* source) {
    m_shaderSource = source;
    // Setting -1 forces the next render() to tell the new source which shadow map kind is drawn.
    m_toldColorShadowMaps = -1;
}

void SceneRenderer::setShadowMapGenerator(std::unique_ptr<IShadowMapGenerator> generator) {
    // This replaces the default generator; passing null turns shadow generation off in renderView.
    m_shadowGenerator = std::move(generator);
}

ITextureObject* SceneRenderer::getRefractionTexture() const {
    return m_auxViews ? m_auxViews->getRefractionTexture() : nullptr;
}

int SceneRenderer::getNumReflectionsThisFrame() const {
    return m_auxViews ? m_auxViews->getNumReflectionsThisFrame() : 0;
}

// A null string or anything unrecognised gives 0, which setFog treats as no fog.
int SceneRenderer::parseFogMode(const char* mode) {
    if (!mode) return 0;
    if (std::strcmp(mode, "linear") == 0) return 1;
    if (std::strcmp(mode, "exp") == 0) return 2;
    if (std::strcmp(mode, "exp2") == 0) return 3;
    return 0;
}

void SceneRenderer::setFog(int mode, float startOrDensity, float end, const Vector3& color) {
    // Modes outside 0 to 3 fall back to 0.
    m_fog.mode = mode >= 0 && mode <= 3 ? mode : 0;
    m_fog.startOrDensity = startOrDensity;
    m_fog.end = end;
    m_fog.color = color;
}

void SceneRenderer::setVolumeFog(int mode, float startOrDensity, float end, float yPlane, const Vector3& color) {
    m_volumeFog.mode = mode >= 0 && mode <= 3 ? mode : 0;
    m_volumeFog.startOrDensity = startOrDensity;
    m_volumeFog.end = end;
    m_volumeFog.yPlane = yPlane;
    m_volumeFog.color = color;
}

// ---- the frame ------------------------------------------------------------------------------

void SceneRenderer::render(int width, int height, float aspect) {
    RenderContext& context = RenderContext::instance();
    Camera* camera = context.getCamera();
    // Nothing is drawn without a device, a camera, or a root node that is a RawTransformGroup.
    if (!m_device || !camera || !asRawTransformGroup(context.getRootNode())) return;

    Profiler& profiler = Profiler::instance();
    profiler.openSection(profilersection::CameraSetup);
    // The programs read the kind of map drawn this frame.
    const int colour = drawsDepthShadowMaps() ? 0 : 1;
    if (m_shaderSource && colour != m_toldColorShadowMaps) {
        m_shaderSource->setUseColorShadowMaps(colour != 0);
        m_toldColorShadowMaps = colour;
    }
    ++m_frame;
    m_device->setViewport(0, 0, width, height);
    context.setViewportSize(width, height);
    m_statistics.reset();
    m_statistics.wallFrameTimeMs = m_wallFrameTimeMs;
    m_statistics.clampedFrames = m_clampedFrames;
    // The auxiliary views start each frame before any view is rendered.
    m_auxViews->beginFrame();
    // In stereo, the first eye is drawn into the left buffer. It is -1 (offset to the left) unless
    // stereo is inverted, and the second eye is the opposite sign.
    const int firstEye = m_invertStereo ? 1 : -1;
    setUpCamera(*camera, aspect, m_stereo ? firstEye : 0);
    profiler.closeSection(profilersection::CameraSetup);

    profiler.openSection(profilersection::RenderAudio);
    if (m_audioPass)
        m_audioPass->run(m_frameTimeMs, camera->getWorldTransform().getTranslation(),
                         m_debugRendering ? &m_debugLines : nullptr);
    profiler.closeSection(profilersection::RenderAudio);

    profiler.openSection(profilersection::RenderGeometry);
    m_device->enableDepthTest();
    if (m_stereo) {
        m_device->setDrawBuffer(STEREO_BACK_LEFT);
        renderView(m_mainView, 0);
        // The camera is set up again for the other eye. Collection then reruns in renderView, so
        // the right eye gets its own visible lists.
        setUpCamera(*camera, aspect, -firstEye);
        m_device->setDrawBuffer(STEREO_BACK_RIGHT);
        renderView(m_mainView, 1);
        m_device->setDrawBuffer(STEREO_BACK);
    } else {
        renderView(m_mainView, 0);
    }
    profiler.closeSection(profilersection::RenderGeometry);

    profiler.openSection(profilersection::DebugRendering);
    // Lines are only collected when someone asked for them (the debug
    // view, or a subsystem's own debug switch).
    if (m_debugLines.getLineCount() > 0) {
        const std::vector<Vector3>& points = m_debugLines.getPoints();
        m_device->drawLines(&points[0].x, sizeof(Vector3), m_debugLines.getColors().data(), 4 * sizeof(float),
                            static_cast<int>(m_debugLines.getLineCount()), 1.0f);
    }
    // Lines are cleared every frame, drawn or not, so they never carry into the next frame.
    m_debugLines.clear();
    m_shadowMapView.draw(*m_device, width, height);
    profiler.closeSection(profilersection::DebugRendering);
}

void SceneRenderer::setUpCamera(Camera& camera, float aspect, int eye) {
    Matrix4 world = camera.getWorldTransform();
    Vector3 position = world.getTranslation();
    const float n = camera.getNearClip(), f = camera.getFarClip();
    Matrix4 projected;
    // Eye 0 is the mono camera with a symmetric perspective projection.
    if (eye == 0) {
        projected = projection::perspective(camera.getFovy(), aspect, n, f);
    } else {
        // The eye is moved by half the eye separation along the camera's x axis, and the
        // near-plane window is shifted by d*n/focal. For example, with separation 0.06, eye -1, n
        // 0.1 and focal 2: d is -0.03, so both left and right move by +0.0015.
        const float d = 0.5f * camera.getEyeSeparation() * static_cast<float>(eye);
        position += world.getColumn(0) * d;
        world.setTranslation(position);
        const float top = n * std::tan(camera.getFovy() * kDegToRad * 0.5f);
        float right = top * aspect;
        float left = -right;
        // The focal distance is clamped to at least the near clip.
        const float focal = std::max(camera.getFocalDistance(), n);
        left -= d * n / focal;
        right -= d * n / focal;
        projected = projection::frustum(left, right, -top, top, n, f);
    }
    Matrix4 view;
    // A camera transform with no affine inverse gives an identity view.
    if (!world.inverseAffine(view)) view.setIdentity();
    m_device->setViewMatrix(view.data());
    m_device->setProjectionMatrix(projected.data());
    RenderContext::instance().setFrameMatrices(view, projected);
    m_mainView.setCamera(view, projected, position);
    // These settings mark this as the main view: every object, normal culling, and both
    // reflections and depth-blend maps collected.
    m_mainView.objectMask = 0xffffffffu;
    m_mainView.invertCulling = false;
    m_mainView.rendersReflections = true;
    m_mainView.collectsDepthBlendMaps = true;
}

void SceneRenderer::collect(RenderView& view) {
    // The lists are emptied before the root check, so a missing root leaves the view empty rather
    // than stale.
    view.clearLists();
    view.statistics = &m_statistics;
    view.shadowQuality = m_shadowQuality;
    m_visibility.globalCullOverride = m_switches.globalCullOverride;
    m_visibility.globalClipDistance = m_switches.globalClipDistance;
    // Debug lines are collected only outside auxiliary views.
    m_visibility.debugRendering = m_debugRendering && !m_auxViews->isInAuxView();
    m_visibility.debugLines = &m_debugLines;
    view.frameInfo.frameNumber = m_frame;
    view.frameInfo.frameTimeMs = m_frameTimeMs;
    view.frameInfo.debugLines = m_visibility.debugRendering ? &m_debugLines : nullptr;
    RawTransformGroup* root = asRawTransformGroup(RenderContext::instance().getRootNode());
    if (!root) return;
    VisibilityWalker walker(m_visibility);
    walker.collectVisibleNodesAndLights(view, *root);
    m_auxViews->placeMovedShape(view);
}

void SceneRenderer::prepareLights(RenderView& view) {
    if (!view.lights.empty()) lightpasses::sortLights(view.lights.data(), static_cast<int>(view.lights.size()));
    // The shadow list holds positions in the light list: take them anew
    // from the sorted list.
    view.shadowLights.clear();
    // Sorting reorders the lights, so the shadow indices must be rebuilt after it. A light that
    // casts shadow maps is listed when the view's quality is non-zero. Otherwise, its shadow data
    // is dropped if it no longer casts or the renderer's quality is 0.
    for (size_t i = 0; i < view.lights.size(); ++i) {
        LightSource& light = *view.lights[i].light;
        if ((light.getParameters().flags & LightParameters::FLAG_CAST_SHADOW_MAP) && view.shadowQuality != 0.0f)
            view.shadowLights.push_back(static_cast<int>(i));
        else if (light.getShadowData() &&
                 (!(light.getParameters().flags & LightParameters::FLAG_CAST_SHADOW_MAP) || m_shadowQuality == 0.0f))
            light.setShadowData(nullptr);  // its map is no longer drawn anywhere: free the texture
    }
    // Each call takes a fresh version number, so anything keyed on the previous list can tell that
    // it changed.
    view.lightListVersion = ++m_lightListVersion;
}

void SceneRenderer::fillFrameState(const RenderView& view) {
    MaterialFrameState& s = m_frameState;
    s.view = view.view;
    s.projection = view.projection;
    s.cameraPosition = view.cameraPosition;
    // The depth scale defaults to 1; renderShadowCasters overrides it for light views.
    s.depthScale = 1.0f;
    s.timeMs = m_timeMs;
    s.ambientColor = m_ambient;
    s.fogMode = m_fog.mode;
    s.fogStartOrDensity = m_fog.startOrDensity;
    s.fogEnd = m_fog.end;
    s.fogColor = m_fog.color;
    s.volumeFogMode = m_volumeFog.mode;
    s.volumeFogStartOrDensity = m_volumeFog.startOrDensity;
    s.volumeFogEnd = m_volumeFog.end;
    s.volumeFogYPlane = m_volumeFog.yPlane;
    s.volumeFogColor = m_volumeFog.color;
    const float* depthBlend = m_auxViews->getDepthBlendInfo();
    // The four depth-blend values are copied, along with the refraction texture, so materials read
    // this frame's auxiliary results.
    std::copy(depthBlend, depthBlend + 4, s.depthBlendMapRenderingInfo);
    s.refractionTexture = m_auxViews->getRefractionTexture();
}

void SceneRenderer::renderView(RenderView& view, int viewIndex) {
    m_viewIndex = viewIndex;
    ++m_statistics.views;
    collect(view);
    prepareLights(view);
    // Depth-blend maps are drawn after lights are prepared and before the frame state is filled,
    // so the frame state picks up their info.
    if (view.collectsDepthBlendMaps) m_auxViews->renderDepthBlendMaps(view);
    fillFrameState(view);

    bool shadowsDone = false;
    // The loop starts at 1, so stage 0 is never drawn here.
    for (int s = 1; s < RenderStage::kCount; ++s) {
        const RenderStage& stage = m_stages[s];
        switch (stage.type) {
            case RenderStage::TYPE_MARKER:
                if (view.rendersReflections) m_auxViews->renderReflections(view);
                break;
            case RenderStage::TYPE_SHADOW_MAP:
                // Stages 2 and 3 are both shadow-map stages. The generator runs once, at the first
                // one, with that stage's index, and the flag skips the second. It is skipped when
                // shadow quality is 0 or no light casts.
                if (!shadowsDone && m_shadowGenerator && m_shadowQuality != 0.0f && !view.shadowLights.empty())
                    m_shadowGenerator->generate(view, s);
                shadowsDone = true;
                break;
            case RenderStage::TYPE_REFRACTION: m_auxViews->renderRefraction(view); break;
            default: renderQueueStage(view, stage, false, true); break;
        }
    }
    // The device is returned to default state once all stages are done.
    restoreState();
}

// ---- queues -----------------------------------------------------------------------------------

void SceneRenderer::setClearColor(const Vector3& color) {
    // The frame's clear colour lives in the first lit stage, the stage that clears colour and
    // depth before lit drawing. Only rgb is set.
    float* clear = m_stages[RenderStage::kFirstLitStage].clearColor;
    clear[0] = color.x;
    clear[1] = color.y;
    clear[2] = color.z;
}

Vector3 SceneRenderer::getClearColor() const {
    const float* clear = m_stages[RenderStage::kFirstLitStage].clearColor;
    return Vector3(clear[0], clear[1], clear[2]);
}

void SceneRenderer::renderQueueStage(RenderView& view, const RenderStage& stage, bool refractive, bool clear) {
    RenderQueue::Settings settings;
    settings.shaders = m_shaderSource;
    settings.fogMode = m_fog.mode;
    settings.volumeFogMode = m_volumeFog.mode;
    settings.shadowQuality = m_shadowQuality;
    settings.frame = m_frame;
    settings.depthBlendRendering = m_auxViews->isDepthBlendRendering();
    // Sections of the queue: shadow generation, refractive shapes or the rest.
    using namespace profilersection;
    // The build, sort and draw sections sit next to each other for each case, so build+1 and
    // build+2 select the matching sort and draw sections.
    const int build = m_drawingShadowCasters ? BuildRenderQueuesShadowGen
                      : refractive           ? BuildRenderQueuesRefractive
                                             : BuildRenderQueues;
    Profiler::instance().openSection(build);
    m_queue.build(view, stage, refractive ? view.refractiveShapes : view.shapes, settings);
    Profiler::instance().closeSection(build);
    {
        ProfileScope section(build + 1);  // the matching sort section
        // Sorting by distance is used only for blended-only stages (stage 7).
        m_queue.sort(stage.switches.blendedOnly, m_switches.sortGeometry);
    }
    // Stage state, including the clear, is applied even when the queue is empty, so the stage
    // still clears.
    applyStageState(view, stage, clear);
    if (!m_queue.empty()) {
        ProfileScope section(build + 2);  // the matching draw section
        m_queue.draw(*m_device, m_frameState, m_statistics);
    }
    // Colour writes, alpha test and fill mode are reset after each stage so the next stage starts
    // from solid fill and full writes.
    m_device->setColorWriteMask(true, true, true, true);
    m_device->setAlphaTest(COMPARE_ALWAYS, 0.0f);
    if (stage.fillMode != FILL_SOLID) m_device->setFillMode(FILL_SOLID);
    // Clearing keeps the queue's storage for the next stage or view.
    m_queue.clear();
}

void SceneRenderer::applyStageState(const RenderView& view, const RenderStage& stage, bool clear) {
    // Write masks are opened before clearing. Otherwise, a previous stage's mask, such as stage
    // 7's disabled depth write, would block the clear.
    if (clear && stage.clearFlags) {
        // Clears obey the write masks.
        m_device->setColorWriteMask(true, true, true, true);
        m_device->enableDepthWrite();
        m_device->clear(stage.clearFlags, stage.clearColor, stage.clearDepth, stage.clearStencil);
    }
    m_device->setColorWriteMask(stage.colorWrite[0], stage.colorWrite[1], stage.colorWrite[2], stage.colorWrite[3]);
    if (stage.depthWrite) m_device->enableDepthWrite();
    else m_device->disableDepthWrite();
    if (stage.depthFunc == COMPARE_ALWAYS) {
        m_device->disableDepthTest();
    } else {
        m_device->enableDepthTest();
        m_device->setDepthFunc(stage.depthFunc);
    }
    // No blending is expressed as ONE/ZERO.
    if (stage.blending) m_device->setBlendFunc(stage.blendSrc, stage.blendDst);
    else m_device->setBlendFunc(BLEND_ONE, BLEND_ZERO);
    m_device->setCullMode(stage.cullMode);
    m_device->setInvertCulling(view.invertCulling);
    if (stage.fillMode != FILL_SOLID) m_device->setFillMode(stage.fillMode);
}

void SceneRenderer::restoreState() {
    // These are the same defaults RenderStage starts from: full colour writes, depth write,
    // less-or-equal depth, no blending and back-face culling.
    m_device->setColorWriteMask(true, true, true, true);
    m_device->enableDepthWrite();
    m_device->setDepthFunc(COMPARE_LESS_EQUAL);
    m_device->setBlendFunc(BLEND_ONE, BLEND_ZERO);
    m_device->setInvertCulling(false);
    m_device->setCullMode(CULL_BACK);
}

void SceneRenderer::renderShadowCasters(RenderView& lightView, const RenderStage& stage, float depthScale) {
    // The camera's frame state is saved because fillFrameState overwrites it with the light view.
    // It is restored after the casters are drawn.
    const MaterialFrameState saved = m_frameState;
    fillFrameState(lightView);
    m_frameState.depthScale = depthScale;
    // The flag selects the shadow-generation profile sections in renderQueueStage.
    m_drawingShadowCasters = true;
    renderQueueStage(lightView, stage, false, true);
    m_drawingShadowCasters = false;
    m_frameState = saved;
}
