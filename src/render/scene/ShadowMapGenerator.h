#pragma once
// Shadow maps of a view's shadow-casting directional and spot lights: the
// casters are drawn from the light with the first shadow stage's state
// into the light's shadow texture, and the light keeps the matrix that
// maps world positions into that texture for the lit passes.

#include "base/3d/Matrix4.h"
#include "render/scene/RenderView.h"
#include "render/scene/ShadowMapAlgorithm.h"
#include "render/scene/SceneRenderer.h"
#include "scenegraph/LightSource.h"

#include <map>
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
    std::unique_ptr<ITextureObject> texture;
    int size = 0;
    unsigned frame = 0;  // frame of the last generation (0 never)
    Matrix4 shadowMatrix;  // world to shadow texture space
    float depthRange = 1.0f;
};

class ShadowMapGenerator : public IShadowMapGenerator {
public:
    ShadowMapGenerator(SceneRenderer& renderer, IRenderDevice& device);
    ~ShadowMapGenerator() override;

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

private:
    bool useColorMaps() const;
    ITextureObject* textureFor(ShadowMapData& data, int size, bool colour);
    IRenderTexture* renderTextureFor(int size, bool colour, ITextureObject* first);
    void renderLight(RenderView& view, const VisibleLight& light, int stage);

    SceneRenderer& m_renderer;
    ShadowMapAlgorithm::Workspace m_fitWork;  // reused for every light and frame
    IRenderDevice& m_device;
    std::map<int, std::unique_ptr<IRenderTexture>> m_targets;  // by size (negative: colour maps)
    RenderView m_lightView;
    VisibilitySettings m_visibility;
};
