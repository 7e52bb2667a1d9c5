/*
 * Draws a terrain detail layer in square cells near the camera and keeps it in step with its
 * density map. The constructor derives the cell grid from the terrain through cellGrid. For detail
 * layers it also builds one index buffer and vertex format shared by every cell, registers as a
 * density-map listener and acquires the material's shader variants. Once per render frame,
 * updateCells paints queued distance-colour regions into the terrain's LOD texture, drops cells
 * beyond 1.5 times the view distance and builds a limited number of new or dirty cells. Edits to
 * the map arrive through densityRegionChanged, which marks the covered cells for rebuild and
 * queues a paint region. The density functions convert world x/z into map pixels with worldToPixel
 * before handing them to DensityMapChannels.
 */
#include "terrain/TerrainDetailTransformGroup.h"

#include "base/util/Log.h"
#include "render/device/IRenderDevice.h"
#include "render/shader/CustomShader.h"
#include "render/shader/Material.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainShaders.h"
#include "terrain/TerrainTransformGroup.h"

#include <algorithm>
#include <cmath>

namespace {

bool s_biggerLodTextureWarned = false;  // the warning is given once per process

// Doubles from 1 until the value is reached, so 20 gives 32 and any v of 1 or less gives 1; the
// 2^30 cap keeps the shift from overflowing.
int smallestPowerOfTwoAtLeast(int v) {
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

}  // namespace

// Example: a 1025-sample terrain at 1 unit per pixel with cellSize 50 gives wanted 50, samples
// min(64, 1024) = 64, perSide 1024 / 64 = 16 and worldSize 64. The n - 1 cap keeps one cell from
// exceeding the terrain.
bool TerrainDetailTransformGroup::cellGrid(const GeoMipMappingTerrain& terrain, float cellSize, int& samples,
                                           int& perSide, float& worldSize) {
    const int n = terrain.getSize();
    const float u = terrain.getUnitsPerPixel();
    // The negated comparison also rejects a NaN unit size.
    if (n < 2 || !(u > 0.0f)) return false;
    const float wanted = cellSize / u;
    // The float is cast only inside int range; values below 1, NaN or huge values fall back to one
    // sample.
    const int whole = wanted >= 1.0f && wanted < 1.0e9f ? static_cast<int>(wanted) : 1;
    samples = std::min(smallestPowerOfTwoAtLeast(whole), smallestPowerOfTwoAtLeast(n - 1));
    perSide = (n - 1) / samples;
    worldSize = static_cast<float>(samples) * u;
    return true;
}

// Public layers always take the Detail kind; the Custom kind is only reachable from derived
// classes.
TerrainDetailTransformGroup::TerrainDetailTransformGroup(const TerrainDetailDesc& desc, TerrainTransformGroup& terrain,
                                                         DensityMap* map, ITerrainServices& services)
    : TerrainDetailTransformGroup(desc, terrain, map, services, CellKind::Detail) {}

TerrainDetailTransformGroup::TerrainDetailTransformGroup(const TerrainDetailDesc& desc, TerrainTransformGroup& terrain,
                                                         DensityMap* map, ITerrainServices& services, CellKind kind)
    : LocalGeometryTransformGroup(desc.name),
      m_terrain(terrain),
      m_services(services),
      m_material(desc.material),
      m_channels(map, desc.channelOffset, desc.channelCount, desc.typeIndex),
      m_terrainOffset(desc.terrainOffset),
      m_viewDistance(desc.viewDistance * services.getFoliageViewDistanceCoeff()),
      m_objectMask(desc.objectMask),
      m_shaderName(desc.shaderName),
      m_distanceColors(desc.distanceColors),
      m_hasDistanceColors(!desc.distanceColors.empty()) {
    // The class bit is what lets asTerrainDetailTransformGroup recognise this node without a
    // dynamic cast.
    addClassBits(kClassBit);
    // Without a grid m_cellsPerSide stays 0 and m_cellStates stays empty, which is why every cell
    // and density path checks m_cellsPerSide first.
    if (cellGrid(terrain.getTerrain(), desc.cellSize, m_cellSamples, m_cellsPerSide, m_cellWorldSize))
        m_cellStates.assign(static_cast<size_t>(m_cellsPerSide) * m_cellsPerSide, CELL_UNKNOWN);
    IRenderDevice* device = services.getRenderDevice();
    // Only detail cells share these buffers; Custom layers build their own geometry in their
    // buildCell.
    if (device && m_cellsPerSide > 0 && kind == CellKind::Detail) {
        // Each cell has (g+1) x (g+1) vertices with a row stride of g + 1 and two triangles per
        // quad. For g = 2 the first quad gives a=0, b=1, c=3, d=4, so the triangles are (0,3,1)
        // and (1,3,4). All cells share g, so g*g*6 indices serve them all.
        const int g = m_cellSamples, row = g + 1;
        std::vector<uint32_t> indices;
        indices.reserve(static_cast<size_t>(g) * g * 6);
        for (int z = 0; z < g; ++z)
            for (int x = 0; x < g; ++x) {
                const uint32_t a = static_cast<uint32_t>(x + row * z), b = a + 1, c = a + row, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        m_indexCount = static_cast<int>(indices.size());
        m_indices = LayerCellGeometry::createIndexBuffer(device, indices);
        VertexDeclarationDesc format;
        format.position.format = VEF_FLOAT3;
        format.normal.format = VEF_FLOAT3;
        format.texCoords[0].format = VEF_FLOAT2;
        format.texCoords[1].format = VEF_FLOAT2;
        m_vertexFormat.reset(device->createVertexDeclaration(format));
    }
    // The matching removeListener is in the destructor.
    if (map) map->addListener(this);
    // The channel variants of the material's custom shader, shared with
    // every layer of the same shader.
    TerrainShaders* shaders = services.getTerrainShaders();
    if (kind == CellKind::Detail && shaders && m_material && m_material->getCustomShader())
        for (const CustomShader::Level& level : m_material->getCustomShader()->getLevels())
            if (level.builderIndex > 0) {
                // Each acquisition is recorded so that the destructor releases each index exactly
                // as often as it was acquired here.
                shaders->acquireDetailVariants(level.builderIndex);
                m_variantIndices.push_back(level.builderIndex);
            }
    // Far away the terrain shows the layer's colours from the start.
    if (m_hasDistanceColors && map && map->isMapLoaded())
        m_paintQueue.push_back({0, 0, map->getSize(), map->getSize()});
}

// The cells go first (their shapes point at the shared buffers and masks).
TerrainDetailTransformGroup::~TerrainDetailTransformGroup() {
    destroyHierarchy();
    m_cells.clear();
    // The map is read from m_channels because that is where the constructor stored it when
    // registering.
    if (DensityMap* map = m_channels.getMap()) map->removeListener(this);
    TerrainShaders* shaders = m_services.getTerrainShaders();
    // A recorded index that the shader set no longer knows, or a missing shader set, is logged
    // instead of being released.
    for (int index : m_variantIndices)
        if (!shaders || !shaders->releaseDetailVariants(index))
            logger() << "Error: destroy terrain detail, custom shader define index was not found\n";
}

// ---- density functions ------------------------------------------------------------------------

float TerrainDetailTransformGroup::worldToPixel(float world) const {
    const DensityMap* map = getMap();
    // Without a map or grid every position maps to pixel 0.
    if (!map || m_cellsPerSide == 0) return 0.0f;
    const GeoMipMappingTerrain& t = m_terrain.getTerrain();
    const float half = t.getWorldSize() * 0.5f;
    // The terrain's centred coordinates are shifted to start at its corner, divided into cells,
    // and each cell is scaled to size / K pixels. With world size 1024, 64-unit cells, K 16 and a
    // 512 map, world 0 becomes 512 / 64 * 32 = 256.
    return (world + half) / m_cellWorldSize *
           (static_cast<float>(map->getSize()) / static_cast<float>(m_cellsPerSide));
}

// The parallelogram has corner (x, z) and edge vectors (widthX, widthZ) and (heightX, heightZ).
// The edge vectors are converted to pixel offsets from the converted corner and rasterised into
// m_spans.
bool TerrainDetailTransformGroup::toPixels(float x, float z, float widthX, float widthZ, float heightX,
                                           float heightZ) {
    const DensityMap* map = getMap();
    if (!map || !map->isMapLoaded() || m_cellsPerSide == 0) {
        // The spans are cleared so that a caller that ignores the result works on no pixels rather
        // than on stale ones.
        m_spans.clear();
        return false;
    }
    const float px = worldToPixel(x), pz = worldToPixel(z);
    return rasterizeParallelogram(px, pz, worldToPixel(x + widthX) - px, worldToPixel(z + widthZ) - pz,
                                  worldToPixel(x + heightX) - px, worldToPixel(z + heightZ) - pz, map->getSize(),
                                  m_spans);
}

DensityMapChannels::Result TerrainDetailTransformGroup::getParallelogram(float x, float z, float widthX, float widthZ,
                                                                         float heightX, float heightZ,
                                                                         int firstChannel, int numChannels) {
    // The rasterisation result is not checked; on failure the cleared spans make the read cover
    // nothing.
    toPixels(x, z, widthX, widthZ, heightX, heightZ);
    return m_channels.get(m_spans, firstChannel, numChannels);
}

DensityMapChannels::Result TerrainDetailTransformGroup::setParallelogram(float x, float z, float widthX, float widthZ,
                                                                         float heightX, float heightZ,
                                                                         int firstChannel, int numChannels,
                                                                         uint32_t value) {
    toPixels(x, z, widthX, widthZ, heightX, heightZ);
    return m_channels.set(m_spans, firstChannel, numChannels, value);
}

DensityMapChannels::Result TerrainDetailTransformGroup::setMaskedParallelogram(
    float x, float z, float widthX, float widthZ, float heightX, float heightZ, int firstChannel, int numChannels,
    const TerrainDetailTransformGroup& mask, int maskFirst, int maskCount, uint32_t value) {
    toPixels(x, z, widthX, widthZ, heightX, heightZ);
    return m_channels.setMasked(m_spans, firstChannel, numChannels, mask.m_channels, maskFirst, maskCount, value);
}

long long TerrainDetailTransformGroup::getRegionWorld(float x, float z, float width, float height, int firstChannel,
                                                      int numChannels) const {
    // Corners are rounded to the nearest pixel and sizes are differences of rounded corners. Pixel
    // 0.4 to 3.6 becomes 0 and 4, so the width is 4.
    auto pixel = [this](float world) { return std::floor(worldToPixel(world) + 0.5f); };
    const float x0 = pixel(x), z0 = pixel(z);
    return m_channels.getRegion(x0, z0, pixel(x + width) - x0, pixel(z + height) - z0, firstChannel, numChannels);
}

bool TerrainDetailTransformGroup::saveMap(const std::string& fileName) const {
    const DensityMap* map = getMap();
    if (!map) return false;
    // An empty name saves back to the map's own file name.
    return map->save(fileName.empty() ? map->getFileName() : fileName);
}

std::string TerrainDetailTransformGroup::getMapFileName() const {
    const DensityMap* map = getMap();
    if (!map) return std::string();
    const std::string& name = map->getFileName();
    // Only '/' counts as a separator; a name without one is returned whole.
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// ---- changes ----------------------------------------------------------------------------------

void TerrainDetailTransformGroup::densityRegionChanged(int x, int z, int width, int height) {
    const DensityMap* map = getMap();
    if (!map || !map->isMapLoaded() || m_cellsPerSide == 0) return;
    // The arithmetic is done in 64 bits so that x - 1, x + width and p * k cannot overflow int.
    const long long size = map->getSize(), k = m_cellsPerSide;
    auto cellOf = [&](long long pixel) {
        const long long p = std::min(std::max(pixel, 0LL), size - 1);
        // The pixel is clamped into the map, then scaled to a cell. With size 512 and K 16, pixel
        // 31 lies in cell 0 and pixel 32 in cell 1.
        return static_cast<int>(p * k / size);
    };
    // The rectangle grown by a pixel: the cells' masks reach one pixel over.
    const int c0 = cellOf(static_cast<long long>(x) - 1), c1 = cellOf(static_cast<long long>(x) + width);
    const int r0 = cellOf(static_cast<long long>(z) - 1), r1 = cellOf(static_cast<long long>(z) + height);
    // Derived layers see the cell range before the states below change.
    cellsChanged(c0, r0, c1, r1);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) markCellForRebuild(cellIndex(column, row));
    // The raw pixel rectangle is queued; paintRegion clips it later.
    if (m_hasDistanceColors) m_paintQueue.push_back({x, z, width, height});
}

void TerrainDetailTransformGroup::markCellForRebuild(int index) {
    uint8_t& state = m_cellStates[static_cast<size_t>(index)];
    // EMPTY becomes UNKNOWN and BUILT becomes DIRTY, so both are built again. UNKNOWN and DIRTY
    // cells are already pending and stay as they are.
    if (state == CELL_EMPTY) state = CELL_UNKNOWN;
    else if (state == CELL_BUILT) state = CELL_DIRTY;
}

void TerrainDetailTransformGroup::paintDistanceColors() {
    std::vector<Region> queue;
    // Swapping empties the member queue before painting, so regions queued during the loop wait
    // for the next call.
    queue.swap(m_paintQueue);
    for (const Region& region : queue) paintRegion(region);
}

void TerrainDetailTransformGroup::paintRegion(const Region& region) {
    GeoMipMappingTerrain& terrain = m_terrain.getTerrain();
    const DensityMap* map = getMap();
    // Painting needs a dynamic LOD texture; queued regions are discarded otherwise.
    if (!map || !map->isMapLoaded() || !terrain.isLodTextureDynamic()) return;
    const int size = map->getSize(), lodSize = terrain.getLodTextureSize();
    // A LOD texture larger than the map is rejected, and the static flag limits the warning to one
    // message.
    if (lodSize > size) {
        if (!s_biggerLodTextureWarned)
            logger() << "Warning: distance colors with a bigger lod texture than the density map is not supported yet\n";
        s_biggerLodTextureWarned = true;
        return;
    }
    // The node id marks this layer's texels, so restoreLodTexel can undo them.
    const uint32_t owner = static_cast<uint32_t>(getId());
    // The channel value is read as a uint32_t, so at most 32 channels are used.
    const int offset = m_channels.getChannelOffset(), count = std::min(m_channels.getChannelCount(), 32);
    const int typeIndex = m_channels.getTypeIndex();
    const int colors = static_cast<int>(m_distanceColors.size());
    // The enabled colour a pixel shows, or null.
    auto colorOf = [&](int x, int z) -> const uint8_t* {
        if (typeIndex >= 0 && static_cast<int>(map->getTypeIndex(x, z)) != typeIndex) return nullptr;
        const uint32_t v = map->getChannels(x, z, offset, count);
        // The channel value is a 1-based index into the colours: 0, a value past the list or a
        // disabled entry shows nothing.
        if (v < 1 || v > static_cast<uint32_t>(colors) || !m_distanceColors[v - 1].enabled) return nullptr;
        return m_distanceColors[v - 1].rgb;
    };
    const int x0 = std::max(region.x, 0), z0 = std::max(region.z, 0);
    // The region is clipped to the map; a region at x = -2 with width 10 covers pixels 0 to 7.
    const int x1 = std::min(region.x + region.width, size) - 1, z1 = std::min(region.z + region.height, size) - 1;
    // Equal sizes map each pixel to one texel, and pixels without a colour give their texel back
    // to the terrain.
    if (lodSize == size) {
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                if (const uint8_t* color = colorOf(x, z)) terrain.paintLodTexel(color, owner, x, z, 1.0f);
                else terrain.restoreLodTexel(owner, x, z);
            }
        return;
    }
    // Each texel gathers the D x D pixels it covers.
    const int d = size / lodSize;
    const float area = static_cast<float>(d) * static_cast<float>(d);
    // The texel range is the clipped pixel range divided by d, capped at lodSize.
    for (int tz = z0 / d; tz <= z1 / d && tz < lodSize; ++tz)
        for (int tx = x0 / d; tx <= x1 / d && tx < lodSize; ++tx) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            int found = 0;
            for (int z = tz * d; z < tz * d + d; ++z)
                for (int x = tx * d; x < tx * d + d; ++x)
                    if (const uint8_t* color = colorOf(x, z)) {
                        for (int c = 0; c < 3; ++c) sum[c] += color[c];
                        ++found;
                    }
            // The sum is divided by the full area while the weight is the covered fraction. With d
            // = 4, 4 of 16 pixels at 255 give 63 with weight 0.25.
            const uint8_t color[3] = {static_cast<uint8_t>(sum[0] / area), static_cast<uint8_t>(sum[1] / area),
                                      static_cast<uint8_t>(sum[2] / area)};
            terrain.paintLodTexel(color, owner, tx, tz, static_cast<float>(found) / area);
        }
}

// ---- cells ------------------------------------------------------------------------------------

void TerrainDetailTransformGroup::mergeOwnBounds(int kind, BoundingSphere& sphere) {
    // The whole terrain, so that walks reach the layer before it has cells.
    if (kind != BOUNDS_GEOMETRY) return;
    const GeoMipMappingTerrain& t = m_terrain.getTerrain();
    if (t.getSize() < 2) return;
    const HeightField& heights = t.getHeightField();
    const float low = heights.getMinRaw() * heights.getHeightFactor() + m_terrainOffset;
    const float high = heights.getMaxRaw() * heights.getHeightFactor() + m_terrainOffset;
    const float half = t.getWorldSize() * 0.5f;
    // The sphere is centred at mid height and reaches the horizontal corner sqrt(2)*half and half
    // the height span. Half 512 with heights 0 to 100 gives a radius of about 725.8.
    const BoundingSphere terrainSphere(Vector3(0.0f, (low + high) * 0.5f, 0.0f),
                                       std::sqrt(2.0f * half * half + 0.25f * (high - low) * (high - low)));
    sphere.merge(terrainSphere, &getLocalTransform());
}

// Each axis contributes its distance past the nearer box face, or 0 inside, so a camera over the
// cell gets 0. The height range is the terrain's overall minimum and maximum, not the cell's own.
float TerrainDetailTransformGroup::cellDistance(int column, int row, const Vector3& camera) const {
    // To the box of the cell: its square, between the terrain's lowest and
    // highest samples.
    const GeoMipMappingTerrain& terrain = m_terrain.getTerrain();
    const HeightField& heights = terrain.getHeightField();
    const float half = terrain.getWorldSize() * 0.5f;
    const float x0 = -half + static_cast<float>(column) * m_cellWorldSize;
    const float z0 = -half + static_cast<float>(row) * m_cellWorldSize;
    const float low = heights.getMinRaw() * heights.getHeightFactor() + m_terrainOffset;
    const float high = heights.getMaxRaw() * heights.getHeightFactor() + m_terrainOffset;
    const float dx = std::max(std::max(x0 - camera.x, camera.x - (x0 + m_cellWorldSize)), 0.0f);
    const float dz = std::max(std::max(z0 - camera.z, camera.z - (z0 + m_cellWorldSize)), 0.0f);
    const float dy = std::max(std::max(low - camera.y, camera.y - high), 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Shape* TerrainDetailTransformGroup::getCellShape(int column, int row) const {
    // Out-of-grid coordinates and cells not in m_cells both give null.
    if (column < 0 || row < 0 || column >= m_cellsPerSide || row >= m_cellsPerSide) return nullptr;
    auto it = m_cells.find(cellIndex(column, row));
    return it == m_cells.end() ? nullptr : it->second.shape;
}

void TerrainDetailTransformGroup::updateCells(const Vector3& localCamera, IVisibilityView& view) {
    // Once per frame, however many views reach the layer.
    const unsigned frame = m_services.getRenderFrame();
    // m_updatedFrame starts at ~0u, so the first frame passes unless the frame counter itself is
    // ~0u.
    if (frame == m_updatedFrame) return;
    m_updatedFrame = frame;
    paintDistanceColors();
    countCells(view, buildCellsAround(localCamera, kCellBuildsPerFrame));
}

void TerrainDetailTransformGroup::countCells(IVisibilityView& view, int built) {
    RenderStatistics& statistics = view.getStatistics();
    statistics.detailCellsUploaded += built;
    statistics.detailCellsTotal += static_cast<int>(m_cells.size());
}

int TerrainDetailTransformGroup::buildCellsAround(const Vector3& localCamera, int budget) {
    const DensityMap* map = getMap();
    if (!map || !map->isMapLoaded() || m_cellsPerSide == 0) return 0;
    const float half = m_terrain.getTerrain().getWorldSize() * 0.5f;
    // Cells far beyond the view distance are given up.
    m_farCells.clear();
    // Cells are dropped beyond 1.5 times the view distance but built within 1 times it, so a cell
    // near the edge is not rebuilt and dropped on alternate frames.
    for (const auto& entry : m_cells)
        if (cellDistance(entry.first % m_cellsPerSide, entry.first / m_cellsPerSide, localCamera) > 1.5f * m_viewDistance)
            m_farCells.push_back(entry.first);
    // Indices are collected first because dropCell erases from m_cells, which the loop above
    // iterates.
    for (int index : m_farCells) dropCell(index % m_cellsPerSide, index / m_cellsPerSide);

    auto cellRange = [&](float centre, int& first, int& last) {
        // Example: half 512, cell 64, view 50 and centre 0 give floor(462 / 64) = 7 and floor(562
        // / 64) = 8. False means the whole range lies outside the grid.
        const float a = std::floor((centre - m_viewDistance + half) / m_cellWorldSize);
        const float b = std::floor((centre + m_viewDistance + half) / m_cellWorldSize);
        const float maxCell = static_cast<float>(m_cellsPerSide - 1);
        first = static_cast<int>(std::min(std::max(a, 0.0f), maxCell));
        last = static_cast<int>(std::min(std::max(b, 0.0f), maxCell));
        return a <= maxCell && b >= 0.0f;
    };
    int c0, c1, r0, r1;
    if (!cellRange(localCamera.x, c0, c1) || !cellRange(localCamera.z, r0, r1)) return 0;
    int built = 0;
    for (int row = r0; row <= r1 && budget > 0; ++row)
        for (int column = c0; column <= c1 && budget > 0; ++column) {
            // The square range includes corner cells beyond the view distance; they are skipped
            // here.
            if (cellDistance(column, row, localCamera) > m_viewDistance) continue;
            const int index = cellIndex(column, row);
            const uint8_t state = m_cellStates[static_cast<size_t>(index)];
            if (state == CELL_EMPTY || state == CELL_BUILT) continue;
            // UNKNOWN and DIRTY cells use up budget even when buildCell finds them empty.
            --budget;
            if (buildCell(column, row)) ++built;
        }
    return built;
}

void TerrainDetailTransformGroup::dropCell(int column, int row) {
    const int index = cellIndex(column, row);
    auto it = m_cells.find(index);
    if (it != m_cells.end()) {
        if (it->second.shape) destroyEntity(it->second.shape);
        m_cells.erase(it);
    }
    // UNKNOWN makes a dropped cell buildable again once it is back in range.
    m_cellStates[static_cast<size_t>(index)] = CELL_UNKNOWN;
}

bool TerrainDetailTransformGroup::buildCell(int column, int row) {
    const DensityMap& map = *getMap();
    const GeoMipMappingTerrain& terrain = m_terrain.getTerrain();
    const long long size = map.getSize(), k = m_cellsPerSide;
    // Cell pixels run from column*size/K to (column+1)*size/K, at least one wide. Size 512 and K
    // 16 give column 3 the pixels 96 to 127.
    const int px0 = static_cast<int>(column * size / k), pz0 = static_cast<int>(row * size / k);
    const int ex = std::max(1, static_cast<int>((column + 1) * size / k) - px0);
    const int ez = std::max(1, static_cast<int>((row + 1) * size / k) - pz0);
    // Which channels each pixel of the cell and the one around it has set.
    const int offset = m_channels.getChannelOffset();
    const int channels = std::min(m_channels.getChannelCount(), kMaskChannels);
    const int bw = ex + 2, bh = ez + 2;
    // The RGBA buffer has a one-pixel border clamped at the map edges. Channel c sets component c
    // to 255, for at most kMaskChannels channels.
    m_presence.assign(static_cast<size_t>(bw) * bh * 4, 0);
    uint32_t present = 0;
    const int last = static_cast<int>(size) - 1;
    for (int j = 0; j < bh; ++j) {
        const int pz = std::min(std::max(pz0 - 1 + j, 0), last);
        for (int i = 0; i < bw; ++i) {
            const int px = std::min(std::max(px0 - 1 + i, 0), last);
            const uint32_t bits = map.getChannels(px, pz, offset, channels);
            present |= bits;
            uint8_t* texel = &m_presence[(static_cast<size_t>(j) * bw + i) * 4];
            for (int c = 0; c < channels; ++c) texel[c] = (bits >> c) & 1u ? 255 : 0;
        }
    }
    const int index = cellIndex(column, row);
    if (!present) {
        // dropCell resets the state to UNKNOWN, so EMPTY is set after it; the cell is then skipped
        // until an edit marks it.
        dropCell(column, row);
        m_cellStates[static_cast<size_t>(index)] = CELL_EMPTY;
        return false;
    }

    const int g = m_cellSamples, x0 = column * g, z0 = row * g;
    const float u = terrain.getUnitsPerPixel(), h = terrain.getHalfSize();
    const HeightField& heights = terrain.getHeightField();
    // Vertices come from terrain samples column*g to column*g + g, so neighbouring cells share
    // their edge samples.
    m_vertices.resize(static_cast<size_t>(g + 1) * (g + 1));
    TerrainDetailVertex* v = m_vertices.data();
    for (int zl = 0; zl <= g; ++zl)
        for (int xl = 0; xl <= g; ++xl, ++v) {
            const int x = x0 + xl, z = z0 + zl;
            v->position[0] = u * (static_cast<float>(x) - h);
            v->position[1] = heights.getHeightAtPixel(x, z) + m_terrainOffset;
            v->position[2] = u * (static_cast<float>(z) - h);
            const Vector3 n = heights.getNormalAt(x, z).normalized();
            v->normal[0] = n.x;
            v->normal[1] = n.y;
            v->normal[2] = n.z;
            const float cx = static_cast<float>(xl) / static_cast<float>(g), cz = static_cast<float>(zl) / static_cast<float>(g);
            v->uv0[0] = cx;
            v->uv0[1] = cz;
            // The mask texture holds the cell's pixels with one around them.
            v->uv1[0] = (cx * static_cast<float>(ex) + 1.0f) / static_cast<float>(bw);
            v->uv1[1] = (cz * static_cast<float>(ez) + 1.0f) / static_cast<float>(bh);
        }

    IRenderDevice* device = m_services.getRenderDevice();
    Cell& cell = m_cells[index];
    // The geometry is created once per cell and only its vertices are uploaded again on each
    // rebuild.
    if (!cell.geometry) cell.geometry.reset(new TerrainDetailCellGeometry(m_indices.get(), m_indexCount, m_vertexFormat.get()));
    static_cast<TerrainDetailCellGeometry*>(cell.geometry.get())->setVertices(device, m_vertices);
    if (!m_shaderName.empty() && device) {
        // A mask of the same size is rewritten in place; a new size or missing mask creates a new
        // texture.
        if (cell.mask && cell.mask->getWidth() == bw && cell.mask->getHeight() == bh) {
            cell.mask->lock(0, 0, LOCK_WRITE);
            cell.mask->unlock(m_presence.data());
        } else {
            TextureDesc desc;
            desc.data = m_presence.data();
            desc.width = bw;
            desc.height = bh;
            desc.format = PF_BYTE_RGBA32;
            desc.minFilter = desc.magFilter = FILTER_LINEAR;
            desc.mipFilter = FILTER_NONE;
            desc.wrapS = desc.wrapT = desc.wrapR = WRAP_CLAMP_TO_EDGE;
            desc.usage = USAGE_DYNAMIC;
            cell.mask.reset(device->createTexture(desc));
        }
    }
    if (!cell.shape) {
        // Names read "<layer>Cell<row>x<column>".
        cell.shape = new Shape(getName() + "Cell" + std::to_string(row) + "x" + std::to_string(column), false);
        if (m_material) cell.shape->addMaterial(m_material.get());
        cell.shape->setObjectMask(m_objectMask);
        cell.shape->setClipDistance(m_viewDistance);
        addChild(cell.shape);
    }
    cell.shape->setGeometry(cell.geometry.get());
    cell.shape->invalidateBounds();  // the same geometry may have new vertices
    TerrainShaders* shaders = m_services.getTerrainShaders();
    // The variant is chosen from the low four bits of the channels present, through the first
    // acquired builder index only; 0 without shaders or variants.
    const int variant = shaders && !m_variantIndices.empty()
                            ? shaders->getDetailVariant(m_variantIndices[0], static_cast<int>(present & 15u))
                            : 0;
    cell.shape->setCustomShaderVariant(variant);
    if (!m_shaderName.empty()) cell.shape->setCustomTexture(m_shaderName, cell.mask.get());
    // Setting BUILT last keeps a cell that returns early in the UNKNOWN or EMPTY state it was
    // given.
    m_cellStates[static_cast<size_t>(index)] = CELL_BUILT;
    return true;
}
