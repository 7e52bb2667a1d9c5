#pragma once
// Draws the scene graph from the active camera once per frame: camera
// set-up (mono or stereo), the light and shape walks, per-shape light
// passes, the eight render stages with generated shaders and material
// binds, planar reflections, depth-blend maps, fog and the statistics.
// Also holds the lighting and fog state scripts set.

#include "base/3d/Matrix4.h"
#include "base/3d/PixelFormat.h"
#include "render/scene/IShaderSource.h"
#include "render/scene/RenderStage.h"
#include "render/scene/RenderView.h"
#include "render/shader/MaterialRenderState.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/VisibilityWalker.h"

#include <cfloat>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Camera;
class IRenderDevice;
class IRenderTexture;
class ITextureObject;
class Material;
class ShaderBuilder;
class Shape;

// Shadow map generation for a view's shadow-casting lights (the shadow
// stages call it; without one they do nothing).
class IShadowMapGenerator {
public:
    virtual ~IShadowMapGenerator() = default;
    virtual void generate(RenderView& view, int stage) = 0;
};

class SceneRenderer {
public:
    // Console switches (the console commands point at these).
    struct Switches {
        bool sortGeometry = true;          // "sortGeometry"
        bool globalCullOverride = false;   // "globalCullOverride"
        float globalClipDistance = FLT_MAX;  // "globalClipDistance"
    };
    struct FogState {
        int mode = 0;  // 0 off, 1 linear, 2 exp, 3 exp2
        float startOrDensity = 0.0f, end = 0.0f, yPlane = 0.0f;
        Vector3 color;
    };
    // Planar reflections rendered per frame at most (each is a full extra
    // view of the scene).
    static constexpr int kMaxPlanarReflectionsPerFrame = 4;

    // `profileShaderCacheDirectory` is the profile folder + "shader_cache/".
    // When no shader builder is installed yet (ShaderBuilder::getInstance)
    // the renderer creates one there, owns it and installs it, together
    // with the material factory of the scene loader and the scene loader's
    // device. An empty directory creates no builder (tests supply a
    // shader source).
    SceneRenderer(IRenderDevice* device, const std::string& profileShaderCacheDirectory);
    ~SceneRenderer();

    // The engine's renderer (the last one created and alive), or null.
    static SceneRenderer* getInstance();

    // Once per frame with the window size and the projection's aspect.
    void render(int width, int height, float aspect);
    // The stages of one view into the current render target.
    void renderView(RenderView& view, int viewIndex);

    // ---- script and profile state ----
    void setFog(int mode, float startOrDensity, float end, const Vector3& color);
    void setVolumeFog(int mode, float startOrDensity, float end, float yPlane, const Vector3& color);
    const FogState& getFog() const { return m_fog; }
    const FogState& getVolumeFog() const { return m_volumeFog; }
    void setAmbientColor(const Vector3& color) { m_ambient = color; }
    const Vector3& getAmbientColor() const { return m_ambient; }
    void setViewDistanceCoeff(float coeff) { m_visibility.viewDistanceCoefficient = coeff; }
    float getViewDistanceCoeff() const { return m_visibility.viewDistanceCoefficient; }
    void setShadowQuality(float quality) { m_shadowQuality = quality; }
    float getShadowQuality() const { return m_shadowQuality; }
    void setStereo(bool stereo) { m_stereo = stereo; }
    bool isStereo() const { return m_stereo; }
    void setInvertStereo(bool invert) { m_invertStereo = invert; }
    bool isInvertStereo() const { return m_invertStereo; }
    // The frame timer's total (ms), for the shaders' time uniform.
    void setTime(float totalMs) { m_timeMs = totalMs; }
    void setDebugRendering(bool on) { m_debugRendering = on; }
    bool isDebugRendering() const { return m_debugRendering; }
    DebugLineList& getDebugLines() { return m_debugLines; }
    Switches& getSwitches() { return m_switches; }

    // "linear" 1, "exp" 2, "exp2" 3, anything else (null too) 0.
    static int parseFogMode(const char* mode);

    // ---- what other parts read ----
    const RenderStatistics& getStatistics() const { return m_statistics; }
    RenderStatistics& getStatistics() { return m_statistics; }
    unsigned getFrameCounter() const { return m_frame; }
    bool usesDepthShadowMaps() const { return m_depthShadowMaps; }
    PixelFormat getShadowMapFormat() const { return m_shadowFormat; }
    PixelFormat getCubeShadowMapFormat() const { return m_cubeShadowFormat; }
    ITextureObject* getRefractionTexture() const { return m_refractionTexture; }
    int getCurrentViewIndex() const { return m_viewIndex; }
    const RenderStageTable& getStages() const { return m_stages; }
    const RenderView& getMainView() const { return m_mainView; }
    int getNumReflectionsThisFrame() const { return m_reflectionsThisFrame; }

    void setShaderSource(IShaderSource* source) { m_shaderSource = source; }
    // False when no shader builder could be made (the shader library is
    // missing): nothing can be drawn, which start-up treats as fatal.
    bool hasShaderSource() const { return m_shaderSource != nullptr; }
    void setShadowMapGenerator(IShadowMapGenerator* generator) { m_shadowGenerator = generator; }
    // Draws the shadow casters a light's view collected with a shadow
    // stage's state into the current target (the shadow map generator).
    void renderShadowCasters(RenderView& lightView, const RenderStage& stage);
    // Profiler sections (begin and end with the section's label).
    void setProfilerHooks(void (*begin)(const char*), void (*end)(const char*)) {
        m_profileBegin = begin;
        m_profileEnd = end;
    }

    // The camera's projection for one eye (0 mono, -1 left, +1 right).
    static Matrix4 perspective(float fovyDegrees, float aspect, float nearClip, float farClip);
    static Matrix4 frustum(float left, float right, float bottom, float top, float nearClip, float farClip);
    // The mirrored view and its projection with the near plane on the
    // mirror plane (normal n through `origin`).
    static Matrix4 mirrorMatrix(const Vector3& normal, const Vector3& origin);
    static Matrix4 obliqueProjection(const Matrix4& projection, const Matrix4& mirroredView, const Vector3& normal,
                                     const Vector3& origin);

private:
    struct RenderItem {
        Shape* shape;
        Material* material;
        Shader* vertexShader;
        Shader* fragmentShader;
        const void* vertexBuffer;
        const Matrix4* world;
        const LightPass* pass;  // null: unlit
        float distance;
        int subset;
        int level;
        ITextureObject* reflection;
        ITextureObject* depthBlend;
    };

    void setUpCamera(Camera& camera, float aspect, int eye);
    void collect(RenderView& view);
    void prepareLights(RenderView& view);
    void renderQueueStage(RenderView& view, const RenderStage& stage, bool refractive, bool clear);
    void buildQueue(RenderView& view, const RenderStage& stage, const std::vector<VisibleShape>& shapes);
    void addItems(RenderView& view, const RenderStage& stage, const VisibleShape& visible, const LightPass* pass);
    void sortQueue(bool byDistance);
    void drawQueue(RenderView& view);
    void applyStageState(const RenderView& view, const RenderStage& stage, bool clear);
    void restoreState();
    void renderRefraction(RenderView& view);
    void renderReflections(RenderView& view);
    void renderReflection(RenderView& view, const VisibleShape& visible, Material& material);
    void renderDepthBlendMaps(RenderView& view);
    // Draws an auxiliary view (mirror, depth-blend camera) into a texture
    // target and restores the device afterwards.
    void renderAuxView(RenderView& aux, IRenderTexture* target, int size, const Matrix4& view,
                       const Matrix4& projection);
    void renderDepthBlendMap(const VisibleShape& visible, Material& material);
    IRenderTexture* renderTextureFor(int size, bool depth);
    void fillFrameState(const RenderView& view);
    void begin(const char* label) {
        if (m_profileBegin) m_profileBegin(label);
    }
    void end(const char* label) {
        if (m_profileEnd) m_profileEnd(label);
    }

    IRenderDevice* m_device;
    ShaderBuilder* m_ownBuilder = nullptr;
    std::unique_ptr<IShaderSource> m_builderSource;
    IShaderSource* m_shaderSource = nullptr;
    IShadowMapGenerator* m_shadowGenerator = nullptr;
    std::unique_ptr<IShadowMapGenerator> m_ownShadowGenerator;

    RenderStageTable m_stages;
    bool m_depthShadowMaps = false;
    PixelFormat m_shadowFormat = PF_UNKNOWN;
    PixelFormat m_cubeShadowFormat = PF_UNKNOWN;

    Switches m_switches;
    VisibilitySettings m_visibility;
    FogState m_fog;
    FogState m_volumeFog;
    Vector3 m_ambient;
    float m_shadowQuality = 1.0f;
    bool m_stereo = false;
    bool m_invertStereo = false;
    bool m_debugRendering = false;
    DebugLineList m_debugLines;
    float m_timeMs = 0.0f;

    unsigned m_frame = 0;
    unsigned m_lightListVersion = 0;
    int m_viewIndex = 0;
    int m_width = 0, m_height = 0;
    float m_aspect = 1.0f;
    RenderStatistics m_statistics;
    RenderView m_mainView;
    RenderView m_auxView;  // reflections and depth-blend maps
    bool m_inAuxView = false;
    int m_reflectionsThisFrame = 0;
    MaterialFrameState m_frameState;
    bool m_depthBlendRendering = false;
    float m_depthBlendInfo[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // of the latest depth-blend map
    int m_depthBlendMapsThisFrame = 0;
    Shape* m_movedShape = nullptr;  // drawn at m_movedWorld during its depth-blend map
    Matrix4 m_movedWorld;

    std::vector<RenderItem> m_queue;
    std::vector<RenderItem*> m_order;

    // The screen's refraction copy, and a second one for the views drawn
    // into textures (reflections, depth-blend maps): sharing one would
    // recreate it at every size change, twice a frame.
    struct RefractionCopy {
        IRenderTexture* target = nullptr;
        ITextureObject* texture = nullptr;
        int width = 0, height = 0;
    };
    RefractionCopy m_refraction;
    RefractionCopy m_auxRefraction;
    ITextureObject* m_refractionTexture = nullptr;  // of the main view
    std::map<int, IRenderTexture*> m_renderTextures;  // by size (negative: no depth)

    void (*m_profileBegin)(const char*) = nullptr;
    void (*m_profileEnd)(const char*) = nullptr;
};
