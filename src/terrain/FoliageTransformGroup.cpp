/*
 * Makes a foliage layer's cells. placePlants tests one density-map pixel per block and jitters
 * each plant with a generator seeded by the cell. startVertices caches the terrain normals,
 * writeVertices turns each plant into three crossed double-sided quads, and cellBounds and
 * uploadCell put them in a pooled buffer shown by a FoliageCellShape child. rebuildCell does this
 * at once; buildCell spreads the writing over frames under a plant budget, keeping the partly
 * written cell in m_pending. Growth sweeps cells in index order, writing each plant's next state
 * into the map and marking changed cells for rebuild; sweep position and timer go to and from a
 * small XML file.
 */
#include "terrain/FoliageTransformGroup.h"

#include "base/3d/InverseSqrt.h"
#include "base/3d/PixelConversion.h"
#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "base/util/RandomGenerator.h"
#include "base/util/XMLConfigFile.h"
#include "render/device/IRenderDevice.h"
#include "render/shader/Material.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderStatistics.h"
#include "terrain/FoliageCellShape.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainTransformGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Three quads of four vertices each; every quad takes 12 indices, two triangles for each side.
constexpr int kVerticesPerPlant = 12;
constexpr int kIndicesPerPlant = 36;
constexpr unsigned kBytesPerPlant = kVerticesPerPlant * sizeof(FoliageVertex);  // 240
constexpr float kCosThirdTurn = 0.5f;        // 60 degrees
constexpr float kSinThirdTurn = 0.8660254f;
constexpr float kTwoPi = 6.2831853f;

// A unit component as a signed byte, rounded to nearest.
inline int8_t packNormal(float c) {
    // Without branches (six per plant vertex pair): min/max and the sign
    // copied onto the half.
    const float clamped = std::min(127.0f, std::max(-127.0f, c * 127.0f));
    // Adding a half with the value's sign before truncation rounds to nearest, halves away from
    // zero: 0.5 × 127 = 63.5 becomes 64, and -63.5 becomes -64.
    return static_cast<int8_t>(static_cast<int>(clamped + std::copysign(0.5f, clamped)));
}

// The four bytes of a normal, normalised here (a zero vector stays zero).
inline void packNormal(const Vector3& n, int8_t* out) {
    const float l2 = n.lengthSquared();
    const float scale = l2 > 0.0f ? inverseSqrt(l2) : 0.0f;
    out[0] = packNormal(n.x * scale);
    out[1] = packNormal(n.y * scale);
    out[2] = packNormal(n.z * scale);
    out[3] = 0;
}

// The smallest k with m < 2^k.
int bitsFor(int m) {
    // Example: m = 3 gives 2 (3 < 4), m = 4 gives 3, and m = 0 gives 0; k stops at 31 so the shift
    // stays within an int.
    int k = 0;
    while (k < 31 && (1 << k) <= m) ++k;
    return k;
}

}  // namespace

FoliageTransformGroup* FoliageTransformGroup::create(const FoliageDesc& desc, TerrainTransformGroup& terrain,
                                                     DensityMap* map, ITerrainServices& services) {
    int samples = 1, perSide = 0;
    float worldSize = 1.0f;
    // Of the values passed to cellGrid only worldSize is read afterwards: blocks per cell side =
    // worldSize × numBlocksPerUnit, e.g. 32 × 2 = 64.
    TerrainDetailTransformGroup::cellGrid(terrain.getTerrain(), desc.cellSize, samples, perSide, worldSize);
    const float blocks = worldSize * desc.numBlocksPerUnit;
    const char* problem = nullptr;
    // Written as !(... >= ...) so that NaN fails too; 64 blocks per side mean 4096 plants and 4096
    // × 240 = 983040 bytes, which must not exceed kMaxCellBytes.
    if (!(blocks >= 1.0f)) problem = "has no block per cell (cell size x numBlocksPerUnit below 1)";
    else if (!(blocks * blocks * static_cast<float>(kBytesPerPlant) <= static_cast<float>(kMaxCellBytes)))
        problem = "has too many blocks per cell (cell size x numBlocksPerUnit)";
    else if (desc.atlasSize < 1) problem = "has no atlas column (atlasSize below 1)";
    if (problem) {
        logger() << "Error: foliage layer '" << desc.name << "' " << problem << "; it is not created\n";
        return nullptr;
    }
    // The block count is truncated: 64.7 blocks per side become 64.
    return new FoliageTransformGroup(desc, terrain, map, services, static_cast<int>(blocks));
}

FoliageTransformGroup::FoliageTransformGroup(const FoliageDesc& desc, TerrainTransformGroup& terrain,
                                             DensityMap* map, ITerrainServices& services, int blocks)
    : TerrainDetailTransformGroup(desc, terrain, map, services, CellKind::Custom), m_desc(desc), m_blocks(blocks) {
    addClassBits(kClassBit);
    const int k = getCellsPerSide();
    const int offset = getChannels().getChannelOffset(), count = getChannels().getChannelCount();

    // A count of 1 is read as 0, and so are negative counts; a 0 here turns growth off throughout.
    m_growthStates = desc.growthNumStates == 1 ? 0 : std::max(desc.growthNumStates, 0);
    if (m_growthStates > 0) {
        // One byte per cell, with 1 meaning the sweep grows the cell; cellsChanged clears a cell's
        // byte to make it skip one step.
        m_skipBits.assign(static_cast<size_t>(k) * k, 1);
        // Without a separate availability channel the value 0 means no plant and state s is stored
        // as s + 1, so one more value must fit: 4 states take bitsFor(4) = 3 bits, or bitsFor(5) =
        // 3 bits.
        m_growthBits = bitsFor(desc.separateAvailabilityChannel ? m_growthStates : m_growthStates + 1);
        // The growth state takes the highest bits of the layer's channels: offset 0, count 4 and 3
        // growth bits give channels 1 ... 3.
        m_firstGrowthChannel = offset + count - m_growthBits;
        // The state must fit the layer's channels above its availability
        // channel, and the layer's channels the map.
        const int lowest = offset + (desc.separateAvailabilityChannel ? 1 : 0);
        const bool inMap = map && offset >= 0 && offset + count <= map->getNumChannels();
        // When this is false growth never advances, and plant tests read the layer's whole value
        // as the state.
        m_growthWritable = m_firstGrowthChannel >= lowest && inMap && m_growthBits <= 32;
        if (!m_growthWritable) logger() << "Error: foliage, not enough channels to store growth state\n";
        m_growthStateTime = desc.growthStateTime;
        // The first growth step waits one full state time.
        m_growthTimer = m_growthStateTime;
        // The rate is in cells per millisecond, so one sweep over all k × k cells takes half a
        // state time: k = 16 and 1000 ms give 0.512 cells/ms, which covers 256 cells in 500 ms.
        if (m_growthStateTime > 0.0f && k > 0)
            m_sweepRate = 2.0f * static_cast<float>(k) * static_cast<float>(k) / m_growthStateTime;
        else if (m_growthWritable)
            logger() << "Warning: foliage layer '" << desc.name
                     << "' has growth states but no growth state time above 0; it does not grow until one is set\n";
    }

    // Unlike the growth check, this also needs at least one channel; when it is false plantAt
    // finds no plant anywhere.
    m_channelsInMap = map && offset >= 0 && count >= 1 && offset + count <= map->getNumChannels();
    if (map && !m_channelsInMap)
        logger() << "Error: foliage layer '" << desc.name << "' uses channels " << offset << " ... "
                 << offset + count - 1 << " of a density map of " << map->getNumChannels()
                 << "; it shows no plants\n";
    // Whole pixels are read at once where they fit in 32 bits.
    m_wholePixel = m_channelsInMap && map->getNumChannels() <= 32;
    if (m_wholePixel) {
        // With these values plantIn unpacks a pixel read as one 32-bit value: the layer's value
        // from bit offset, the type index from bit 0.
        m_rangeShift = offset;
        m_rangeMask = static_cast<uint32_t>(BitVector::maskOf(std::min(count, 32)));
        m_typeMask = static_cast<uint32_t>(BitVector::maskOf(std::min(map->getNumTypeIndexChannels(), 32)));
        m_growthMask = static_cast<uint32_t>(BitVector::maskOf(m_growthBits));
        const int channels = map->getNumChannels();
        // The byte table works only when no pixel straddles a byte, so only for 1, 2, 4 or 8
        // channels per pixel.
        if (m_growthStates > 0 && m_growthWritable && 8 % channels == 0) makeGrowthByteTable(channels);
    }

    // Each cell's buffer holds a full cell of plants: blocks² × 240 bytes.
    const unsigned cellBytes = static_cast<unsigned>(blocks) * static_cast<unsigned>(blocks) * kBytesPerPlant;
    // Without a shared pool the layer keeps its own: a cell given up far
    // behind the camera hands its buffer to the next one built ahead.
    if (!m_desc.pool) m_ownPool.reset(new VertexBufferPool());
    cellPool()->reserve(cellBytes);
    // The vertices of a whole cell, made and touched now: the first frame
    // that builds a cell would otherwise pay for fresh memory.
    m_vertices.resize(static_cast<size_t>(blocks) * static_cast<size_t>(blocks) * kVerticesPerPlant);
    std::memset(static_cast<void*>(m_vertices.data()), 0, m_vertices.size() * sizeof(FoliageVertex));

    IRenderDevice* device = services.getRenderDevice();
    if (device && k > 0) {
        const uint32_t plants = static_cast<uint32_t>(blocks) * static_cast<uint32_t>(blocks);
        std::vector<uint32_t> indices;
        indices.reserve(static_cast<size_t>(plants) * kIndicesPerPlant);
        for (uint32_t block = 0; block < plants; ++block)
            for (uint32_t quad = 0; quad < 3; ++quad) {
                // The quad's first vertex: block 2, quad 1 gives 2 × 12 + 4 = 28.
                const uint32_t b = block * kVerticesPerPlant + quad * 4;
                // Front faces, then the same quad from behind.
                indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3, b, b + 2, b + 1, b, b + 3, b + 2});
            }
        // 16-bit indices reach 5461 plants; larger cells take 32-bit ones.
        m_wideIndices = plants * kVerticesPerPlant > 65536u;
        m_indices = LayerCellGeometry::createIndexBuffer(device, indices);
        VertexDeclarationDesc format;
        // Matches FoliageVertex: three floats, four normalised signed bytes, then two half floats.
        format.position.format = VEF_FLOAT3;
        format.normal.format = VEF_BYTE4_NORM;
        format.texCoords[0].format = VEF_HALF2;
        m_vertexFormat.reset(device->createVertexDeclaration(format));
    }
}

// The cells (whose geometries hold pool buffers and point at the shared
// index buffer) go before the buffers, and give their buffers back while
// the pool is still there.
FoliageTransformGroup::~FoliageTransformGroup() {
    destroyHierarchy();
    for (auto& entry : getCells())
        if (entry.second.geometry) static_cast<FoliageCellGeometry*>(entry.second.geometry.get())->release();
}

// ---- placement --------------------------------------------------------------------------------

bool FoliageTransformGroup::plantAt(int x, int z, int& state) const {
    state = 0;
    if (!m_channelsInMap) return false;
    const DensityMap& map = *getMap();
    // Maps of up to 32 channels: one read of the whole pixel, which plantIn unpacks.
    if (m_wholePixel) return plantIn(map.getChannels(x, z, 0, map.getNumChannels()), state);
    // Maps of more than 32 channels: the layer's parts one by one, placed
    // where a whole pixel would hold them.
    const DensityMapChannels& channels = getChannels();
    const int offset = channels.getChannelOffset();
    Pixel parts;
    // The availability flag is the layer's first channel.
    parts.available = !m_desc.separateAvailabilityChannel || map.getChannels(x, z, offset, 1) != 0;
    parts.type = map.getTypeIndex(x, z);
    parts.range = map.getChannels(x, z, offset, std::min(channels.getChannelCount(), 32));
    // Without writable growth channels the whole layer value serves as the growth value, as in
    // plantIn.
    parts.growth = m_growthWritable ? map.getChannels(x, z, m_firstGrowthChannel, m_growthBits) : parts.range;
    return plantFrom(parts, state);
}

bool FoliageTransformGroup::plantIn(uint32_t pixel, int& state) const {
    Pixel parts;
    // Bit m_rangeShift of the pixel is the layer's first channel, its availability flag.
    parts.available = !m_desc.separateAvailabilityChannel || ((pixel >> m_rangeShift) & 1u) != 0;
    // The type index occupies the pixel's lowest bits.
    parts.type = pixel & m_typeMask;
    parts.range = (pixel >> m_rangeShift) & m_rangeMask;
    // m_firstGrowthChannel counts from the pixel's bit 0, not from the layer's offset.
    parts.growth = m_growthWritable ? (pixel >> m_firstGrowthChannel) & m_growthMask : parts.range;
    return plantFrom(parts, state);
}

// The plant test: availability, then the type index, then the value; with
// growth the state is the value of the growth channels (of the whole range
// when they do not fit in it).
bool FoliageTransformGroup::plantFrom(const Pixel& pixel, int& state) const {
    state = 0;
    if (!pixel.available) return false;
    // Only layers with a type index of their own compare it.
    if (getChannels().getTypeIndex() >= 0 && static_cast<int>(pixel.type) != getChannels().getTypeIndex())
        return false;
    // Without growth, any non-zero layer value is a plant.
    if (m_growthStates == 0) return pixel.range != 0;
    if (m_desc.separateAvailabilityChannel) {
        // With a separate flag the growth value is the state itself, 0 included; placePlants then
        // leaves state 0 undrawn.
        state = static_cast<int>(pixel.growth);
        return true;
    }
    if (pixel.growth == 0) return false;
    // A shared value counts from 1: a stored 3 means state 2, and 0 means no plant.
    state = static_cast<int>(pixel.growth - 1);
    return true;
}

void FoliageTransformGroup::placePlants(int column, int row, std::vector<Plant>& plants) const {
    plants.clear();
    const DensityMap* map = getMap();
    const int k = getCellsPerSide();
    // Cells outside the grid, an unloaded map or an empty grid give no plants.
    if (!map || !map->isMapLoaded() || k == 0 || column < 0 || row < 0 || column >= k || row >= k) return;
    const int size = map->getSize(), blocks = m_blocks;
    // e is pixels per cell side and step is pixels per block: a 1024-pixel map, 16 cells and 32
    // blocks give e = 64 and step = 2, so block i of column 3 reads pixel 192 + 2i.
    const float e = static_cast<float>(size) / static_cast<float>(k), step = e / static_cast<float>(blocks);
    const float cellWorld = getCellWorldSize(), blockWorld = cellWorld / static_cast<float>(blocks);
    const float variance = m_desc.horizontalPositionVariance;

    // The cell's own sequence, seeded by its position; whoever else draws
    // from the generator continues as if the cell had not been built.
    const uint32_t continuation = RandomGenerator::state();
    const uint32_t c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
    // The seed depends only on the cell, so a rebuild puts the same plants in the same spots:
    // column 3, row 5 gives 5 | 3 × 65536 = 196613.
    RandomGenerator::seed((r % 65535u) | ((c + c / 65535u) * 65536u));
    for (int j = 0; j < blocks; ++j) {
        const float dz = static_cast<float>(row) * e + static_cast<float>(j) * step;
        const int pz = std::min(static_cast<int>(dz), size - 1);
        for (int i = 0; i < blocks; ++i) {
            // Four draws for every block, before the plant test, so each block's numbers do not
            // depend on which earlier blocks hold plants.
            const float r0 = RandomGenerator::nextUnit(), r1 = RandomGenerator::nextUnit();
            const float r2 = RandomGenerator::nextUnit(), r3 = RandomGenerator::nextUnit();
            const float dx = static_cast<float>(column) * e + static_cast<float>(i) * step;
            const int px = std::min(static_cast<int>(dx), size - 1);
            int state = 0;
            // A growing plant in state 0 is not drawn; writeVertices would give it no height.
            if (!plantAt(px, pz, state) || (m_growthStates > 0 && state == 0)) continue;
            Plant plant;
            // Terrain-local position: the block's corner plus a jitter within ±variance/2.
            plant.x = static_cast<float>(column * blocks + i) * blockWorld + variance * (r0 - 0.5f);
            plant.z = static_cast<float>(row * blocks + j) * blockWorld + variance * (r1 - 0.5f);
            plant.r2 = r2;
            plant.r3 = r3;
            plant.state = state;
            plants.push_back(plant);
        }
    }
    // Restores the generator as it was before the seed.
    RandomGenerator::setState(continuation);
}

void FoliageTransformGroup::buildVertices(const std::vector<Plant>& plants, int column, int row,
                                          std::vector<FoliageVertex>& vertices, BoundingSphere& bounds) const {
    CellVertices progress;
    // The same three steps that rebuildCell and buildCell use, run over all plants at once.
    startVertices(column, row, plants.size(), vertices, progress);
    writeVertices(plants, 0, plants.size(), vertices, progress);
    bounds = cellBounds(column, row, plants.size(), vertices, progress);
}

void FoliageTransformGroup::startVertices(int column, int row, size_t plantCount, std::vector<FoliageVertex>& vertices,
                                          CellVertices& progress) const {
    // The samples' normals around the cell, each computed once: every plant
    // interpolates six of them.
    const GeoMipMappingTerrain& terrain = getTerrainNode().getTerrain();
    const HeightField& heights = terrain.getHeightField();
    const float u = terrain.getUnitsPerPixel();
    const int last = heights.getSize() - 1;
    const float reach = (m_desc.width * 0.5f + m_desc.horizontalPositionVariance) / u;
    // How far a plant's quads can reach beyond the cell: 2 samples plus the half width and jitter
    // in samples, capped at 64 (also for a negative or NaN reach); width 2, variance 0.3 and 1
    // unit per sample give 2 + 1 = 3.
    const int margin = 2 + (reach >= 0.0f && reach < 64.0f ? static_cast<int>(reach) : 64);
    const int samples = getCellSamples();
    NormalCache& cache = m_normalCache;
    // Clamped to the height field, so border cells cache fewer samples.
    cache.x0 = std::max(column * samples - margin, 0);
    cache.z0 = std::max(row * samples - margin, 0);
    cache.x1 = std::min((column + 1) * samples + margin, last);
    cache.z1 = std::min((row + 1) * samples + margin, last);
    cache.span = cache.x1 - cache.x0 + 1;
    cache.normals.resize(static_cast<size_t>(cache.span) * static_cast<size_t>(cache.z1 - cache.z0 + 1));
    // Stored row by row, span entries per row, indexed from (x0, z0).
    for (int z = cache.z0; z <= cache.z1; ++z)
        for (int x = cache.x0; x <= cache.x1; ++x)
            cache.normals[static_cast<size_t>(z - cache.z0) * cache.span + (x - cache.x0)] = heights.getNormalAt(x, z);
    // Sized for this cell's plants; progress restarts with a zero height sum.
    vertices.resize(plantCount * kVerticesPerPlant);
    progress = CellVertices();
}

void FoliageTransformGroup::writeVertices(const std::vector<Plant>& plants, size_t first, size_t count,
                                          std::vector<FoliageVertex>& vertices, CellVertices& progress) const {
    const GeoMipMappingTerrain& terrain = getTerrainNode().getTerrain();
    // half shifts positions so that the terrain's centre becomes the origin.
    const float u = terrain.getUnitsPerPixel(), half = terrain.getWorldSize() * 0.5f;
    const float atlasStep = 1.0f / static_cast<float>(m_desc.atlasSize);
    const float halfWidth = m_desc.width * 0.5f;
    const int n = m_growthStates;
    const HeightField& heights = terrain.getHeightField();
    const NormalCache& cache = m_normalCache;
    const int last = heights.getSize() - 1;
    // The terrain's interpolated normal, from the cached samples.
    auto normalAt = [&](float fx, float fz) {
        const float size = static_cast<float>(last + 1);
        // Points off the terrain get a straight-up normal; the test also fails for NaN.
        if (!(fx >= 0.0f && fz >= 0.0f && fx <= size && fz <= size)) return Vector3(0.0f, 1.0f, 0.0f);
        const int x = std::min(static_cast<int>(fx), last), z = std::min(static_cast<int>(fz), last);
        const int x1 = std::min(x + 1, last), z1 = std::min(z + 1, last);
        // Quads reaching past the cached samples ask the height field instead.
        if (x < cache.x0 || z < cache.z0 || x1 > cache.x1 || z1 > cache.z1) return heights.getInterpolatedNormal(fx, fz);
        const float tx = fx - static_cast<float>(x), tz = fz - static_cast<float>(z);
        const Vector3* row0 = &cache.normals[static_cast<size_t>(z - cache.z0) * cache.span];
        const Vector3* row1 = &cache.normals[static_cast<size_t>(z1 - cache.z0) * cache.span];
        const Vector3 n00 = row0[x - cache.x0], n10 = row0[x1 - cache.x0], n01 = row1[x - cache.x0],
                      n11 = row1[x1 - cache.x0];
        // Bilinear: across x on both rows, then between the two rows along z.
        const Vector3 top = n00 + (n10 - n00) * tx, bottom = n01 + (n11 - n01) * tx;
        return top + (bottom - top) * tz;
    };
    FoliageVertex* v = vertices.data() + first * kVerticesPerPlant;
    const uint16_t h0 = pixelconversion::floatToHalf(0.0f), h1 = pixelconversion::floatToHalf(1.0f);
    for (size_t p = first; p < first + count; ++p) {
        const Plant& plant = plants[p];
        // Ground height at the plant plus the layer's terrain offset.
        const float y = terrain.getInterpolatedHeight(plant.x / u, plant.z / u) + getTerrainOffset();
        // r2 in [0, 1) spreads the height by ±variance/2: height 2, variance 0.2 and r2 0.75 give
        // 2.05.
        float height = m_desc.height + (plant.r2 - 0.5f) * m_desc.heightVariance;
        float u0 = 0.0f, u1 = atlasStep;
        if (n > 1) {
            // Each atlas column holds the n - 1 drawn states side by side.
            const float s = static_cast<float>(plant.state), lastState = static_cast<float>(n - 1);
            // Example: 4 states and state 2 give two-thirds height and u from 1/3 to 2/3 of a
            // column; state 3 gives full height and the last slot.
            height = height * s / lastState;
            u0 = (s - 1.0f) * atlasStep / lastState;
            u1 = s * atlasStep / lastState;
        }
        // r3 picks the atlas column, each boundary i/atlasSize it exceeds moving u by one column:
        // atlasSize 4 and r3 0.6 pass 0.25 and 0.5, giving column 2. The same r3 sets the angle
        // below.
        for (int i = 1; i < m_desc.atlasSize; ++i)
            if (plant.r3 > static_cast<float>(i) * atlasStep) {
                u0 += atlasStep;
                u1 += atlasStep;
            }
        const uint16_t hu0 = pixelconversion::floatToHalf(u0), hu1 = pixelconversion::floatToHalf(u1);
        // Summed for the height of the bounding sphere's centre.
        progress.sumY += y;
        // The quads' directions: the plant's angle, then turned by 60
        // degrees twice.
        const float angle = plant.r3 * kTwoPi;
        float co = std::cos(angle), sn = std::sin(angle);
        const float x = plant.x - half, z = plant.z - half;
        for (int quad = 0; quad < 3; ++quad, v += 4) {
            // Taken before the turn, so the quads face the plant's angle, then 60 and 120 degrees
            // further on.
            const float cq = co * halfWidth, sq = sn * halfWidth;
            // Angle addition: the new cosine and sine of the direction turned by 60 degrees.
            const float turned = co * kCosThirdTurn - sn * kSinThirdTurn;
            sn = sn * kCosThirdTurn + co * kSinThirdTurn;
            co = turned;
            int8_t left[4], right[4];
            // Each quad's two bottom ends sample the terrain normal; both left corners share one
            // normal, both right corners the other.
            packNormal(normalAt((plant.x - cq) / u, (plant.z - sq) / u), left);
            packNormal(normalAt((plant.x + cq) / u, (plant.z + sq) / u), right);
            const float corners[4][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
            for (int c = 0; c < 4; ++c) {
                FoliageVertex& out = v[c];
                out.position[0] = x + corners[c][0] * cq;
                out.position[1] = y + corners[c][1] * height;
                out.position[2] = z + corners[c][0] * sq;
                std::memcpy(out.normal, corners[c][0] < 0.0f ? left : right, 4);
                out.uv[0] = corners[c][0] < 0.0f ? hu0 : hu1;
                // v is 0 at the quad's foot and 1 at its top.
                out.uv[1] = corners[c][1] > 0.0f ? h1 : h0;
            }
        }
    }
}

BoundingSphere FoliageTransformGroup::cellBounds(int column, int row, size_t plantCount,
                                                 const std::vector<FoliageVertex>& vertices,
                                                 const CellVertices& progress) const {
    const float half = getTerrainNode().getTerrain().getWorldSize() * 0.5f;
    const float cellWorld = getCellWorldSize();
    // The cell's centre in terrain-centred coordinates, at the plants' mean ground height (0 when
    // there are no plants).
    const Vector3 centre(static_cast<float>(column) * cellWorld + cellWorld * 0.5f - half,
                         plantCount == 0 ? 0.0f : progress.sumY / static_cast<float>(plantCount),
                         static_cast<float>(row) * cellWorld + cellWorld * 0.5f - half);
    // Half the cell's diagonal plus a fifth: a 32-unit cell gives about 27.2.
    const float radius = cellWorld * 1.4142135f * 0.5f * 1.2f;
    // Plants on a slope or taller than the cell reach beyond that sphere.
    float farthest = radius * radius;
    // Each vertex of the cell can only enlarge the sphere.
    for (size_t i = 0; i < plantCount * kVerticesPerPlant; ++i) {
        const FoliageVertex& vertex = vertices[i];
        const float dx = vertex.position[0] - centre.x, dy = vertex.position[1] - centre.y,
                    dz = vertex.position[2] - centre.z;
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
    }
    return BoundingSphere(centre, std::sqrt(farthest));
}

FoliageCellGeometry* FoliageTransformGroup::getCellGeometry(int column, int row) const {
    const int k = getCellsPerSide();
    // Null outside the grid and for cells never built.
    if (column < 0 || row < 0 || column >= k || row >= k) return nullptr;
    auto it = getCells().find(cellIndex(column, row));
    return it == getCells().end() ? nullptr : static_cast<FoliageCellGeometry*>(it->second.geometry.get());
}

// ---- cells ------------------------------------------------------------------------------------

void FoliageTransformGroup::hideCell(int index) {
    auto it = getCells().find(index);
    if (it != getCells().end()) {
        const Cell& cell = it->second;
        if (cell.shape) cell.shape->setVisible(false);
        if (cell.geometry) static_cast<FoliageCellGeometry*>(cell.geometry.get())->release();
    }
    // Marked empty even when the cell was never built.
    setCellState(index, CELL_EMPTY);
}

bool FoliageTransformGroup::rebuildCell(int column, int row) {
    // m_plants and m_vertices are overwritten here, so any cell that buildCell was writing in
    // parts starts over.
    m_pending.index = -1;
    const int index = cellIndex(column, row);
    placePlants(column, row, m_plants);
    if (m_plants.empty()) {
        hideCell(index);
        return false;
    }
    startVertices(column, row, m_plants.size(), m_vertices, m_pending.progress);
    writeVertices(m_plants, 0, m_plants.size(), m_vertices, m_pending.progress);
    return uploadCell(column, row);
}

bool FoliageTransformGroup::buildCell(int column, int row) {
    // The frame's plant budget: a cell of many plants is written over
    // several frames (its old plants stay drawn meanwhile), so walking
    // into a field never stalls a frame on a whole cell.
    const unsigned frame = getServices().getRenderFrame();
    // The budget of kPlantsPerFrame plants resets once per render frame, however many cells ask
    // for it.
    if (frame != m_budgetFrame) {
        m_budgetFrame = frame;
        m_plantBudget = kPlantsPerFrame;
    }
    if (m_plantBudget <= 0) return false;
    const int index = cellIndex(column, row);
    // A cell other than the pending one starts over and drops the partly written one, since both
    // share m_plants and m_vertices.
    if (m_pending.index != index) {
        placePlants(column, row, m_plants);
        // Placement draws for every block, planted or not.
        m_plantBudget -= m_blocks * m_blocks / 8;
        if (m_plants.empty()) {
            m_pending.index = -1;
            hideCell(index);
            return false;
        }
        startVertices(column, row, m_plants.size(), m_vertices, m_pending.progress);
        m_pending.index = index;
        m_pending.next = 0;
    }
    // At least one plant per call, even when placement used up the budget; with 300 plants left
    // and a budget of 120, 120 are written and the call returns false.
    const size_t count = std::min(m_plants.size() - m_pending.next, static_cast<size_t>(std::max(m_plantBudget, 1)));
    writeVertices(m_plants, m_pending.next, count, m_vertices, m_pending.progress);
    m_pending.next += count;
    m_plantBudget -= static_cast<int>(count);
    // The next call continues from m_pending.next.
    if (m_pending.next < m_plants.size()) return false;
    m_pending.index = -1;
    return uploadCell(column, row);
}

bool FoliageTransformGroup::uploadCell(int column, int row) {
    const int index = cellIndex(column, row);
    const BoundingSphere bounds = cellBounds(column, row, m_plants.size(), m_vertices, m_pending.progress);
    Cell& cell = cellAt(index);
    // Made once per cell, with room for a full cell; later uploads reuse it.
    if (!cell.geometry)
        cell.geometry.reset(new FoliageCellGeometry(
            m_indices.get(), m_vertexFormat.get(),
            static_cast<unsigned>(m_blocks) * static_cast<unsigned>(m_blocks) * kBytesPerPlant, cellPool()));
    auto* geometry = static_cast<FoliageCellGeometry*>(cell.geometry.get());
    if (!cell.shape) {
        // Named after the layer, with row then column: Cell3x5 is row 3, column 5.
        cell.shape = new FoliageCellShape(getName() + "Cell" + std::to_string(row) + "x" + std::to_string(column));
        if (getMaterial()) cell.shape->addMaterial(getMaterial());
        cell.shape->setObjectMask(getObjectMask());
        cell.shape->setClipDistance(getViewDistance());
        cell.shape->setGeometry(geometry);
        addChild(cell.shape);
    }
    const bool uploaded = geometry->upload(getServices().getRenderDevice(), m_vertices.data(),
                                           static_cast<int>(m_plants.size()), bounds);
    // A failed upload hides the shape and leaves the cell empty.
    cell.shape->setVisible(uploaded);
    cell.shape->invalidateBounds();
    setCellState(index, uploaded ? CELL_BUILT : CELL_EMPTY);
    return uploaded;
}

void FoliageTransformGroup::countCells(IVisibilityView& view, int built) {
    RenderStatistics& statistics = view.getStatistics();
    // The cells built this frame are added to the view's counts, along with every cell the layer
    // holds.
    statistics.foliageCellsUploaded += built;
    statistics.foliageCellsTotal += static_cast<int>(getCells().size());
    addCellOutlines();
}

void FoliageTransformGroup::addCellOutlines() {
    DebugLineList* lines = getServices().getFoliageDebugLines();
    if (!lines) return;
    const Matrix4& world = getWorldTransform();
    for (const auto& entry : getCells()) {
        const Cell& cell = entry.second;
        auto* geometry = static_cast<FoliageCellGeometry*>(cell.geometry.get());
        // Only cells that draw: visible, with geometry that holds a buffer.
        if (!cell.shape || !cell.shape->isVisible() || !geometry || !geometry->hasVertexBuffer()) continue;
        BoundingSphere sphere = geometry->getBoundingSphere();
        // The sphere is in the layer's space; the world transform places it.
        lines->addSphere(world.transformPoint(sphere.getCenter()), sphere.getRadius());
    }
}

// ---- growth -----------------------------------------------------------------------------------

void FoliageTransformGroup::setGrowthStateTime(float ms) {
    m_growthStateTime = ms;
    const int k = getCellsPerSide();
    // A layer made without a time takes its sweep rate from the first one.
    if (m_growthStates > 0 && m_sweepRate <= 0.0f && ms > 0.0f && k > 0)
        m_sweepRate = 2.0f * static_cast<float>(k) * static_cast<float>(k) / ms;
}

void FoliageTransformGroup::advanceGrowth(float dtMs) {
    const DensityMap* map = getMap();
    // !(dtMs >= 0.0f) also rejects NaN; the other tests stop growth when it is off, cannot be
    // stored, or lacks a time, a rate or a loaded map.
    if (m_growthStates == 0 || !m_growthWritable || !m_growthEnabled || !getServices().isFoliageGrowthOn() ||
        !(m_growthStateTime > 0.0f) || !(m_sweepRate > 0.0f) || !map || !map->isMapLoaded() || !(dtMs >= 0.0f))
        return;
    m_growthTimer -= dtMs;
    // Between sweeps only the timer runs; a sweep under way continues on every call until it
    // wraps.
    if (m_growthTimer > 0.0f && m_sweepIndex == 0) return;
    // A new sweep restarts the timer.
    if (m_sweepIndex == 0) m_growthTimer = m_growthStateTime;
    const float wanted = dtMs * m_sweepRate;
    const int cells = getCellsPerSide() * getCellsPerSide();
    // At least one cell per call and at most all of them: a rate of 0.512 and 16 ms give 8 cells.
    const int count = wanted >= 1.0f ? static_cast<int>(std::min(wanted, static_cast<float>(cells))) : 1;
    for (int i = 0; i < count; ++i) {
        const int cell = m_sweepIndex;
        uint8_t& skip = m_skipBits[static_cast<size_t>(cell)];
        // A cleared byte skips this one sweep and is then set again.
        if (!skip) skip = 1;
        else if (growCell(cell)) {
            markCellForRebuild(cell);
            if (cell == m_pending.index) m_pending.index = -1;  // its plants changed: start again
        }
        if (++m_sweepIndex >= cells) {
            m_sweepIndex = 0;
            // Stops at the wrap, so no cell grows twice in one call.
            break;
        }
    }
}

bool FoliageTransformGroup::growPixel(BitVector& bits, uint64_t bit, int channels) const {
    int state = 0;
    // Pixels without a plant, or already at the last state, stay unchanged.
    if (!plantIn(bits.get(bit, channels), state) || state >= m_growthStates - 1) return false;
    // The growth channels' value + 1: the next state.
    const int next = m_desc.separateAvailabilityChannel ? state + 1 : state + 2;
    bits.set(bit + static_cast<uint64_t>(m_firstGrowthChannel), m_growthBits, static_cast<uint32_t>(next));
    return true;
}

// Each byte value maps to the byte after growing every pixel in it: with 2 channels, four pixels
// at bits 0, 2, 4 and 6.
void FoliageTransformGroup::makeGrowthByteTable(int channels) {
    m_growthByteTable.resize(256);
    BitVector byte(8);
    for (int value = 0; value < 256; ++value) {
        byte.set(0, 8, static_cast<uint32_t>(value));
        for (int bit = 0; bit < 8; bit += channels) growPixel(byte, static_cast<uint64_t>(bit), channels);
        m_growthByteTable[static_cast<size_t>(value)] = static_cast<uint8_t>(byte.get(0, 8));
    }
}

bool FoliageTransformGroup::growCell(int cell) {
    DensityMap& map = *getMap();
    const int k = getCellsPerSide(), size = map.getSize();
    const int row = cell / k, column = cell % k;
    const float e = static_cast<float>(size) / static_cast<float>(k);
    // The cell's pixel range along one axis, from floor(index × e) to ceil((index + 1) × e) - 1,
    // clamped to the map: 1024 pixels over 16 cells put cell 1 on pixels 64 ... 127.
    auto range = [&](int index, int& first, int& last) {
        const float start = static_cast<float>(index) * e;
        first = std::min(static_cast<int>(start), size);
        last = std::min(size, static_cast<int>(std::ceil(start + e))) - 1;
    };
    int x0, x1, z0, z1;
    range(column, x0, x1);
    range(row, z0, z1);
    const int last = m_growthStates - 1;
    const int channels = map.getNumChannels();
    BitVector& bits = map.getBits();
    bool advanced = false;
    for (int z = z0; z <= z1; ++z) {
        // Bit index of the row's first pixel in the cell; the row covers x1 - x0 + 1 pixels of
        // `channels` bits each.
        uint64_t bit = map.pixelBit(x0, z);
        const uint64_t end = bit + static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(channels);
        if (!m_growthByteTable.empty()) {
            // Whole bytes through the table, the pixels before and after
            // them one by one.
            for (; bit < end && (bit & 7) != 0; bit += static_cast<uint64_t>(channels))
                advanced = growPixel(bits, bit, channels) || advanced;
            uint8_t* data = bits.data();
            // Whole bytes go through the table, several pixels at once, and `advanced` records any
            // change.
            for (; bit + 8 <= end; bit += 8) {
                uint8_t& byte = data[bit >> 3];
                const uint8_t grown = m_growthByteTable[byte];
                advanced = advanced || grown != byte;
                byte = grown;
            }
            for (; bit < end; bit += static_cast<uint64_t>(channels)) advanced = growPixel(bits, bit, channels) || advanced;
            continue;
        }
        for (int x = x0; x <= x1; ++x, bit += static_cast<uint64_t>(channels)) {
            if (m_wholePixel) {
                advanced = growPixel(bits, bit, channels) || advanced;
                continue;
            }
            // Maps of more than 32 channels read through plantAt and write the growth bits alone.
            int state = 0;
            if (!plantAt(x, z, state) || state >= last) continue;
            const int next = m_desc.separateAvailabilityChannel ? state + 1 : state + 2;
            bits.set(bit + static_cast<uint64_t>(m_firstGrowthChannel), m_growthBits, static_cast<uint32_t>(next));
            advanced = true;
        }
    }
    return advanced;
}

void FoliageTransformGroup::cellsChanged(int firstColumn, int firstRow, int lastColumn, int lastRow) {
    const int k = getCellsPerSide();
    // A cell being written over several frames starts again from the map.
    if (m_pending.index >= 0 && k > 0) {
        // A pending cell inside the changed rectangle gets its plants placed again.
        const int column = m_pending.index % k, row = m_pending.index / k;
        if (column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow) m_pending.index = -1;
    }
    if (m_growthStates == 0 || !(m_sweepRate > 0.0f)) return;
    // Cells that the sweep reaches within kSkipWindow state times of the change are marked.
    const float window = kSkipWindow * m_growthStateTime;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int cell = row * k + column;
            // Estimated milliseconds until the sweep reaches the cell: between sweeps, the timer
            // plus the cell's place in the sweep (timer 100, rate 0.5 and cell 20 give 140);
            // during a sweep, the cells still to pass; cells already passed keep the timer.
            float until = m_growthTimer;
            if (m_sweepIndex == 0) until = m_growthTimer + static_cast<float>(cell) / m_sweepRate;
            else if (cell >= m_sweepIndex) until = static_cast<float>(cell - m_sweepIndex) / m_sweepRate;
            // Plants painted just before the sweep reaches them skip a step.
            if (until < window) m_skipBits[static_cast<size_t>(cell)] = 0;
        }
}

std::string FoliageTransformGroup::growthStateText(int sweepIndex, float growthTimer) {
    std::ostringstream text;
    // The element and attribute names match the keys that loadGrowthState reads.
    text << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
         << "\n"
         << "<foliageGrowthState>\n"
         << "  <growthIndex value=\"" << sweepIndex << "\"/>\n"
         << "  <growthTime value=\"" << growthTimer << "\"/>\n"
         << "</foliageGrowthState>\n";
    return text.str();
}

bool FoliageTransformGroup::saveGrowthState(const std::string& path) const {
    // A layer without growth writes nothing and reports success.
    if (m_growthStates == 0) return true;
    if (!FileSystem::instance().writeFileAtomically(path, growthStateText(m_sweepIndex, m_growthTimer))) {
        logger() << "Error: Can't write foliage growth state '" << path << "'\n";
        return false;
    }
    return true;
}

bool FoliageTransformGroup::loadGrowthState(const std::string& path) {
    // Without growth there is nothing to read, and the file is not opened.
    if (m_growthStates == 0) return true;
    static const char* const kIndexKey = "foliageGrowthState.growthIndex#value";
    static const char* const kTimeKey = "foliageGrowthState.growthTime#value";
    XMLConfigFile file(path, "foliageGrowthState", false);
    if (!file.isLoaded()) return false;
    const char* indexText = file.getString(kIndexKey);
    const char* timeText = file.getString(kTimeKey);
    if (!indexText || !timeText) {
        logger() << "Error: foliage growth state '" << path << "' lacks its growth index or time\n";
        return false;
    }
    char* end = nullptr;
    const long index = std::strtol(indexText, &end, 10);
    // The index must be the whole text, while the time may be followed by other characters.
    const bool indexRead = end != indexText && *end == '\0';
    const float time = std::strtof(timeText, &end);
    const bool timeRead = end != timeText;
    const long cells = static_cast<long>(getCellsPerSide()) * getCellsPerSide();
    // The index must name a cell (only 0 for a layer without cells), and the time must be finite.
    if (!indexRead || !timeRead || index < 0 || index >= std::max(cells, 1L) || !std::isfinite(time)) {
        logger() << "Error: foliage growth state '" << path << "' holds index '" << indexText << "' and time '"
                 << timeText << "', which do not fit layer '" << getName() << "'\n";
        return false;
    }
    // Written only after every check has passed, so a refused file changes nothing.
    m_sweepIndex = static_cast<int>(index);
    m_growthTimer = time;
    return true;
}
