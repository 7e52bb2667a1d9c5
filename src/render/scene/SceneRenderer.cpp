#include "render/scene/SceneRenderer.h"

#include "render/scene/RenderTargetScope.h"

#include "base/3d/PixelFormatUtil.h"
#include "base/util/Log.h"
#include "render/device/IRenderDevice.h"
#include "render/device/ITextureObject.h"
#include "render/scene/ShadowMapGenerator.h"
#include "render/scene/ShapeRenderData.h"
#include "render/shader/Material.h"
#include "render/shader/MaterialCache.h"
#include "render/shader/Shader.h"
#include "render/shader/ShaderBuilder.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kDegToRad = 3.1415927f / 180.0f;
const unsigned kRenderTargetUsage = 16;
const int kMinMapSize = 16;
const int kMaxMapSize = 2048;
// Depth-blend maps made per frame at most; the rest follow in later
// frames (a scene full of them must not stall its first frame).
const int kMaxDepthBlendMapsPerFrame = 8;
const float kDepthBlendCameraHeight = 10.0f;

SceneRenderer* g_instance = nullptr;

class BuilderShaderSource : public IShaderSource {
public:
    explicit BuilderShaderSource(ShaderBuilder* builder) : m_builder(builder) {}
    bool findShaders(const ShaderKey& key, Shader*& vs, Shader*& fs) override {
        return m_builder->findShaders(key, vs, fs);
    }

private:
    ShaderBuilder* m_builder;
};

float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

int clampMapSize(int size, IRenderDevice& device) {
    int limit = device.getMaxTextureSize();
    if (limit <= 0 || limit > kMaxMapSize) limit = kMaxMapSize;
    return std::max(kMinMapSize, std::min(size, limit));
}

ITextureObject* createMapTexture(IRenderDevice& device, int size) {
    TextureDesc d;
    d.width = d.height = size;
    d.format = PF_BYTE_RGBA32;
    d.usage = kRenderTargetUsage;
    d.minFilter = d.magFilter = FILTER_LINEAR;
    d.wrapS = d.wrapT = d.wrapR = WRAP_CLAMP_TO_EDGE;
    return device.createTexture(d);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

namespace {
// Shadow maps are colour maps (depth packed into red and green): our shader
// layer samples every texture through a plain sampler, and a depth texture
// in compare mode reads through one as 0 on some drivers.
constexpr bool kColorShadowMaps = true;
}  // namespace

SceneRenderer::SceneRenderer(IRenderDevice* device, const std::string& profileShaderCacheDirectory)
    : m_device(device) {
    if (m_device) {
        const PixelFormat candidates[] = {PF_DEPTH32, PF_DEPTH24, PF_DEPTH16, PF_SHORT_RGBA64, PF_FLOAT_RGBA64};
        m_shadowFormat = m_device->findRenderTargetFormat(0, 0, candidates, 5);
        const PixelFormat cubeCandidates[] = {PF_SHORT_RGBA64, PF_FLOAT_RGBA64};
        m_cubeShadowFormat = m_device->findRenderTargetFormat(24, 0, cubeCandidates, 2);
    }
    m_depthShadowMaps = PixelFormatUtil::isDepth(m_shadowFormat);
    m_stages = buildRenderStages(m_depthShadowMaps);
    if (m_device) {
        m_ownShadowGenerator.reset(new ShadowMapGenerator(*this, *m_device));
        m_shadowGenerator = m_ownShadowGenerator.get();
    }

    if (!profileShaderCacheDirectory.empty() && m_device) {
        ShaderBuilder* builder = ShaderBuilder::getInstance();
        if (!builder) {
            builder = ShaderBuilder::create(m_device, profileShaderCacheDirectory, kColorShadowMaps);
            if (builder) {
                m_ownBuilder = builder;
                ShaderBuilder::setInstance(builder);
            }
        } else {
            builder->setUseColorShadowMaps(kColorShadowMaps);
        }
        if (builder) {
            m_builderSource.reset(new BuilderShaderSource(builder));
            m_shaderSource = m_builderSource.get();
        }
        MaterialCache::setContext(m_device, builder);
        setSceneMaterialFactory(MaterialCache::createSceneMaterial);
        setSceneRenderDevice(m_device);
    }
    g_instance = this;
}

SceneRenderer::~SceneRenderer() {
    for (auto& entry : m_renderTextures) delete entry.second;
    for (RefractionCopy* copy : {&m_refraction, &m_auxRefraction}) {
        delete copy->target;
        delete copy->texture;
    }
    if (m_ownBuilder) {
        if (ShaderBuilder::getInstance() == m_ownBuilder) ShaderBuilder::setInstance(nullptr);
        MaterialCache::setContext(m_device, nullptr);
        delete m_ownBuilder;
    }
    if (g_instance == this) g_instance = nullptr;
}

SceneRenderer* SceneRenderer::getInstance() { return g_instance; }

int SceneRenderer::parseFogMode(const char* mode) {
    if (!mode) return 0;
    if (std::strcmp(mode, "linear") == 0) return 1;
    if (std::strcmp(mode, "exp") == 0) return 2;
    if (std::strcmp(mode, "exp2") == 0) return 3;
    return 0;
}

void SceneRenderer::setFog(int mode, float startOrDensity, float end, const Vector3& color) {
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

// ---- matrices -------------------------------------------------------------------------------

Matrix4 SceneRenderer::perspective(float fovyDegrees, float aspect, float n, float f) {
    Matrix4 m;
    for (float& v : m.m) v = 0.0f;
    const float t = 1.0f / std::tan(fovyDegrees * kDegToRad * 0.5f);
    m[0] = t / aspect;
    m[5] = t;
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    return m;
}

Matrix4 SceneRenderer::frustum(float l, float r, float b, float t, float n, float f) {
    Matrix4 m;
    for (float& v : m.m) v = 0.0f;
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    return m;
}

Matrix4 SceneRenderer::mirrorMatrix(const Vector3& n, const Vector3& origin) {
    Matrix4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r[c * 4 + row] = (c == row ? 1.0f : 0.0f) - 2.0f * n[row] * n[c];
    const float d = -n.dot(origin);
    r.setTranslation(n * (-2.0f * d));
    return r;
}

Matrix4 SceneRenderer::obliqueProjection(const Matrix4& projection, const Matrix4& mirroredView, const Vector3& normal,
                                         const Vector3& origin) {
    const Vector3 n = mirroredView.transformDirection(normal).normalized();
    const Vector3 p = mirroredView.transformPoint(origin);
    float c[4] = {n.x, n.y, n.z, -n.dot(p)};
    if (c[3] > 0.0f)
        for (float& v : c) v = -v;
    Matrix4 m = projection;
    if (m[0] == 0.0f || m[5] == 0.0f || m[14] == 0.0f) return m;
    const float q[4] = {(sign(c[0]) + m[8]) / m[0], (sign(c[1]) + m[9]) / m[5], -1.0f, (1.0f + m[10]) / m[14]};
    const float dot = c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3];
    if (dot == 0.0f) return m;
    const float s = 2.0f / dot;
    m[2] = s * c[0];
    m[6] = s * c[1];
    m[10] = s * c[2] + 1.0f;
    m[14] = s * c[3];
    return m;
}

// ---- the frame ------------------------------------------------------------------------------

void SceneRenderer::render(int width, int height, float aspect) {
    RenderContext& context = RenderContext::instance();
    Camera* camera = context.getCamera();
    if (!m_device || !camera || !asRawTransformGroup(context.getRootNode())) return;

    begin("Camera Setup");
    ++m_frame;
    m_width = width;
    m_height = height;
    m_aspect = aspect;
    m_device->setViewport(0, 0, width, height);
    context.setViewportSize(width, height);
    m_statistics.reset();
    m_reflectionsThisFrame = 0;
    m_depthBlendMapsThisFrame = 0;
    const int firstEye = m_invertStereo ? 1 : -1;
    setUpCamera(*camera, aspect, m_stereo ? firstEye : 0);
    end("Camera Setup");

    begin("Render Geometry");
    m_device->enableDepthTest();
    if (m_stereo) {
        m_device->setDrawBuffer(STEREO_BACK_LEFT);
        renderView(m_mainView, 0);
        setUpCamera(*camera, aspect, -firstEye);
        m_device->setDrawBuffer(STEREO_BACK_RIGHT);
        renderView(m_mainView, 1);
        m_device->setDrawBuffer(STEREO_BACK);
    } else {
        renderView(m_mainView, 0);
    }
    end("Render Geometry");

    begin("Debug Rendering");
    if (m_debugRendering && m_debugLines.getLineCount() > 0) {
        const std::vector<Vector3>& points = m_debugLines.getPoints();
        m_device->setImmediateColor(1.0f, 1.0f, 0.0f, 1.0f);
        m_device->drawLines(&points[0].x, sizeof(Vector3), nullptr, 0, static_cast<int>(m_debugLines.getLineCount()),
                            1.0f);
    }
    m_debugLines.clear();
    end("Debug Rendering");
}

void SceneRenderer::setUpCamera(Camera& camera, float aspect, int eye) {
    Matrix4 world = camera.getWorldTransform();
    Vector3 position = world.getTranslation();
    const float n = camera.getNearClip(), f = camera.getFarClip();
    Matrix4 projection;
    if (eye == 0) {
        projection = perspective(camera.getFovy(), aspect, n, f);
    } else {
        const float d = 0.5f * camera.getEyeSeparation() * static_cast<float>(eye);
        position += world.getColumn(0) * d;
        world.setTranslation(position);
        const float top = n * std::tan(camera.getFovy() * kDegToRad * 0.5f);
        float right = top * aspect;
        float left = -right;
        const float focal = std::max(camera.getFocalDistance(), n);
        left -= d * n / focal;
        right -= d * n / focal;
        projection = frustum(left, right, -top, top, n, f);
    }
    Matrix4 view;
    if (!world.inverseAffine(view)) view.setIdentity();
    m_device->setViewMatrix(view.data());
    m_device->setProjectionMatrix(projection.data());
    RenderContext::instance().setFrameMatrices(view, projection);
    m_mainView.setCamera(view, projection, position);
    m_mainView.objectMask = 0xffffffffu;
    m_mainView.invertCulling = false;
    m_mainView.rendersReflections = true;
    m_mainView.collectsDepthBlendMaps = true;
}

void SceneRenderer::collect(RenderView& view) {
    view.clearLists();
    view.statistics = &m_statistics;
    view.shadowQuality = m_shadowQuality;
    m_visibility.globalCullOverride = m_switches.globalCullOverride;
    m_visibility.globalClipDistance = m_switches.globalClipDistance;
    m_visibility.debugRendering = m_debugRendering && !m_inAuxView;
    m_visibility.debugLines = &m_debugLines;
    RawTransformGroup* root = asRawTransformGroup(RenderContext::instance().getRootNode());
    if (!root) return;
    VisibilityWalker walker(m_visibility);
    walker.collectVisibleLights(view, *root);
    walker.collectVisibleNodes(view, *root, false, view.cameraPosition);
    if (m_movedShape)
        for (VisibleShape& v : view.shapes)
            if (v.shape == m_movedShape) v.world = &m_movedWorld;
}

void SceneRenderer::prepareLights(RenderView& view) {
    if (!view.lights.empty()) lightpasses::sortLights(view.lights.data(), static_cast<int>(view.lights.size()));
    view.lightListVersion = ++m_lightListVersion;
}

void SceneRenderer::fillFrameState(const RenderView& view) {
    MaterialFrameState& s = m_frameState;
    s.view = view.view;
    s.projection = view.projection;
    s.cameraPosition = view.cameraPosition;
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
    std::copy(m_depthBlendInfo, m_depthBlendInfo + 4, s.depthBlendMapRenderingInfo);
    s.refractionTexture = m_refractionTexture;
}

void SceneRenderer::renderView(RenderView& view, int viewIndex) {
    m_viewIndex = viewIndex;
    begin("Visibility");
    collect(view);
    prepareLights(view);
    end("Visibility");
    if (view.collectsDepthBlendMaps) renderDepthBlendMaps(view);
    fillFrameState(view);

    bool shadowsDone = false;
    for (int s = 1; s < RenderStage::kCount; ++s) {
        const RenderStage& stage = m_stages[s];
        switch (stage.type) {
        case RenderStage::TYPE_MARKER:
            if (view.rendersReflections) renderReflections(view);
            break;
        case RenderStage::TYPE_SHADOW_MAP:
            if (!shadowsDone && m_shadowGenerator && m_shadowQuality != 0.0f && !view.shadowLights.empty())
                m_shadowGenerator->generate(view, s);
            shadowsDone = true;
            break;
        case RenderStage::TYPE_REFRACTION:
            renderRefraction(view);
            break;
        default:
            renderQueueStage(view, stage, false, true);
            break;
        }
    }
    restoreState();
}

// ---- queues -----------------------------------------------------------------------------------

void SceneRenderer::renderQueueStage(RenderView& view, const RenderStage& stage, bool refractive, bool clear) {
    begin(refractive ? "Build Render Queues-Refract. Shapes" : "Build Render Queues");
    buildQueue(view, stage, refractive ? view.refractiveShapes : view.shapes);
    end(refractive ? "Build Render Queues-Refract. Shapes" : "Build Render Queues");
    begin(refractive ? "Sort Render Queues-Refract. Shapes" : "Sort Render Queues");
    sortQueue(stage.switches.blendedOnly);
    end(refractive ? "Sort Render Queues-Refract. Shapes" : "Sort Render Queues");
    applyStageState(view, stage, clear);
    if (!m_queue.empty()) {
        const char* label = refractive ? "Render Queue - Refractive Shapes" : "Render Queue";
        begin(label);
        drawQueue(view);
        end(label);
    }
    m_device->setColorWriteMask(true, true, true, true);
    m_device->setAlphaTest(COMPARE_ALWAYS, 0.0f);
    if (stage.fillMode != FILL_SOLID) m_device->setFillMode(FILL_SOLID);
    m_queue.clear();
    m_order.clear();
}

void SceneRenderer::buildQueue(RenderView& view, const RenderStage& stage, const std::vector<VisibleShape>& shapes) {
    m_queue.clear();
    const VisibleLight* lights = view.lights.empty() ? nullptr : view.lights.data();
    const int numLights = static_cast<int>(view.lights.size());
    for (const VisibleShape& v : shapes) {
        if (stage.lightMode == RenderStage::LIGHTS_NONE) {
            addItems(view, stage, v, nullptr);
            continue;
        }
        ShapeRenderData& data = ShapeRenderData::of(*v.shape);
        if (data.lightListVersion != view.lightListVersion) {
            lightpasses::select(lights, numLights, v.shape->getWorldBounds(BOUNDS_GEOMETRY), v.shape->getShapeFlags(),
                                v.distance, m_shadowQuality, data.passes);
            data.lightListVersion = view.lightListVersion;
        }
        // A shadowed pass reads this frame's map of its light (none when
        // the map could not be made: then it is lit unshadowed).
        for (int i = 0; i < data.passes.numPasses; ++i)
            if (data.passes.passes[i].shadowed) ShadowMapGenerator::fillLight(data.passes.passes[i].lights[0], m_frame);
        const ShapeLightPasses& p = data.passes;
        const bool unlitToo = stage.lightMode == RenderStage::LIGHTS_PASSES_OR_UNLIT;
        switch (stage.lightCountFilter) {
        case RenderStage::FIRST_PASS:
            if (p.numPasses > 0)
                addItems(view, stage, v, &p.passes[0]);
            else if (unlitToo)
                addItems(view, stage, v, nullptr);
            break;
        case RenderStage::FURTHER_PASSES:
            for (int i = 1; i < p.numPasses; ++i) addItems(view, stage, v, &p.passes[i]);
            break;
        default:
            if (p.numPasses == 0 && unlitToo) addItems(view, stage, v, nullptr);
            for (int i = 0; i < p.numPasses; ++i) addItems(view, stage, v, &p.passes[i]);
            break;
        }
    }
}

void SceneRenderer::addItems(RenderView&, const RenderStage& stage, const VisibleShape& v, const LightPass* pass) {
    Shape* shape = v.shape;
    Geometry* geometry = shape->getGeometry();
    if (!geometry) return;
    const std::vector<RefCounted*>& materials = shape->getMaterials();
    const int subsets = std::min(geometry->getNumSubsets(), static_cast<int>(materials.size()));
    ShapeRenderData* data = static_cast<ShapeRenderData*>(shape->getRenderObject());
    for (int i = 0; i < subsets; ++i) {
        Material* material = asMaterial(materials[i]);
        if (!material) continue;
        const int level = material->getLevel(v.distance);
        if (level < 0 || !material->admitsStage(stage.switches, level)) continue;
        ShaderKey key = material->getStageKey(stage.switches, level, m_fog.mode, m_volumeFog.mode);
        if (pass && stage.switches.writesAllColour) {
            materiallights::setKeyLightCounts(key, pass->lights, pass->numLights);
            if (pass->shadowed && pass->lights[0].shadowMap) {
                key.w[2] |= ShaderKey::DEPTH_SHADOW_MAP;
                int log2 = 0;
                while ((2 << log2) <= pass->lights[0].shadowMap->getWidth() && log2 < 15) ++log2;
                key.setShadowMapSizeLog2(log2);
            }
        }
        const uint32_t flags = shape->getShapeFlags();
        if ((flags & Shape::SKINNED) && !shape->getBones().empty()) key.w[2] |= ShaderKey::SKINNING;
        if ((flags & Shape::VERTEX_COLORS) || (geometry->getAttributeFlags() & Geometry::ATTRIBUTE_COLORS))
            key.w[2] |= ShaderKey::VERTEX_COLOR;
        if (m_depthBlendRendering) key.w[3] |= ShaderKey::DEPTH_BLEND_MAP_RENDERING;
        Shader* vs = nullptr;
        Shader* fs = nullptr;
        if (!m_shaderSource || !m_shaderSource->findShaders(key, vs, fs) || !vs || !fs) continue;
        RenderItem item;
        item.shape = shape;
        item.material = material;
        item.vertexShader = vs;
        item.fragmentShader = fs;
        item.vertexBuffer = geometry->getVertexBuffer();
        item.world = v.world;
        item.pass = pass;
        item.distance = v.distance;
        item.subset = i;
        item.level = level;
        item.reflection = nullptr;
        item.depthBlend = nullptr;
        if (data) {
            if (material->hasReflectionMap() && !material->isReflectionMapCube())
                item.reflection = data->findReflection(material);
            if (material->hasDepthBlendMap()) item.depthBlend = data->findDepthBlend(material);
        }
        m_queue.push_back(item);
    }
}

void SceneRenderer::sortQueue(bool byDistance) {
    m_order.clear();
    for (RenderItem& item : m_queue) m_order.push_back(&item);
    if (!byDistance && !m_switches.sortGeometry) return;
    auto byState = [](const RenderItem* a, const RenderItem* b) {
        if (a->vertexShader != b->vertexShader) return a->vertexShader < b->vertexShader;
        if (a->fragmentShader != b->fragmentShader) return a->fragmentShader < b->fragmentShader;
        if (a->vertexBuffer != b->vertexBuffer) return a->vertexBuffer < b->vertexBuffer;
        // Then by material, so that equal programs bind each material once.
        return a->material < b->material;
    };
    if (byDistance) {
        std::stable_sort(m_order.begin(), m_order.end(), [&](const RenderItem* a, const RenderItem* b) {
            if (a->distance != b->distance) return a->distance > b->distance;
            return byState(a, b);
        });
    } else {
        std::stable_sort(m_order.begin(), m_order.end(), byState);
    }
}

void SceneRenderer::drawQueue(RenderView&) {
    Shader* vs = nullptr;
    Shader* fs = nullptr;
    Material* material = nullptr;
    int level = -1;
    for (RenderItem* item : m_order) {
        bool programsChanged = false;
        if (item->vertexShader != vs) {
            vs = item->vertexShader;
            m_device->bindVertexShader(vs->getProgram());
            programsChanged = true;
        }
        if (item->fragmentShader != fs) {
            fs = item->fragmentShader;
            m_device->bindFragmentShader(fs->getProgram());
            programsChanged = true;
        }
        if (item->material != material || programsChanged || item->level != level) {
            if (material) material->unbind();
            material = item->material;
            level = item->level;
            material->bind(vs, fs, m_frameState, level);
            m_statistics.materials += 1;
        }
        begin("Model Parameters");
        MaterialObjectState object;
        object.shape = item->shape;
        object.modelMatrix = *item->world;
        object.lights = item->pass ? item->pass->lights : nullptr;
        object.numLights = item->pass ? item->pass->numLights : 0;
        object.reflectionTexture = item->reflection;
        object.depthBlendTexture = item->depthBlend;
        material->setParameters(object, m_frameState);
        end("Model Parameters");
        begin("Render Call");
        item->shape->getGeometry()->drawSubset(*m_device, item->subset, m_statistics);
        end("Render Call");
    }
    if (material) material->unbind();
    m_device->setVertexBuffer(nullptr);
    m_device->setIndexBuffer(nullptr);
    m_device->unbindVertexShader();
    m_device->unbindFragmentShader();
}

void SceneRenderer::applyStageState(const RenderView& view, const RenderStage& stage, bool clear) {
    if (clear && stage.clearFlags) {
        // Clears obey the write masks.
        m_device->setColorWriteMask(true, true, true, true);
        m_device->enableDepthWrite();
        m_device->clear(stage.clearFlags, stage.clearColor, stage.clearDepth, stage.clearStencil);
    }
    m_device->setColorWriteMask(stage.colorWrite[0], stage.colorWrite[1], stage.colorWrite[2], stage.colorWrite[3]);
    if (stage.depthWrite)
        m_device->enableDepthWrite();
    else
        m_device->disableDepthWrite();
    if (stage.depthFunc == COMPARE_ALWAYS) {
        m_device->disableDepthTest();
    } else {
        m_device->enableDepthTest();
        m_device->setDepthFunc(stage.depthFunc);
    }
    if (stage.blending)
        m_device->setBlendFunc(stage.blendSrc, stage.blendDst);
    else
        m_device->setBlendFunc(BLEND_ONE, BLEND_ZERO);
    m_device->setCullMode(stage.cullMode);
    m_device->setInvertCulling(view.invertCulling);
    if (stage.fillMode != FILL_SOLID) m_device->setFillMode(stage.fillMode);
}

void SceneRenderer::restoreState() {
    m_device->setColorWriteMask(true, true, true, true);
    m_device->enableDepthWrite();
    m_device->setDepthFunc(COMPARE_LESS_EQUAL);
    m_device->setBlendFunc(BLEND_ONE, BLEND_ZERO);
    m_device->setInvertCulling(false);
    m_device->setCullMode(CULL_BACK);
}

void SceneRenderer::renderShadowCasters(RenderView& lightView, const RenderStage& stage) {
    const MaterialFrameState saved = m_frameState;
    fillFrameState(lightView);
    renderQueueStage(lightView, stage, false, true);
    m_frameState = saved;
}

// ---- refraction -----------------------------------------------------------------------------

void SceneRenderer::renderRefraction(RenderView& view) {
    if (view.refractiveShapes.empty()) return;
    IRenderTarget* target = m_device->getRenderTarget();
    int x = 0, y = 0, w = 0, h = 0;
    m_device->getViewport(x, y, w, h);
    if (target) {
        w = target->getWidth();
        h = target->getHeight();
    }
    if (w <= 0 || h <= 0) return;
    RefractionCopy& copy = m_inAuxView ? m_auxRefraction : m_refraction;
    if (!copy.texture || w != copy.width || h != copy.height) {
        delete copy.target;
        delete copy.texture;
        copy.target = nullptr;
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.format = PF_BYTE_RGBA32;
        d.usage = kRenderTargetUsage;
        d.wrapS = d.wrapT = d.wrapR = WRAP_CLAMP_TO_EDGE;
        copy.texture = m_device->createTexture(d);
        if (copy.texture) {
            RenderTextureDesc rd;
            rd.colourTexture = copy.texture;
            copy.target = m_device->createRenderTexture(rd);
        }
        copy.width = w;
        copy.height = h;
        if (!m_inAuxView) m_refractionTexture = copy.texture;
    }
    if (copy.target) m_device->copyToTexture(0, 0, w, h, copy.target, 0, 0, w, h);
    m_frameState.refractionTexture = copy.texture;
    for (int s = 1; s < RenderStage::kCount; ++s)
        if (m_stages[s].type == RenderStage::TYPE_RENDER_QUEUE) renderQueueStage(view, m_stages[s], true, false);
}

// ---- views into textures ----------------------------------------------------------------------

IRenderTexture* SceneRenderer::renderTextureFor(int size, bool depth) {
    const int slot = depth ? size : -size;
    auto it = m_renderTextures.find(slot);
    if (it != m_renderTextures.end()) return it->second;
    ITextureObject* first = createMapTexture(*m_device, size);
    if (!first) return nullptr;
    RenderTextureDesc rd;
    rd.colourTexture = first;
    rd.hasDepth = depth;
    rd.depthBits = 1;  // 24 bits
    IRenderTexture* target = m_device->createRenderTexture(rd);
    if (target) target->detachTexture(0);
    delete first;
    m_renderTextures[slot] = target;  // null too: not tried again
    return target;
}

void SceneRenderer::renderReflections(RenderView& view) {
    for (const VisibleShape& v : view.shapes) {
        for (RefCounted* m : v.shape->getMaterials()) {
            Material* material = asMaterial(m);
            if (!material || !material->hasReflectionMap() || material->isReflectionMapCube()) continue;
            ShapeRenderData& data = ShapeRenderData::of(*v.shape);
            if (data.reflectionFrame == m_frame) break;  // the other eye reuses it
            if (m_reflectionsThisFrame >= kMaxPlanarReflectionsPerFrame) return;
            ++m_reflectionsThisFrame;
            renderReflection(view, v, *material);
            data.reflectionFrame = m_frame;
            break;  // one mirror plane per shape
        }
    }
    // The nested views replaced the light list version the shapes hold.
    view.lightListVersion = ++m_lightListVersion;
    fillFrameState(view);
}

void SceneRenderer::renderReflection(RenderView& view, const VisibleShape& v, Material& material) {
    ShapeRenderData& data = ShapeRenderData::of(*v.shape);
    const int size = clampMapSize(material.getReflectionMapResolution(), *m_device);
    ITextureObject* texture = data.findReflection(&material);
    if (!texture) {
        texture = createMapTexture(*m_device, size);
        if (!texture) return;
        data.setReflection(&material, texture);
    }
    IRenderTexture* target = renderTextureFor(size, true);
    if (!target || !target->attachTexture(0, texture, 0, 0)) return;

    const Matrix4& world = *v.world;
    const Vector3 normal = world.getColumn(1).normalized();
    const Vector3 origin = world.getTranslation();
    const Matrix4 mirror = mirrorMatrix(normal, origin);
    const Matrix4 mirroredView = view.view * mirror;
    const Matrix4 projection = obliqueProjection(view.projection, mirroredView, normal, origin);

    RenderView& aux = m_auxView;
    aux.setCamera(mirroredView, projection, mirror.transformPoint(view.cameraPosition));
    aux.objectMask = static_cast<uint32_t>(material.getReflectionMapObjectMask());
    aux.invertCulling = true;
    aux.rendersReflections = false;
    aux.collectsDepthBlendMaps = false;
    renderAuxView(aux, target, size, mirroredView, projection);
}

void SceneRenderer::renderAuxView(RenderView& aux, IRenderTexture* target, int size, const Matrix4& view,
                                  const Matrix4& projection) {
    {
        RenderTargetScope scope(*m_device);
        m_device->setRenderTarget(target);
        m_device->setViewport(0, 0, size, size);
        m_device->setViewMatrix(view.data());
        m_device->setProjectionMatrix(projection.data());
        m_inAuxView = true;
        const int viewIndex = m_viewIndex;
        renderView(aux, viewIndex);
        m_viewIndex = viewIndex;
        m_inAuxView = false;
    }
    target->detachTexture(0);
}

void SceneRenderer::renderDepthBlendMaps(RenderView& view) {
    for (int list = 0; list < 2; ++list) {
        const std::vector<VisibleShape>& shapes = list == 0 ? view.shapes : view.refractiveShapes;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const VisibleShape v = shapes[i];
            for (RefCounted* m : v.shape->getMaterials()) {
                Material* material = asMaterial(m);
                if (!material || !material->hasDepthBlendMap()) continue;
                ShapeRenderData& data = ShapeRenderData::of(*v.shape);
                if (data.findDepthBlend(material)) continue;
                if (m_depthBlendMapsThisFrame >= kMaxDepthBlendMapsPerFrame) return;
                ++m_depthBlendMapsThisFrame;
                renderDepthBlendMap(v, *material);
            }
        }
    }
}

void SceneRenderer::renderDepthBlendMap(const VisibleShape& v, Material& material) {
    ShapeRenderData& data = ShapeRenderData::of(*v.shape);
    const int size = clampMapSize(material.getDepthBlendMapResolution(), *m_device);
    ITextureObject* texture = createMapTexture(*m_device, size);
    if (!texture) return;
    data.setDepthBlend(&material, texture);  // kept even when drawing fails: made once
    IRenderTexture* target = renderTextureFor(size, true);
    if (!target || !target->attachTexture(0, texture, 0, 0)) return;

    const Matrix4& world = *v.world;
    const Vector3 x = world.getColumn(0).normalized();
    const Vector3 up = world.getColumn(1).normalized();
    const Vector3 y = up.cross(x).normalized();
    // Turned -90 degrees about the first axis: the camera's -Z is the
    // shape's -Y, its Y the shape's Z.
    Matrix4 cameraWorld;
    cameraWorld.setColumn(0, x);
    cameraWorld.setColumn(1, y);
    cameraWorld.setColumn(2, up);
    cameraWorld.setTranslation(world.getTranslation() + up * kDepthBlendCameraHeight);
    Matrix4 view;
    if (!cameraWorld.inverseAffine(view)) return;
    const float c = v.shape->getWorldBounds(BOUNDS_GEOMETRY).radius() / std::sqrt(2.0f);
    Matrix4 projection;
    for (float& e : projection.m) e = 0.0f;
    if (c <= 0.0f) return;
    const float n = 1.0f, f = 1000.0f;
    projection[0] = 1.0f / c;
    projection[5] = 1.0f / c;
    projection[10] = -2.0f / (f - n);
    projection[14] = -(f + n) / (f - n);
    projection[15] = 1.0f;

    const float* d = material.getDepthBlendDistances();
    const float largest = std::max(d[0], std::max(d[1], d[2]));
    m_movedWorld = world;
    m_movedWorld.setTranslation(world.getTranslation() - up * largest);
    m_movedShape = v.shape;
    float savedClear[4];
    std::copy(m_stages[4].clearColor, m_stages[4].clearColor + 4, savedClear);
    const float blendClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(blendClear, blendClear + 4, m_stages[4].clearColor);
    m_depthBlendInfo[0] = kDepthBlendCameraHeight;
    for (int i = 0; i < 3; ++i) m_depthBlendInfo[i + 1] = d[i] != 0.0f ? 1.0f / d[i] : 0.0f;
    m_depthBlendRendering = true;

    RenderView& aux = m_auxView;
    aux.setCamera(view, projection, cameraWorld.getTranslation());
    aux.objectMask = 0xffffffffu;
    aux.invertCulling = false;
    aux.rendersReflections = false;
    aux.collectsDepthBlendMaps = false;
    renderAuxView(aux, target, size, view, projection);
    m_depthBlendRendering = false;
    m_movedShape = nullptr;
    std::copy(savedClear, savedClear + 4, m_stages[4].clearColor);
}
constexpr int SceneRenderer::kMaxPlanarReflectionsPerFrame;
