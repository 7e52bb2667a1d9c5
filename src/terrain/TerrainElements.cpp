#include "terrain/TerrainElements.h"

#include "base/util/Log.h"
#include "render/shader/Material.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "terrain/DensityMap.h"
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
        d.dynamicLodTexture = dynamic && std::strcmp(dynamic, "true") == 0;
        m_node = new TerrainTransformGroup(name, m_services);
        return m_node;
    }

    void start(i3d::Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        if (!m_node) return;
        switch (kind) {
            case i3d::K_LAYER: readLayer(context, a); break;
            case i3d::K_INFOLAYER: {
                TerrainInfoLayerDesc info;
                info.name = a.getString("name", "");
                info.file = context.resolveFile(a, "fileId", "");
                if (!info.file.empty()) m_desc.infoLayers.push_back(info);
                break;
            }
            case i3d::K_DETAILLAYER: readDetailLayer(context, a); break;
            default: break;
        }
    }

    void end(i3d::Kind kind, I3DLoadContext&) override {
        if (kind != i3d::K_TERRAIN || !m_node) return;
        TerrainTransformGroup* node = m_node;
        m_node = nullptr;
        // The node's occluder flag ("oc") was applied when it was made.
        m_desc.occluderFlags = node->getTransformFlags() & RawTransformGroup::OCCLUDER;
        node->build(m_desc);
        for (Pending& pending : m_details) createDetailLayer(*node, pending);
        m_details.clear();
    }

private:
    struct Pending {
        TerrainDetailDesc desc;
        RefPtr<ShapeMaterial> material;  // held until the layer takes it
    };

    void readLayer(I3DLoadContext& context, const I3DAttributes& a) {
        TerrainLayerDesc layer;
        layer.detailMap = context.resolveFile(a, "detailMapId", "detailMap");
        layer.weightMap = context.resolveFile(a, "weightMapId", "weightMap");
        layer.unitSize = a.getFloat("unitSize", 0.0f);
        // Without its maps or a unit size (which divides) the layer is left out.
        if (layer.detailMap.empty() || layer.weightMap.empty() || !a.has("unitSize") || !(layer.unitSize > 0.0f))
            return;
        layer.name = a.getString("name", layer.detailMap);
        const std::string plane = a.getString("plane", "");
        layer.plane = plane == "xy" ? 0.5f : (plane == "zy" ? 1.0f : 0.0f);
        float color[3];
        if (a.has("distanceColor") && a.getFloats("distanceColor", color, 3) == 3) {
            layer.hasDistanceColor = true;
            for (int c = 0; c < 3; ++c) {
                const float v = color[c] * 255.0f;
                layer.distanceColor[c] = static_cast<uint8_t>(!(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v));
            }
        }
        m_desc.layers.push_back(layer);
    }

    void readDetailLayer(I3DLoadContext& context, const I3DAttributes& a) {
        Pending pending;
        TerrainDetailDesc& d = pending.desc;
        d.name = a.getString("name", "");
        ShapeMaterial* material = nullptr;
        if (a.has("materialId")) material = context.findMaterialById(a.getInt("materialId", 0));
        else if (const char* name = a.get("material")) material = context.findMaterialByName(name);
        pending.material.reset(material);
        d.material = asMaterial(material);
        d.densityMap = context.resolveFile(a, "densityMapId", "densityMap");
        d.channelCount = a.getInt("numDensityMapChannels", 1);
        d.channelOffset = a.getInt("densityMapChannelOffset", 0);
        d.typeIndex = a.getInt("densityMapTypeIndex", -1);
        d.shaderName = a.getString("densityMapShaderName", "");
        d.cellSize = static_cast<float>(a.getInt("cellSize", static_cast<int>(TerrainDetailDesc::kDefaultCellSize)));
        d.viewDistance = a.getFloat("viewDistance", TerrainDetailDesc::kDefaultViewDistance);
        d.terrainOffset = a.getFloat("terrainOffset", 0.0f);
        d.objectMask = a.getUint("objectMask", TerrainDetailDesc::kDefaultObjectMask);
        d.distanceColors = TerrainDetailDesc::parseDistanceColors(a.get("distanceColors"));
        m_details.push_back(std::move(pending));
    }

    void createDetailLayer(TerrainTransformGroup& terrain, const Pending& pending) {
        const TerrainDetailDesc& d = pending.desc;
        if (!d.material || d.densityMap.empty()) {
            logger() << "Warning: detail layer '" << d.name << "' has no "
                     << (d.material ? "density map" : "material") << "; it is not created\n";
            return;
        }
        DensityMapDesc mapDesc;
        mapDesc.numChannels = d.channelCount;
        mapDesc.numTypeIndexChannels = 0;
        Resource* resource = ResourceManager::instance().load(DensityMap::resourceName(d.densityMap, mapDesc),
                                                              resourcetype::DensityMap, &mapDesc, true);
        RefPtr<DensityMap> map = RefPtr<DensityMap>::adopt(dynamic_cast<DensityMap*>(resource));
        if (!map) {
            if (resource) ResourceManager::instance().release(resource);
            return;
        }
        terrain.addChild(new TerrainDetailTransformGroup(d, terrain, map.get(), m_services));
    }

    ITerrainServices& m_services;
    TerrainTransformGroup* m_node = nullptr;
    TerrainDesc m_desc;
    std::vector<Pending> m_details;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeTerrainElementHandler(ITerrainServices& services) {
    return std::make_unique<TerrainElementHandler>(services);
}
