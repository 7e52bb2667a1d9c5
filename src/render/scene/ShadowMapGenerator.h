#pragma once
// Shadow maps of a view's shadow-casting lights. Directional and spot
// lights: the casters are drawn from the light with the first shadow
// stage's state (projected depth) into the light's shadow texture, and
// the light keeps the matrix that maps world positions into that texture
// for the lit passes. Point lights: the six faces of a cube map, each with
// the casters its own camera sees, drawn with the second shadow stage's
// state (distance to the light over its range).

#include "base/3d/Matrix4.h"
#include "base/3d/SphereCullingBody.h"
#include "render/scene/RenderView.h"
#include "render/scene/ShadowMapAlgorithm.h"
#include "render/scene/SceneRenderer.h"
#include "scenegraph/LightSource.h"

#include <memory>

class DebugLineList;
class IRenderDevice;
class IRenderTexture;
class ITextureObject;
struct MaterialLight;

// The renderer's record of one shadow-casting light.
class ShadowMapData : public LightShadowData {
public:
    ~ShadowMapData() override;
    std::unique_ptr<ITextureObject> texture;  // 2-D, or a cube map for a point light
    int size = 0;
    unsigned frame = 0;    // frame of the last generation (0 never)
    Matrix4 shadowMatrix;  // world to shadow texture space (identity for a cube map)
    float depthRange = 1.0f;  // d: 1 (directional), the range (spot, point)
    unsigned reportedFailures = 0;  // kinds of ShadowMapGenerator::Failure logged for this light
};

class ShadowMapGenerator : public IShadowMapGenerator {
public:
    // The kinds of map; each has its own render texture per size class.
    enum MapKind { KIND_DEPTH = 0, KIND_COLOUR, KIND_CUBE, KIND_COUNT };
    // Size classes: 128, 256, ... 4096.
    static constexpr int kSizeClasses = 6;
    // The class of a texture size (sizes outside [128, 4096] take the
    // nearest class).
    static int sizeClass(int size);

    ShadowMapGenerator(SceneRenderer& renderer, IRenderDevice& device);
    ~ShadowMapGenerator() override;

    // `stage` is the first shadow stage; point lights draw with the next
    // shadow stage of the table.
    void generate(RenderView& view, int stage) override;

    // Hands a shadowed light its map and matrix when one was generated
    // this frame; false (and the light left without) otherwise.
    static bool fillLight(MaterialLight& light, unsigned frame);

    // The texture size for a resolution and shadow quality: the smallest
    // power of two not below truncate(quality x resolution).
    static int mapSize(float quality, int resolution);
    // The texture actually made: mapSize within [128, min(4096, the
    // device's limit)], the range of the render-target size classes, so a
    // texture always fits its class and no resolution (0, negative, 10^9)
    // drives an outsized allocation.
    static int textureSize(float quality, int resolution, int deviceLimit);

    // Light camera matrices (also for tests). Directional: an orthographic
    // box around the receivers (cut at the light's far distance) swept
    // toward the light by its extrusion distance; false with no receivers.
    static bool directionalCamera(const RenderView& view, const LightSource& light, const Matrix4& lightWorld,
                                  Matrix4& lightView, Matrix4& projection);
    // The fit of a directional light's map to the view's focus body and
    // the casters found; false (matrices untouched) when there is none.
    // With `debugLines`, the focus body is drawn too.
    bool fitDirectional(const RenderView& view, const LightParameters& p, const Matrix4& lightWorld,
                               const RenderView& casters, DebugLineList* debugLines, Matrix4& lightView,
                               Matrix4& projection, float& depthRange);
    static void spotCamera(const RenderView& view, const LightSource& light, const Matrix4& lightWorld,
                           Matrix4& lightView, Matrix4& projection);

    // Why a light's map was not made this frame (bits of
    // ShadowMapData::reportedFailures).
    enum Failure {
        FAILURE_NO_RECEIVERS = 1,  // nothing in view receives a shadow
        FAILURE_TARGET = 2,        // texture or render target could not be made or attached
        FAILURE_CAMERA = 4,        // no finite light camera
        FAILURE_LIGHT_VALUES = 8,  // cone or range leave nothing to draw
    };

private:
    // The light goes unshadowed this frame (never with an older map); the
    // first failure of each kind is logged once for the light.
    static void skipMap(ShadowMapData& data, const LightSource& light, Failure failure);

    // The shapes within a point light's reach (its range sphere); each
    // cube face then takes those its own frustum sees.
    class ReachView : public RenderView {
    public:
        const CullingBody& getCullingBody() const override { return sphere; }
        SphereCullingBody sphere;
    };

    bool useColorMaps() const;
    ITextureObject* textureFor(ShadowMapData& data, int size, MapKind kind);
    IRenderTexture* renderTextureFor(MapKind kind, int size, ITextureObject* first);
    void renderLight(RenderView& view, const VisibleLight& light, int stage);
    void renderPointLight(RenderView& view, const VisibleLight& light, int stage);
    // Prepares a light's caster view (lists emptied, the frame's values of
    // `view`) and walks the scene for the casters its culling body holds.
    void collectCasters(RenderView& casters, const RenderView& view, const Matrix4& lightView,
                        const Matrix4& projection, const Vector3& position);
    // Makes the render texture the target, all of it the viewport, and
    // the light camera the device's.
    void aimAt(IRenderTexture& target, int size, const Matrix4& lightView, const Matrix4& projection);
    // Draws a caster view into the current target with `stage` and counts
    // it in the view's statistics.
    void drawCasters(RenderView& view, RenderView& casters, const RenderStage& stage, float depthScale);

    SceneRenderer& m_renderer;
    ShadowMapAlgorithm::Workspace m_fitWork;  // reused for every light and frame
    IRenderDevice& m_device;
    std::unique_ptr<IRenderTexture> m_targets[KIND_COUNT][kSizeClasses];
    bool m_targetTried[KIND_COUNT][kSizeClasses] = {};  // a failed one is not tried again
    RenderView m_lightView;
    ReachView m_reach;
    RenderView m_faceView;
    VisibilitySettings m_visibility;
};
