/*
 * Turns the scene file's terrain elements into a terrain node and its detail and foliage layer
 * children. createNode makes the node and starts a fresh TerrainDesc. Each child element's start
 * fills that description, or queues a Pending entry in m_details. The terrain's end builds the
 * node from the description, then creates the queued layers in the order they were read. A
 * FoliageMultiLayer loads one density map, and optionally a vertex buffer pool. They are held only
 * while that element is open, so its FoliageSubLayer children can share them. All per-terrain
 * state lives in the handler and is reset when the next terrain node is made.
 */
#include "terrain/TerrainElements.h"

#include "base/util/Log.h"
#include "render/shader/Material.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "terrain/DensityMap.h"
#include "terrain/FoliageDesc.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/TerrainDesc.h"
#include "terrain/TerrainDetailDesc.h"
#include "terrain/TerrainDetailTransformGroup.h"
#include "terrain/TerrainTransformGroup.h"

#include <cstring>
#include <vector>

namespace {

class TerrainElementHandler : public I3DElementHandler {
public:
    explicit TerrainElementHandler(ITerrainServices& services) : m_services(services) {}

    // Only a terrain element with a name yields a node; any other kind, or a missing name, returns
    // null and leaves m_node as it was. Resetting m_desc and m_details here keeps nothing from an
    // earlier terrain.
    Node* createNode(i3d::Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        if (kind != i3d::K_TERRAIN) return nullptr;
        const char* name = a.get("name");
        if (!name) return nullptr;
        m_desc = TerrainDesc();
        m_details.clear();
        TerrainDesc& d = m_desc;
        d.heightMap = context.resolveFile(a, "heightMapId", "heightMap");
        d.globalLayerMap = context.resolveFile(a, "globalLayerMapId", "globalLayerMap");
        d.globalLayerWeight = a.getFloat("globalLayerWeight", TerrainDesc::kDefaultGlobalLayerWeight);
        d.patchSize = a.getInt("patchSize", TerrainDesc::kDefaultPatchSize);
        d.maxLodDistance = a.getFloat("maxLODDistance", TerrainDesc::kDefaultMaxLodDistance);
        d.heightScale = a.getFloat("heightScale", TerrainDesc::kDefaultHeightScale);
        d.unitsPerPixel = a.getFloat("unitsPerPixel", TerrainDesc::kDefaultUnitsPerPixel);
        d.lodBlendStart = a.getFloat("lodBlendStart", TerrainDesc::kDefaultLodBlendStart);
        d.lodBlendEnd = a.getFloat("lodBlendEnd", TerrainDesc::kDefaultLodBlendEnd);
        d.lodTextureSize = a.getInt("lodTextureSize", TerrainDesc::kDefaultLodTextureSize);
        const char* dynamic = a.get("dynamicLodTexture");
        // Only the exact string "true" enables it; "True", "1" or a missing attribute all give
        // false.
        d.dynamicLodTexture = dynamic && std::strcmp(dynamic, "true") == 0;
        m_node = new TerrainTransformGroup(name, m_services);
        return m_node;
    }

    // Child elements are ignored unless a terrain node is open, that is, between a successful
    // createNode and the terrain's end.
    void start(i3d::Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        if (!m_node) return;
        switch (kind) {
            case i3d::K_LAYER: readLayer(context, a); break;
            case i3d::K_INFOLAYER: {
                TerrainInfoLayerDesc info;
                info.name = a.getString("name", "");
                info.file = context.resolveFile(a, "fileId", "");
                // An info layer whose file does not resolve is dropped; a missing name becomes the
                // empty string.
                if (!info.file.empty()) m_desc.infoLayers.push_back(info);
                break;
            }
            case i3d::K_DETAILLAYER: readDetailLayer(context, a); break;
            case i3d::K_FOLIAGELAYER: readFoliageLayer(context, a, nullptr); break;
            case i3d::K_FOLIAGEMULTILAYER: readMultiLayer(context, a); break;
            case i3d::K_FOLIAGESUBLAYER:
                // Only under a multi-layer whose shared map loaded.
                if (m_multiMap && m_multiMap->isMapLoaded()) readFoliageLayer(context, a, m_multiMap.get());
                break;
            default: break;
        }
    }

    void end(i3d::Kind kind, I3DLoadContext&) override {
        if (kind == i3d::K_FOLIAGEMULTILAYER) {
            // The sub-layers keep their own references.
            m_multiMap.reset();
            m_multiPool.reset();
            return;
        }
        if (kind != i3d::K_TERRAIN || !m_node) return;
        TerrainTransformGroup* node = m_node;
        // Clearing m_node first makes any later child element be ignored until the next terrain
        // node is made.
        m_node = nullptr;
        // The node's occluder flag ("oc") was applied when it was made.
        m_desc.occluderFlags = node->getTransformFlags() & RawTransformGroup::OCCLUDER;
        // The terrain is built before the queued layers are created, because createFoliageLayer
        // reads the built terrain's units per pixel and both kinds attach to the node as children.
        node->build(m_desc);
        for (Pending& pending : m_details) {
            if (pending.foliage) createFoliageLayer(*node, pending);
            else createDetailLayer(*node, pending);
        }
        m_details.clear();
    }

private:
    // A detail or foliage layer, made after the terrain in element order.
    struct Pending {
        // Selects createFoliageLayer over createDetailLayer when the terrain ends.
        bool foliage = false;
        // Detail layers fill only the TerrainDetailDesc part that readDetailAttributes writes; the
        // foliage fields keep their defaults.
        FoliageDesc desc;
        RefPtr<ShapeMaterial> material;  // held until the layer takes it
        RefPtr<DensityMap> sharedMap;    // a sub-layer's multi-layer map
    };

    // Painted layers go straight into m_desc, because TerrainTransformGroup::build consumes them
    // with the rest of the terrain.
    void readLayer(I3DLoadContext& context, const I3DAttributes& a) {
        TerrainLayerDesc layer;
        layer.detailMap = context.resolveFile(a, "detailMapId", "detailMap");
        layer.weightMap = context.resolveFile(a, "weightMapId", "weightMap");
        layer.unitSize = a.getFloat("unitSize", 0.0f);
        // Without its maps or a unit size (which divides) the layer is left out.
        if (layer.detailMap.empty() || layer.weightMap.empty() || !a.has("unitSize") || !(layer.unitSize > 0.0f))
            return;
        // With no name attribute, the detail map's resolved path serves as the name.
        layer.name = a.getString("name", layer.detailMap);
        const std::string plane = a.getString("plane", "");
        // "xy" maps to 0.5 and "zy" to 1.0; any other value, including a missing attribute, maps
        // to 0.
        layer.plane = plane == "xy" ? 0.5f : (plane == "zy" ? 1.0f : 0.0f);
        float color[3];
        // The colour counts only when exactly three floats parse; otherwise hasDistanceColor stays
        // false and the layer keeps its default colour.
        if (a.has("distanceColor") && a.getFloats("distanceColor", color, 3) == 3) {
            layer.hasDistanceColor = true;
            for (int c = 0; c < 3; ++c) {
                const float v = color[c] * 255.0f;
                // Scaled, clamped to 0 to 255, then truncated. For example, 0.5 gives 127.5 and
                // stores 127, while 1.2 gives 306 and stores 255. The inverted test sends negative
                // values and NaN to 0.
                layer.distanceColor[c] = static_cast<uint8_t>(!(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v));
            }
        }
        m_desc.layers.push_back(layer);
    }

    // The detail layer is only queued here; its density map is loaded when the terrain ends.
    void readDetailLayer(I3DLoadContext& context, const I3DAttributes& a) {
        Pending pending;
        readDetailAttributes(context, a, pending);
        m_details.push_back(std::move(pending));
    }

    void readMultiLayer(I3DLoadContext& context, const I3DAttributes& a) {
        // Clearing first means a rejected multi-layer leaves no shared map, so its sub-layers fail
        // the check in start and are skipped.
        m_multiMap.reset();
        m_multiPool.reset();
        const std::string file = context.resolveFile(a, "densityMapId", "densityMap");
        if (file.empty() || !a.has("numChannels") || !a.has("numTypeIndexChannels")) {
            logger() << "Warning: FoliageMultiLayer needs densityMap, numChannels and numTypeIndexChannels; its "
                        "sub-layers are not created\n";
            return;
        }
        // The type index channel count is passed only here; single layers load their maps with 0.
        m_multiMap = loadDensityMap(file, a.getInt("numChannels", 0), a.getInt("numTypeIndexChannels", 0));
        const char* pool = a.get("useVertexBufferPool");
        // As with the other boolean attributes, only the exact string "true" creates the pool.
        if (pool && std::strcmp(pool, "true") == 0) m_multiPool.reset(new VertexBufferPool());
    }

    // `shared` is non-null only for a sub-layer; it is the multi-layer's map, which start has
    // already checked as loaded.
    void readFoliageLayer(I3DLoadContext& context, const I3DAttributes& a, DensityMap* shared) {
        Pending pending;
        pending.foliage = true;
        readDetailAttributes(context, a, pending);
        FoliageDesc& d = pending.desc;
        const char* separate = a.get("separateAvailabilityChannel");
        // The reverse of the other flags: a missing attribute means true, and only a present value
        // other than "true" turns it off.
        d.separateAvailabilityChannel = !separate || std::strcmp(separate, "true") == 0;
        d.atlasSize = a.getInt("atlasSize", FoliageDesc::kDefaultAtlasSize);
        d.plantThreshold = a.getFloat("plantThreshold", FoliageDesc::kDefaultPlantThreshold);
        d.numBlocksPerUnit = a.getFloat("numBlocksPerUnit", FoliageDesc::kDefaultBlocksPerUnit);
        d.width = a.getFloat("width", FoliageDesc::kDefaultWidth);
        d.height = a.getFloat("height", FoliageDesc::kDefaultHeight);
        d.heightVariance = a.getFloat("heightVariance", FoliageDesc::kDefaultHeightVariance);
        d.horizontalPositionVariance = a.getFloat("horizontalPositionVariance", FoliageDesc::kDefaultPositionVariance);
        d.growthNumStates = a.getInt("growthNumStates", 0);
        // A single growth state is treated as none, with a warning.
        if (d.growthNumStates == 1) {
            logger() << "Warning: growthNumStates 1 is equal to 0\n";
            d.growthNumStates = 0;
        }
        d.growthStateTime = a.getFloat("growthStateTime", 0.0f);
        if (shared) {
            // The pending entry takes its own reference, so the map outlives m_multiMap's reset at
            // the multi-layer's end.
            pending.sharedMap.reset(shared);
            // Every sub-layer of one multi-layer shares the same pool, or null when the
            // multi-layer asked for none.
            d.pool = m_multiPool;
        }
        m_details.push_back(std::move(pending));
    }

    void readDetailAttributes(I3DLoadContext& context, const I3DAttributes& a, Pending& pending) {
        TerrainDetailDesc& d = pending.desc;
        d.name = a.getString("name", "");
        ShapeMaterial* material = nullptr;
        // materialId wins over a material name when both are present; if neither is present, the
        // material stays null.
        if (a.has("materialId")) material = context.findMaterialById(a.getInt("materialId", 0));
        else if (const char* name = a.get("material")) material = context.findMaterialByName(name);
        // Pending keeps the shape material alive until the layer is created; desc.material holds
        // the Material view that the create functions test.
        pending.material.reset(material);
        d.material = asMaterial(material);
        d.densityMap = context.resolveFile(a, "densityMapId", "densityMap");
        d.channelCount = a.getInt("numDensityMapChannels", 1);
        d.channelOffset = a.getInt("densityMapChannelOffset", 0);
        d.typeIndex = a.getInt("densityMapTypeIndex", -1);
        d.shaderName = a.getString("densityMapShaderName", "");
        // The cell size is read as an integer and stored as a float; a foliage layer later scales
        // it by the terrain's units per pixel.
        d.cellSize = static_cast<float>(a.getInt("cellSize", static_cast<int>(TerrainDetailDesc::kDefaultCellSize)));
        d.viewDistance = a.getFloat("viewDistance", TerrainDetailDesc::kDefaultViewDistance);
        d.terrainOffset = a.getFloat("terrainOffset", 0.0f);
        d.objectMask = a.getUint("objectMask", TerrainDetailDesc::kDefaultObjectMask);
        d.distanceColors = TerrainDetailDesc::parseDistanceColors(a.get("distanceColors"));
    }

    // A detail layer without a material or a density map file is skipped with a warning. A map
    // that fails to load skips it silently.
    void createDetailLayer(TerrainTransformGroup& terrain, const Pending& pending) {
        const TerrainDetailDesc& d = pending.desc;
        if (!d.material || d.densityMap.empty()) {
            logger() << "Warning: detail layer '" << d.name << "' has no "
                     << (d.material ? "density map" : "material") << "; it is not created\n";
            return;
        }
        // Detail maps load with their own channel count and no type index channels.
        RefPtr<DensityMap> map = loadDensityMap(d.densityMap, d.channelCount, 0);
        if (map) terrain.addChild(new TerrainDetailTransformGroup(d, terrain, map.get(), m_services));
    }

    void createFoliageLayer(TerrainTransformGroup& terrain, const Pending& pending) {
        // The description is copied because its cell size is rescaled below.
        FoliageDesc d = pending.desc;
        RefPtr<DensityMap> map = pending.sharedMap;
        // A material is required. A sub-layer's shared map stands in for a density map file.
        if (!d.material || (!map && d.densityMap.empty())) {
            logger() << "Warning: foliage layer '" << d.name << "' has no "
                     << (d.material ? "density map" : "material") << "; it is not created\n";
            return;
        }
        if (!map) map = loadDensityMap(d.densityMap, d.channelCount, 0);
        if (!map) return;
        // The element's cell size is in terrain samples.
        d.cellSize *= terrain.getTerrain().getUnitsPerPixel();
        // create may return null, in which case nothing is added.
        if (FoliageTransformGroup* layer = FoliageTransformGroup::create(d, terrain, map.get(), m_services))
            terrain.addChild(layer);
    }

    ITerrainServices& m_services;
    // Non-null only between a terrain's createNode and its end; start and end test it to know that
    // a terrain is open.
    TerrainTransformGroup* m_node = nullptr;
    TerrainDesc m_desc;
    // Detail and foliage layers queued in element order, created after the terrain is built.
    std::vector<Pending> m_details;
    RefPtr<DensityMap> m_multiMap;  // while a FoliageMultiLayer is read
    RefPtr<VertexBufferPool> m_multiPool;
};

}  // namespace

// Each call makes a new handler with its own per-terrain state, bound to the given services.
std::unique_ptr<I3DElementHandler> makeTerrainElementHandler(ITerrainServices& services) {
    return std::make_unique<TerrainElementHandler>(services);
}
