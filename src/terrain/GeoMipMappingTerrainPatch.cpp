/*
 * Ties one grid cell of a GeoMipMappingTerrain to the draw path. Its level of detail and neighbour
 * state live in the terrain's TerrainLodGrid, looked up by the patch's index or by its column and
 * row. drawSubset picks the terrain's shared index strip for the current level and the
 * coarser-neighbour flags. The patch itself owns only its vertex buffer, its layer selection and
 * its weights texture. setVertices must run before anything is drawn, and each upload or weights
 * change is passed on to the shapes that use the patch.
 */
#include "terrain/GeoMipMappingTerrainPatch.h"

#include "render/device/IRenderDevice.h"
#include "scenegraph/RenderStatistics.h"
#include "terrain/GeoMipMappingTerrain.h"

#include <algorithm>
#include <cmath>

GeoMipMappingTerrainPatch::GeoMipMappingTerrainPatch(GeoMipMappingTerrain& terrain, int column, int row)
    : DynamicGeometry("untitledTerrainPatch", true),
      m_terrain(terrain),
      m_column(column),
      m_row(row),
      m_index(column + terrain.getPatchesPerSide() * row) {}

GeoMipMappingTerrainPatch::~GeoMipMappingTerrainPatch() = default;

void GeoMipMappingTerrainPatch::selectPatchLod(float distance) {
    m_terrain.getLodGrid().selectLod(m_index, distance, m_terrain.getEffectiveMaxLodDistance());
}

int GeoMipMappingTerrainPatch::getLod() const { return m_terrain.getLodGrid().getLod(m_index); }
int GeoMipMappingTerrainPatch::getSelectedLod() const { return m_terrain.getLodGrid().getSelectedLod(m_index); }
float GeoMipMappingTerrainPatch::getLodDistance() const { return m_terrain.getLodGrid().getLodDistance(m_index); }

int GeoMipMappingTerrainPatch::getNeighbourFlags() const {
    return m_terrain.getLodGrid().getNeighbourFlags(m_column, m_row);
}

void GeoMipMappingTerrainPatch::drawSubset(IRenderDevice& device, int subset, RenderStatistics& statistics) {
    if (subset != 0 || !m_vertexBuffer) return;
    // The strip comes from the terrain's shared table, chosen by the drawn level and the neighbour
    // flags; the patch keeps no indices of its own.
    const TerrainIndexStrips::Strip& strip = m_terrain.getStrips().get(getLod(), getNeighbourFlags());
    if (!strip.buffer || strip.count < 3) return;
    device.setIndexBuffer(strip.buffer);
    device.setVertexBuffer(m_vertexBuffer.get());
    device.beginGeometry(m_terrain.getVertexDeclaration());
    device.drawPrimitives(strip.count, 0, PRIM_TRIANGLE_STRIP);
    device.endGeometry();
    statistics.vertexBuffers += 1;
    // A strip of n indices forms n - 2 triangles, which is why fewer than 3 indices were skipped
    // above.
    statistics.triangles += strip.count - 2;
    statistics.vertices += strip.count;
}

void GeoMipMappingTerrainPatch::setLayers(const SelectedLayer* layers, int count) {
    // A negative count becomes 0 and a count above kMaxLayers is cut to it, so only that many
    // entries of layers are ever read.
    m_numLayers = std::min(std::max(count, 0), kMaxLayers);
    for (int i = 0; i < m_numLayers; ++i) m_layers[i] = layers[i];
}

bool GeoMipMappingTerrainPatch::usesLayer(int layer) const {
    for (int i = 0; i < m_numLayers; ++i)
        if (m_layers[i].layer == layer) return true;
    return false;
}

void GeoMipMappingTerrainPatch::setVertices(const std::vector<TerrainPatchVertex>& vertices) {
    if (vertices.empty()) return;
    m_boundingSphere = BoundingSphere::aroundPoints(vertices.data(), vertices.size(), sizeof(TerrainPatchVertex));
    const unsigned bytes = static_cast<unsigned>(vertices.size() * sizeof(TerrainPatchVertex));
    IRenderDevice* device = m_terrain.getDevice();
    // A new buffer is made only when one is missing or the byte size differs; a buffer of equal
    // size is rewritten in place from offset 0.
    if (device && (!m_vertexBuffer || m_vertexBuffer->getSize() != bytes)) {
        BufferDesc desc;
        desc.data = vertices.data();
        desc.size = bytes;
        desc.usage = USAGE_STATIC | USAGE_WRITE_ONLY;
        m_vertexBuffer.reset(device->createVertexBuffer(desc));
    } else if (m_vertexBuffer) {
        m_vertexBuffer->write(0, bytes, vertices.data(), true);
    }
    notifyUsers();
}

void GeoMipMappingTerrainPatch::notifyWeightsChanged() {
    // Loops over a copy so a listener may add or remove users during its callback without breaking
    // the iteration.
    const std::vector<ActionListener*> users(getUsers());
    for (ActionListener* u : users) u->actionPerformed(this, kTerrainWeightsChangedEvent, 0, 0);
}
