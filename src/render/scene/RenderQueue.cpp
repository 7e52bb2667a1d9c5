/*
 * Collects, orders and draws the items of one render stage. build walks the visible shapes and
 * recomputes a shape's light passes only when the view's light list version has changed. It calls
 * addItems for each pass the stage's filter picks, and addItems makes one Item for each geometry
 * subset whose material admits the stage and has shaders for its key. sort fills m_order with
 * pointers into m_items, so m_items must not change between sort and draw. draw walks m_order and
 * rebinds programs, materials and geometry buffers only when they change.
 */
#include "render/scene/RenderQueue.h"

#include "render/device/IRenderDevice.h"
#include "render/device/ITextureObject.h"
#include "render/scene/LightPasses.h"
#include "render/scene/RenderStage.h"
#include "render/scene/ShadowMapGenerator.h"
#include "render/scene/ShapeRenderData.h"
#include "render/shader/IShaderSource.h"
#include "render/shader/Material.h"
#include "render/shader/Shader.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"

#include <algorithm>

void RenderQueue::clear() {
    m_items.clear();
    m_order.clear();
}

void RenderQueue::build(RenderView& view, const RenderStage& stage, const std::vector<VisibleShape>& shapes,
                        const Settings& settings) {
    m_items.clear();
    // An empty light list is passed as a null pointer with count 0.
    const VisibleLight* lights = view.lights.empty() ? nullptr : view.lights.data();
    const int numLights = static_cast<int>(view.lights.size());
    for (const VisibleShape& v : shapes) {
        // Unlit stages add one item set per shape and never compute passes.
        if (stage.lightMode == RenderStage::LIGHTS_NONE) {
            addItems(stage, v, nullptr, settings);
            continue;
        }
        ShapeRenderData& data = ShapeRenderData::of(*v.shape);
        // The passes are cached on the shape; a new light list version, such as the one set after
        // reflections, forces recomputation.
        if (data.lightListVersion != view.lightListVersion) {
            lightpasses::select(lights, numLights, v.shape->getWorldBounds(BOUNDS_GEOMETRY), v.shape->getShapeFlags(),
                                v.distance, settings.shadowQuality, data.passes);
            data.lightListVersion = view.lightListVersion;
        }
        // A shadowed pass reads this frame's map of its light (none when
        // the map could not be made: then it is lit unshadowed).
        for (int i = 0; i < data.passes.numPasses; ++i)
            if (data.passes.passes[i].shadowed)
                ShadowMapGenerator::fillLight(data.passes.passes[i].lights[0], settings.frame);
        const ShapeLightPasses& p = data.passes;
        const bool unlitToo = stage.lightMode == RenderStage::LIGHTS_PASSES_OR_UNLIT;
        // For a shape with three passes, FIRST_PASS adds pass 0 and FURTHER_PASSES adds passes 1
        // and 2. Only FIRST_PASS and the default case add an unlit set, for shapes with no passes
        // when the stage allows it.
        switch (stage.lightCountFilter) {
            case RenderStage::FIRST_PASS:
                if (p.numPasses > 0) addItems(stage, v, &p.passes[0], settings);
                else if (unlitToo) addItems(stage, v, nullptr, settings);
                break;
            case RenderStage::FURTHER_PASSES:
                for (int i = 1; i < p.numPasses; ++i) addItems(stage, v, &p.passes[i], settings);
                break;
            default:
                if (p.numPasses == 0 && unlitToo) addItems(stage, v, nullptr, settings);
                for (int i = 0; i < p.numPasses; ++i) addItems(stage, v, &p.passes[i], settings);
                break;
        }
    }
}

void RenderQueue::addItems(const RenderStage& stage, const VisibleShape& v, const LightPass* pass,
                           const Settings& settings) {
    Shape* shape = v.shape;
    Geometry* geometry = shape->getGeometry();
    if (!geometry) return;
    const std::vector<RefPtr<ShapeMaterial>>& materials = shape->getMaterials();
    // Subsets without a material, and materials without a subset, are ignored.
    const int subsets = std::min(geometry->getNumSubsets(), static_cast<int>(materials.size()));
    ShapeRenderData* data = static_cast<ShapeRenderData*>(shape->getRenderObject());
    for (int i = 0; i < subsets; ++i) {
        Material* material = asMaterial(materials[i]);
        if (!material) continue;
        // The level is chosen from camera distance; a negative level means this material is not
        // drawn at that distance.
        const int level = material->getLevel(v.distance);
        if (level < 0 || !material->admitsStage(stage.switches, level)) continue;
        ShaderKey key = material->getStageKey(stage.switches, level, settings.fogMode, settings.volumeFogMode);
        // Light counts and shadow bits enter the key only for stages that write all colour.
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
        if (settings.depthBlendRendering) key.w[3] |= ShaderKey::DEPTH_BLEND_MAP_RENDERING;
        // A shape may draw its custom shader's code with one of its variants.
        if (shape->getCustomShaderVariant() && key.getCustomShaderIndex())
            key.setCustomShader(key.getCustomShaderIndex(), shape->getCustomShaderVariant());
        Shader* vs = nullptr;
        Shader* fs = nullptr;
        // A subset whose key has no shader pair is skipped.
        if (!settings.shaders || !settings.shaders->findShaders(key, vs, fs) || !vs || !fs) continue;
        Item item;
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
        // Without render data, the item draws with no reflection or depth-blend texture.
        if (data) {
            if (material->hasReflectionMap() && !material->isReflectionMapCube())
                item.reflection = data->findReflection(material);
            if (material->hasDepthBlendMap()) item.depthBlend = data->findDepthBlend(material);
        }
        // push_back may move the items, so pointers to them are taken only in sort.
        m_items.push_back(item);
    }
}

void RenderQueue::sort(bool byDistance, bool sortGeometry) {
    m_order.clear();
    // With neither flag set, the items stay in queue order.
    for (Item& item : m_items) m_order.push_back(&item);
    if (!byDistance && !sortGeometry) return;
    auto byState = [](const Item* a, const Item* b) {
        if (a->vertexShader != b->vertexShader) return a->vertexShader < b->vertexShader;
        if (a->fragmentShader != b->fragmentShader) return a->fragmentShader < b->fragmentShader;
        if (a->vertexBuffer != b->vertexBuffer) return a->vertexBuffer < b->vertexBuffer;
        // Then by material, so that equal programs bind each material once.
        return a->material < b->material;
    };
    // Equal items keep their queue order: the items live in one array, so
    // their addresses are that order. std::sort with that last key is
    // stable without stable_sort's temporary buffer, allocated every call.
    if (byDistance) {
        std::sort(m_order.begin(), m_order.end(), [&](const Item* a, const Item* b) {
            // Farther items come first, in descending distance.
            if (a->distance != b->distance) return a->distance > b->distance;
            if (byState(a, b)) return true;
            if (byState(b, a)) return false;
            return a < b;
        });
    } else {
        std::sort(m_order.begin(), m_order.end(), [&](const Item* a, const Item* b) {
            if (byState(a, b)) return true;
            if (byState(b, a)) return false;
            return a < b;
        });
    }
}

void RenderQueue::draw(IRenderDevice& device, const MaterialFrameState& frameState, RenderStatistics& statistics) {
    Shader* vs = nullptr;
    Shader* fs = nullptr;
    Material* material = nullptr;
    int level = -1;
    // Items sorted together by vertex buffer share their buffers: they stay
    // bound, and such an item costs its object parameters and its draw.
    GeometryBuffers bound;
    bool geometryBound = false;
    for (Item* item : m_order) {
        bool programsChanged = false;
        if (item->vertexShader != vs) {
            vs = item->vertexShader;
            device.bindVertexShader(vs->getProgram());
            programsChanged = true;
        }
        if (item->fragmentShader != fs) {
            fs = item->fragmentShader;
            device.bindFragmentShader(fs->getProgram());
            programsChanged = true;
        }
        // A material is rebound when it changes, when either program changes, or when its level
        // changes, and the previous one is unbound first.
        if (item->material != material || programsChanged || item->level != level) {
            if (material) material->unbind();
            material = item->material;
            level = item->level;
            material->bind(vs, fs, frameState, level);
            statistics.materials += 1;
        }
        // Object parameters are set for every item, even when nothing else is rebound.
        MaterialObjectState object;
        object.shape = item->shape;
        object.modelMatrix = *item->world;
        object.lights = item->pass ? item->pass->lights : nullptr;
        object.numLights = item->pass ? item->pass->numLights : 0;
        object.reflectionTexture = item->reflection;
        object.depthBlendTexture = item->depthBlend;
        material->setParameters(object, frameState);
        Geometry* geometry = item->shape->getGeometry();
        GeometryBuffers buffers;
        // Buffers the geometry can expose stay bound across items that share them; the open
        // geometry is ended before another set is bound.
        if (geometry->getBuffers(buffers)) {
            if (!geometryBound || buffers != bound) {
                if (geometryBound) device.endGeometry();
                device.setIndexBuffer(buffers.indexBuffer);
                device.setVertexBuffer(buffers.vertexBuffer);
                device.beginGeometry(buffers.declaration);
                bound = buffers;
                geometryBound = true;
            }
            geometry->drawBoundSubset(device, item->subset, statistics);
        } else {
            if (geometryBound) device.endGeometry();
            geometryBound = false;
            geometry->drawSubset(device, item->subset, statistics);
        }
    }
    // The device is left with no geometry, buffers, material or programs bound.
    if (geometryBound) device.endGeometry();
    if (material) material->unbind();
    device.setVertexBuffer(nullptr);
    device.setIndexBuffer(nullptr);
    device.unbindVertexShader();
    device.unbindFragmentShader();
}
