/*
 * Ties a GeoMipMappingTerrain to a scene node. build loads and configures the terrain and adds one
 * TerrainPatchShape child per patch. Because the node registers itself as its own traversal
 * listener, onTraversed runs on each visibility walk: it picks patch LODs from the camera in local
 * space, throttles LOD texture uploads, and draws debug outlines at most once per render frame.
 * worldToSamples maps world points into sample coordinates for height queries.
 */
#include "terrain/TerrainTransformGroup.h"

#include "scenegraph/DebugLineList.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainPatchShape.h"

#include <algorithm>
#include <string>

TerrainTransformGroup::TerrainTransformGroup(const std::string& name, ITerrainServices& services)
    : TransformGroup(name), m_services(services), m_terrain(services.getRenderDevice()) {
    addClassBits(kClassBit);
    addTraversalListener(this);
}

// The patch shapes hold the patches and materials: they go first.
TerrainTransformGroup::~TerrainTransformGroup() {
    removeTraversalListener(this);
    destroyHierarchy();
}

bool TerrainTransformGroup::build(const TerrainDesc& desc) {
    // An empty name or a failed load returns false before anything is configured.
    if (desc.heightMap.empty() || !m_terrain.loadHeightMap(desc.heightMap)) return false;
    m_terrain.setHeightScale(desc.heightScale);
    m_terrain.setUnitsPerPixel(desc.unitsPerPixel);
    m_terrain.setLodBlend(desc.lodBlendStart, desc.lodBlendEnd);
    for (const TerrainLayerDesc& layer : desc.layers) m_terrain.addLayer(layer);
    if (!desc.globalLayerMap.empty()) m_terrain.loadGlobalLayerMap(desc.globalLayerMap);
    for (const TerrainInfoLayerDesc& info : desc.infoLayers) m_terrain.addInfoLayer(info);
    // A failed initPatches still returns true. The samples remain for height queries, but no patch
    // shapes are created.
    if (!m_terrain.initPatches(desc.patchSize, desc.lodTextureSize, desc.dynamicLodTexture, desc.globalLayerWeight,
                               desc.maxLodDistance, getName()))
        return true;
    const int c = m_terrain.getPatchesPerSide();
    for (int row = 0; row < c; ++row)
        for (int column = 0; column < c; ++column) {
            // For example, node "Hills" at row 1, column 2 gives "HillsPatch1x2". Note that
            // getPatch takes the column first.
            const std::string name = getName() + "Patch" + std::to_string(row) + "x" + std::to_string(column);
            auto* shape = new TerrainPatchShape(name, m_terrain.getPatch(column, row), m_services);
            // Only the OCCLUDER bit is taken from the description; the shape's other flags are
            // kept.
            shape->setTransformFlags((shape->getTransformFlags() & ~OCCLUDER) | (desc.occluderFlags & OCCLUDER));
            addChild(shape);
        }
    return true;
}

void TerrainTransformGroup::worldToSamples(const Vector3& world, float& fx, float& fz) {
    Matrix4 inverse;
    Vector3 local = world;
    // If the world transform cannot be inverted, the world point is used unchanged as the local
    // point.
    if (getWorldTransform().inverseAffine(inverse)) local = inverse.transformPoint(world);
    const float u = m_terrain.getUnitsPerPixel();
    // The terrain is centred on the node. With 2 units per pixel and a half size of 256, local x
    // of 10 gives fx = 261.
    fx = local.x / u + m_terrain.getHalfSize();
    fz = local.z / u + m_terrain.getHalfSize();
}

float TerrainTransformGroup::getHeightAtWorldPos(const Vector3& world) {
    float fx, fz;
    worldToSamples(world, fx, fz);
    return m_terrain.getInterpolatedHeight(fx, fz);
}

void TerrainTransformGroup::onTraversed(RawTransformGroup&, IVisibilityView& view) {
    if (!m_terrain.hasPatches()) return;
    // Shadow views measure from the camera they serve.
    const IVisibilityView* from = view.measuresFromParent() && view.getParentView() ? view.getParentView() : &view;
    const Matrix4& world = getWorldTransform();
    Matrix4 inverse;
    Vector3 camera = from->getCameraPosition();
    if (world.inverseAffine(inverse)) camera = inverse.transformPoint(camera);
    // The length of column 0 is the x-axis scale. A zero scale falls back to 1.
    const float scale = world.getColumn(0).length();
    m_terrain.setLodDistanceCoefficient(m_services.getTerrainLodDistanceCoeff());
    m_terrain.selectLods(camera, scale > 0.0f ? scale : 1.0f);

    const float now = m_services.getTerrainClockMs();
    // For example, with the last upload at 1000 ms, a traversal at 1040 ms skips the upload and
    // one at 1060 ms uploads. Since m_lastUploadMs starts at 0, the first upload happens once the
    // clock passes 50 ms.
    if (now - m_lastUploadMs > kLodUploadIntervalMs) {
        m_terrain.uploadLodTexture();
        m_lastUploadMs = now;
    }
    const unsigned frame = m_services.getRenderFrame();
    if (DebugLineList* lines = m_services.getTerrainDebugLines()) {
        // Several views can traverse the node in one frame; the frame check adds the outlines only
        // once per frame.
        if (frame != m_outlinedFrame) addPatchOutlines(*lines);
        m_outlinedFrame = frame;
    }
}

void TerrainTransformGroup::addPatchOutlines(DebugLineList& lines) {
    // Level 0 green through the coarsest red; the outline floats a little
    // above the patch corners.
    static const float kColors[][4] = {{0.1f, 1.0f, 0.1f, 1.0f}, {0.9f, 0.9f, 0.1f, 1.0f}, {1.0f, 0.55f, 0.1f, 1.0f},
                                       {1.0f, 0.15f, 0.1f, 1.0f}, {0.8f, 0.1f, 0.9f, 1.0f}, {0.2f, 0.4f, 1.0f, 1.0f}};
    const Matrix4& world = getWorldTransform();
    const int p = m_terrain.getPatchSize();
    const float u = m_terrain.getUnitsPerPixel(), h = m_terrain.getHalfSize();
    const HeightField& heights = m_terrain.getHeightField();
    const float lift = 0.1f;
    for (const RefPtr<GeoMipMappingTerrainPatch>& patch : m_terrain.getPatches()) {
        // Neighbouring patches share their edge samples, so each patch spans p - 1 steps. With p =
        // 33, column 2 covers x from 64 to 96.
        const int x0 = patch->getColumn() * (p - 1), z0 = patch->getRow() * (p - 1), x1 = x0 + p - 1, z1 = z0 + p - 1;
        auto corner = [&](int x, int z) {
            return world.transformPoint(
                Vector3(u * (static_cast<float>(x) - h), heights.getHeightAtPixel(x, z) + lift, u * (static_cast<float>(z) - h)));
        };
        const Vector3 a = corner(x0, z0), b = corner(x1, z0), c = corner(x1, z1), d = corner(x0, z1);
        // LODs above 5 reuse the last colour.
        const float* color = kColors[std::min(patch->getLod(), 5)];
        lines.addLine(a, b, color);
        lines.addLine(b, c, color);
        lines.addLine(c, d, color);
        lines.addLine(d, a, color);
    }
}
