#pragma once
// The views the renderer draws into textures for the main view: planar
// reflections (a mirrored view per mirror shape), the refraction copy of
// the screen behind refractive shapes, and depth-blend maps (a view from
// above a shape, made once).

#include "base/3d/Matrix4.h"
#include "render/device/IRenderTexture.h"
#include "render/device/ITextureObject.h"
#include "render/scene/RenderView.h"

#include <map>
#include <memory>

class IRenderDevice;
class IRenderTexture;
class ITextureObject;
class Material;
class SceneRenderer;
class Shape;

class AuxiliaryViews {
public:
    // Planar reflections rendered per frame at most (each is a full extra
    // view of the scene).
    static constexpr int kMaxPlanarReflectionsPerFrame = 4;
    // Depth-blend maps made per frame at most; the rest follow in later
    // frames (a scene full of them must not stall its first frame).
    static constexpr int kMaxDepthBlendMapsPerFrame = 8;

    AuxiliaryViews(SceneRenderer& renderer, IRenderDevice& device);
    ~AuxiliaryViews();

    void beginFrame();
    void renderReflections(RenderView& view);
    void renderRefraction(RenderView& view);
    void renderDepthBlendMaps(RenderView& view);

    bool isInAuxView() const { return m_inAuxView; }
    bool isDepthBlendRendering() const { return m_depthBlendRendering; }
    const float* getDepthBlendInfo() const { return m_depthBlendInfo; }
    // The main view's refraction copy (null before the first one).
    ITextureObject* getRefractionTexture() const { return m_refraction.texture.get(); }
    int getNumReflectionsThisFrame() const { return m_reflectionsThisFrame; }
    // While a depth-blend map is drawn, its shape is drawn lowered.
    void placeMovedShape(RenderView& view) const;

private:
    // The screen's refraction copy, and a second one for the views drawn
    // into textures (reflections, depth-blend maps): sharing one would
    // recreate it at every size change, twice a frame.
    struct RefractionCopy {
        std::unique_ptr<IRenderTexture> target;
        std::unique_ptr<ITextureObject> texture;
        int width = 0, height = 0;
    };

    void renderReflection(RenderView& view, const VisibleShape& visible, Material& material);
    void renderDepthBlendMap(const VisibleShape& visible, Material& material);
    // Draws an auxiliary view into a texture target and restores the
    // device afterwards.
    void renderAuxView(IRenderTexture* target, int size, const Matrix4& view, const Matrix4& projection);
    IRenderTexture* renderTextureFor(int size, bool depth);

    SceneRenderer& m_renderer;
    IRenderDevice& m_device;
    RenderView m_auxView;
    bool m_inAuxView = false;
    int m_reflectionsThisFrame = 0;
    int m_depthBlendMapsThisFrame = 0;
    bool m_depthBlendRendering = false;
    float m_depthBlendInfo[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // of the latest depth-blend map
    Shape* m_movedShape = nullptr;  // drawn at m_movedWorld during its depth-blend map
    Matrix4 m_movedWorld;
    RefractionCopy m_refraction;
    RefractionCopy m_auxRefraction;
    std::map<int, std::unique_ptr<IRenderTexture>> m_renderTextures;  // by size (negative: no depth)
};
