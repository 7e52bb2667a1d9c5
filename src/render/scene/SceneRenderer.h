#pragma once
// Draws the scene graph from the active camera once per frame: camera
// set-up (mono or stereo), the light and shape walks, per-shape light
// passes, the eight render stages with generated shaders and material
// binds, planar reflections, depth-blend maps, fog and the statistics.
// Also holds the lighting and fog state scripts set.

#include "base/3d/Matrix4.h"
#include "base/3d/PixelFormat.h"
#include "render/scene/AuxiliaryViews.h"
#include "render/scene/RenderQueue.h"
#include "render/shader/IShaderSource.h"
#include "render/scene/RenderStage.h"
#include "render/scene/RenderView.h"
#include "render/scene/ShadowMapView.h"
#include "render/shader/MaterialRenderState.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/VisibilityWalker.h"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

class Camera;
class IRenderDevice;
class ISceneAudioPass;
class IRenderTexture;
class ITextureObject;
class Material;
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
        // "colorShadowMaps": colour maps (depth packed in red and green)
        // even where the device has depth textures.
        bool colorShadowMaps = false;
    };
    struct FogState {
        int mode = 0;  // 0 off, 1 linear, 2 exp, 3 exp2
        float startOrDensity = 0.0f, end = 0.0f, yPlane = 0.0f;
        Vector3 color;
    };
    static constexpr int kMaxPlanarReflectionsPerFrame = AuxiliaryViews::kMaxPlanarReflectionsPerFrame;

    // Draws with `device` and the programs `shaders` hands out (the shader
    // builder in the engine); both outlive the renderer. Without a device
    // it draws nothing.
    SceneRenderer(IRenderDevice* device, IShaderSource* shaders);
    ~SceneRenderer();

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
    // The colour the frame starts from where nothing is drawn (the sky of
    // a scene without one); black at start.
    void setClearColor(const Vector3& color);
    Vector3 getClearColor() const;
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
    // The loop's wall-clock frame time and clamped frames, kept in the
    // statistics beside the renderer's own counters.
    void setFrameTiming(float wallFrameTimeMs, unsigned clampedFrames) {
        m_wallFrameTimeMs = wallFrameTimeMs;
        m_clampedFrames = clampedFrames;
    }
    // The frame's time (ms), for the audio step.
    void setFrameTime(float frameMs) { m_frameTimeMs = frameMs; }
    // The "Render Audio" step (not owned; null: none).
    void setAudioPass(ISceneAudioPass* pass) { m_audioPass = pass; }
    void setDebugRendering(bool on) { m_debugRendering = on; }
    bool isDebugRendering() const { return m_debugRendering; }
    DebugLineList& getDebugLines() { return m_debugLines; }
    // The light whose shadow map is drawn in the screen's corner.
    ShadowMapView& getShadowMapView() { return m_shadowMapView; }
    Switches& getSwitches() { return m_switches; }

    // "linear" 1, "exp" 2, "exp2" 3, anything else (null too) 0.
    static int parseFogMode(const char* mode);

    // ---- what other parts read ----
    const RenderStatistics& getStatistics() const { return m_statistics; }
    RenderStatistics& getStatistics() { return m_statistics; }
    unsigned getFrameCounter() const { return m_frame; }
    // Whether the device has depth-texture shadow maps (the start-up choice).
    bool usesDepthShadowMaps() const { return m_depthShadowMaps; }
    // Whether 2-D shadow maps are drawn as depth textures now: where the
    // device has them and the console does not ask for colour maps. The
    // shader source is told before every frame.
    bool drawsDepthShadowMaps() const { return m_depthShadowMaps && !m_switches.colorShadowMaps; }
    PixelFormat getShadowMapFormat() const { return m_shadowFormat; }
    PixelFormat getCubeShadowMapFormat() const { return m_cubeShadowFormat; }
    ITextureObject* getRefractionTexture() const;
    int getCurrentViewIndex() const { return m_viewIndex; }
    const RenderStageTable& getStages() const { return m_stages; }
    const RenderView& getMainView() const { return m_mainView; }
    int getNumReflectionsThisFrame() const;

    // Replaces the program source (tests hand in a stand-in).
    void setShaderSource(IShaderSource* source);
    // Replaces the shadow map generator (null: no shadow maps).
    void setShadowMapGenerator(std::unique_ptr<IShadowMapGenerator> generator);
    // Draws the shadow casters a light's view collected with a shadow
    // stage's state into the current target (the shadow map generator);
    // distances written are scaled by `depthScale`.
    void renderShadowCasters(RenderView& lightView, const RenderStage& stage, float depthScale);

private:
    friend class AuxiliaryViews;

    void setUpCamera(Camera& camera, float aspect, int eye);
    void collect(RenderView& view);
    void prepareLights(RenderView& view);
    void renderQueueStage(RenderView& view, const RenderStage& stage, bool refractive, bool clear);
    void applyStageState(const RenderView& view, const RenderStage& stage, bool clear);
    void restoreState();
    void fillFrameState(const RenderView& view);

    IRenderDevice* m_device;
    IShaderSource* m_shaderSource;
    std::unique_ptr<IShadowMapGenerator> m_shadowGenerator;
    std::unique_ptr<AuxiliaryViews> m_auxViews;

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
    ShadowMapView m_shadowMapView;
    float m_timeMs = 0.0f;
    float m_wallFrameTimeMs = 0.0f;
    unsigned m_clampedFrames = 0;
    float m_frameTimeMs = 0.0f;
    ISceneAudioPass* m_audioPass = nullptr;

    unsigned m_frame = 0;
    unsigned m_lightListVersion = 0;
    int m_viewIndex = 0;
    RenderStatistics m_statistics;
    RenderView m_mainView;
    MaterialFrameState m_frameState;
    RenderQueue m_queue;
    bool m_drawingShadowCasters = false;  // queue sections count as shadow generation
    int m_toldColorShadowMaps = -1;       // what the shader source was told last (-1 nothing)
};
