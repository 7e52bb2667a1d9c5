#pragma once
// One render stage's draw list: collected from a view's visible shapes
// (per material subset and light pass, with the program pair of its shader
// key), sorted (back to front for blending, else by programs, vertex
// buffer and material so each is bound once), then drawn.

#include "base/3d/Matrix4.h"
#include "render/scene/RenderView.h"

#include <vector>

class IRenderDevice;
class IShaderSource;
class ITextureObject;
class Material;
class Shader;
class Shape;
struct LightPass;
struct MaterialFrameState;
struct RenderStage;
struct RenderStatistics;

class RenderQueue {
public:
    // What collecting needs of the renderer's state this frame.
    struct Settings {
        IShaderSource* shaders = nullptr;
        int fogMode = 0;
        int volumeFogMode = 0;
        float shadowQuality = 1.0f;
        unsigned frame = 0;
        bool depthBlendRendering = false;
    };

    void build(RenderView& view, const RenderStage& stage, const std::vector<VisibleShape>& shapes,
               const Settings& settings);
    void sort(bool byDistance, bool sortGeometry);
    void draw(IRenderDevice& device, const MaterialFrameState& frameState, RenderStatistics& statistics);
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    void clear();

private:
    struct Item {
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

    void addItems(const RenderStage& stage, const VisibleShape& visible, const LightPass* pass,
                  const Settings& settings);

    std::vector<Item> m_items;
    std::vector<Item*> m_order;
};
