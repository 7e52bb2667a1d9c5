/*
 * Builds a geo-mip-mapped terrain from a square height field and painted weight layers, then keeps
 * it current when the terrain is edited. The expected call order is: heights first, then units per
 * pixel, then the layers (and optionally a global layer map and info layers), and initPatches
 * last. initPatches normalises the layer weights and bakes the low-resolution LOD colour texture.
 * It then creates the vertex declaration, index strips and LOD grid, and builds every patch with
 * its vertices, weights texture and neighbour links. Region updates rebuild only the patches
 * touching an edited sample rectangle. A dynamic LOD texture keeps base colours, working colours
 * and per-texel owners, which paint and restore change and uploadLodTexture pushes.
 */
#include "terrain/GeoMipMappingTerrain.h"

#include "base/util/Log.h"
#include "render/device/IRenderDevice.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "resource/image/ImageIO.h"
#include "resource/image/ImageScale.h"

#include <algorithm>
#include <cmath>

namespace {

// Running numbers of the names of the LOD colour and patch weights textures.
int s_lodTextureNumber = 0;
int s_weightsTextureNumber = 0;

// Zero and negatives fail the v > 0 test; for positives, a single set bit makes v & (v - 1) zero,
// e.g. 32 & 31 == 0 but 48 & 47 == 32.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Clamps to 0..255 and truncates, e.g. 127.9 gives 127.
uint8_t toByte(float v) {
    // The negated test also sends NaN to 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// The 8-bit RGB pixels of an image (grey repeated, alpha dropped, BGR
// turned); false for compressed images.
bool toRgb(const ImageData& image, std::vector<uint8_t>& rgb) {
    // Only uncompressed 8-bit images are converted, and the data must hold width x height x
    // channels bytes, so indexing below cannot run past it.
    if (image.isCompressed() || image.componentType != ImageData::ComponentByte || image.channels < 1) return false;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    if (image.data.size() < pixels * image.channels) return false;
    rgb.resize(pixels * 3);
    // BGR and BGRA images swap channels 0 and 2; two-channel images take only their first byte, as
    // grey.
    const bool bgr = image.imageFormat == ImageData::FormatBGR || image.imageFormat == ImageData::FormatBGRA;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &image.data[i * image.channels];
        if (image.channels < 3) {
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = p[0];
        } else {
            rgb[i * 3] = p[bgr ? 2 : 0];
            rgb[i * 3 + 1] = p[1];
            rgb[i * 3 + 2] = p[bgr ? 0 : 2];
        }
    }
    return true;
}

Texture* makeTexture(IRenderDevice* device, const std::string& name, const uint8_t* data, int width, int height,
                     PixelFormat format, bool mipmaps, bool dynamic, bool registerEntity) {
    // Null without a device or when the device refuses the description, so callers must tolerate a
    // missing texture.
    if (!device) return nullptr;
    TextureDesc desc;
    desc.data = data;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.minFilter = desc.magFilter = FILTER_LINEAR;
    // Mipmapped textures get trilinear filtering and up to 16 levels; otherwise a single level is
    // used.
    desc.mipFilter = mipmaps ? FILTER_LINEAR : FILTER_NONE;
    desc.maxMipLevels = mipmaps ? 16 : 0;
    desc.wrapS = desc.wrapT = desc.wrapR = WRAP_CLAMP_TO_EDGE;
    // Dynamic textures are rewritten through lock/unlock at run time; others are static and
    // write-only.
    desc.usage = dynamic ? USAGE_DYNAMIC : (USAGE_STATIC | USAGE_WRITE_ONLY);
    ITextureObject* object = device->createTexture(desc);
    return object ? new Texture(name, object, registerEntity) : nullptr;
}

}  // namespace

GeoMipMappingTerrain::GeoMipMappingTerrain(IRenderDevice* device) : m_device(device) {}

// Patches first: their buffers and textures go while the device is there.
GeoMipMappingTerrain::~GeoMipMappingTerrain() {
    m_patches.clear();
    m_strips.clear();
}

// Counts halvings of P - 1 while it stays above 2, e.g. P = 65 gives 64, 32, 16, 8, 4, that is 5
// levels, and P = 3 gives 0.
int GeoMipMappingTerrain::levelsFor(int patchSize) {
    int levels = 0;
    for (int v = patchSize - 1; v > 2; v /= 2) ++levels;
    return levels;
}

// ---- construction ---------------------------------------------------------------------------

bool GeoMipMappingTerrain::loadHeightMap(const std::string& file) {
    // Cleared first, so a failed load leaves no samples from an earlier call.
    m_heights.clear();
    m_heightMapFile = file;
    ImageData image;
    if (!imageio::loadImage(file, false, 0, image, true)) {
        logger() << "faild to load heightmap '" << file << "'\n";
        return false;
    }
    return m_heights.load(image, file);
}

bool GeoMipMappingTerrain::setSamples(int size, std::vector<uint16_t> samples) {
    return m_heights.assign(size, std::move(samples));
}

void GeoMipMappingTerrain::setUnitsPerPixel(float unitsPerPixel) {
    // The value is kept here too, because vertex positions and layer repeats read it without going
    // through the height field.
    m_unitsPerPixel = unitsPerPixel;
    m_heights.setUnitsPerPixel(unitsPerPixel);
}

bool GeoMipMappingTerrain::addLayer(const TerrainLayerDesc& desc) {
    ImageData weights;
    if (!imageio::loadImage(desc.weightMap, false, 0, weights)) return false;
    // The reference taken by the resource manager is adopted below; when the resource is not a
    // texture, it is released by hand instead.
    Resource* resource = ResourceManager::instance().load(desc.detailMap, resourcetype::Texture, nullptr, true);
    RefPtr<Texture> texture = RefPtr<Texture>::adopt(dynamic_cast<Texture*>(resource));
    if (!texture) {
        if (resource) ResourceManager::instance().release(resource);
        return false;
    }
    uint8_t color[3] = {128, 128, 128};
    if (desc.hasDistanceColor) {
        std::copy(desc.distanceColor, desc.distanceColor + 3, color);
    } else {
        // The detail map's pixels folded into a running mean, in memory
        // order (the last one is not taken).
        ImageData image;
        std::vector<uint8_t> rgb;
        if (imageio::loadImage(desc.detailMap, false, 0, image) && toRgb(image, rgb)) {
            const size_t count = rgb.size() / 3;
            // Each pixel halves the distance from the running colour, starting at grey 128, so
            // later pixels weigh most, e.g. 128 then pixel 0 gives 64, then pixel 200 gives 132.
            for (size_t i = 0; i + 1 < count; ++i)
                for (int c = 0; c < 3; ++c) color[c] = static_cast<uint8_t>((color[c] + rgb[i * 3 + c]) / 2);
        }
    }
    const bool added = addLayer(desc.name, texture.get(), std::move(weights), desc.unitSize, color, desc.weightMap);
    if (added) {
        // Only set on success, as back() is then the layer just pushed.
        m_layers.back()->plane = desc.plane;
        m_layers.back()->hasDistanceColor = desc.hasDistanceColor;
    }
    return added;
}

bool GeoMipMappingTerrain::addLayer(const std::string& name, Texture* detailTexture, ImageData weights,
                                    float unitSize, const uint8_t* color, const std::string& weightMapFile) {
    // Every later step indexes the weights as one byte per texel, width x height in size, so other
    // formats are rejected here.
    if (weights.channels != 1 || weights.componentType != ImageData::ComponentByte || weights.isCompressed() ||
        weights.data.size() < static_cast<size_t>(weights.width) * weights.height) {
        logger() << "Error: Terrain weightmap '" << weightMapFile << "' incorrect format. Must be 8bit single channel.\n";
        return false;
    }
    // All layers must match layer 0's size, because normalisation and patch sums use one index for
    // every layer.
    if (!m_layers.empty() &&
        (weights.width != m_layers[0]->weights.width || weights.height != m_layers[0]->weights.height)) {
        logger() << "Error: Terrain weightmap '" << weightMapFile << "' size incorrect. Same size is needed.\n";
        return false;
    }
    auto layer = std::make_unique<TerrainLayer>();
    layer->name = name;
    layer->weightMapFile = weightMapFile;
    layer->detailTexture.reset(detailTexture);
    // The detail texture repeats over the whole world size divided by unitSize, e.g. 2 units per
    // pixel, 513 samples and unitSize 8 give 1024 / 8 = 128 repeats. The samples and units per
    // pixel must therefore be set before layers are added.
    layer->repeat = unitSize > 0.0f ? m_unitsPerPixel * static_cast<float>(getSize() - 1) / unitSize : 1.0f;
    if (color) std::copy(color, color + 3, layer->color);
    layer->weights = std::move(weights);
    m_layers.push_back(std::move(layer));
    return true;
}

bool GeoMipMappingTerrain::loadGlobalLayerMap(const std::string& file) {
    ImageData image;
    if (!imageio::loadImage(file, false, 0, image)) return false;
    if (image.channels != 3 || image.componentType != ImageData::ComponentByte || image.isCompressed()) {
        logger() << "Error: global layer map '" << file << "' does not have 3 channels\n";
        return false;
    }
    std::vector<uint8_t> rgb;
    // If the data is shorter than three bytes per pixel, rgb stays empty and hasGlobalLayerMap
    // then reports false.
    toRgb(image, rgb);
    image.data = std::move(rgb);
    m_globalLayer = std::move(image);
    return true;
}

void GeoMipMappingTerrain::addInfoLayer(const TerrainInfoLayerDesc& desc) {
    TerrainInfoLayer layer;
    layer.name = desc.name;
    // A layer whose image fails to load is dropped silently.
    if (imageio::loadImage(desc.file, false, 0, layer.image)) m_infoLayers.push_back(std::move(layer));
}

void GeoMipMappingTerrain::normalizeLayerWeights() {
    if (m_layers.empty()) return;
    const ImageData& first = m_layers[0]->weights;
    const size_t pixels = static_cast<size_t>(first.width) * first.height;
    // Scales each texel's weights so their sum becomes about 255, e.g. 100 and 50 (sum 150) become
    // 170 and 85. Truncation can leave the sum slightly below 255.
    for (size_t p = 0; p < pixels; ++p) {
        int sum = 0;
        for (const auto& layer : m_layers) sum += layer->weights.data[p];
        if (sum > 0) {
            const float scale = 1.0f / (static_cast<float>(sum) / 255.0f);
            for (const auto& layer : m_layers)
                layer->weights.data[p] = static_cast<uint8_t>(static_cast<float>(layer->weights.data[p]) * scale);
        } else {
            // A texel that no layer covers is given wholly to layer 0.
            m_layers[0]->weights.data[p] = 255;
        }
    }
}

void GeoMipMappingTerrain::buildLodColourTexture() {
    const int s = m_lodTextureSize;
    const size_t texels = static_cast<size_t>(s) * s;
    // Without a global layer map, the global colour is white.
    std::vector<uint8_t> global(texels * 3, 255);
    if (hasGlobalLayerMap())
        imagescale::scale(m_globalLayer.data.data(), m_globalLayer.width, m_globalLayer.height, 3, global.data(), s, s);
    std::vector<std::vector<uint8_t>> weights(m_layers.size(), std::vector<uint8_t>(texels));
    for (size_t i = 0; i < m_layers.size(); ++i) {
        const ImageData& w = m_layers[i]->weights;
        imagescale::scale(w.data.data(), w.width, w.height, 1, weights[i].data(), s, s);
    }
    std::vector<uint8_t> colors(texels * 3);
    const float g = m_globalLayerWeight;
    for (size_t t = 0; t < texels; ++t) {
        float total = 0.0f;
        // Each LOD texel takes the weighted mean of the layer colours; where the weights sum to
        // zero it falls back to layer 0's colour, or white with no layers.
        for (size_t i = 0; i < m_layers.size(); ++i) total += weights[i][t] / 255.0f;
        for (int c = 0; c < 3; ++c) {
            float value = m_layers.empty() ? 255.0f : m_layers[0]->color[c];
            if (total > 0.0f) {
                value = 0.0f;
                for (size_t i = 0; i < m_layers.size(); ++i)
                    value += (weights[i][t] / 255.0f / total) * m_layers[i]->color[c];
            }
            // Blends with the global map by g, e.g. g = 0.25, layer colour 200 and global 100 give
            // 150 + 25 = 175.
            colors[t * 3 + c] = toByte(value * (1.0f - g) + global[t * 3 + c] * g);
        }
    }
    // The counter gives every built texture a distinct name across all terrains.
    const std::string name = "BaseTerrainColorTexture" + std::to_string(s_lodTextureNumber++);
    m_lodTexture = RefPtr<Texture>(
        makeTexture(m_device, name, colors.data(), s, s, PF_BYTE_RGB24, !m_dynamicLodTexture, m_dynamicLodTexture, true));
    // A dynamic texture has no mipmaps and keeps its base colours, a working copy and zeroed
    // owners for painting. A static one is mipmapped and drops those arrays.
    if (m_dynamicLodTexture) {
        m_workingColors = colors;
        m_baseColors = std::move(colors);
        m_owners.assign(texels, 0);
    } else {
        m_baseColors.clear();
        m_workingColors.clear();
        m_owners.clear();
    }
    m_lodDirty = false;
}

bool GeoMipMappingTerrain::initPatches(int patchSize, int lodTextureSize, bool dynamicLodTexture,
                                       float globalLayerWeight, float maxLodDistance, const std::string& nodeName) {
    m_patches.clear();
    m_strips.clear();
    m_vertexFormat.reset();
    // n is the sample count per side; n - 1 is the number of cells per side.
    const int n = getSize();
    if (n < 2) return false;
    m_halfSize = static_cast<float>(n - 1) * 0.5f;
    // The strips need P - 1 to be a power of two of at least 2 (every level
    // then halves it evenly), P x P vertices addressable by 16-bit
    // indices, and whole patches across the samples.
    if (patchSize < 3 || !isPowerOfTwo(patchSize - 1) || patchSize > kMaxPatchSize || (n - 1) % (patchSize - 1) != 0) {
        logger() << "Error: terrain '" << nodeName << "': patchSize " << patchSize << " does not fit its " << n
                 << "x" << n << " height samples (it must be 2^k + 1, at most " << kMaxPatchSize
                 << ", and divide the terrain); the terrain is not drawn\n";
        return false;
    }
    if (m_layers.empty()) {
        logger() << "Warning: terrain '" << nodeName << "' has no usable first layer; it is not drawn\n";
        return false;
    }
    // Patches share their edge samples, so c = (n - 1) / (P - 1), e.g. 257 samples with P = 33
    // give 8 x 8 patches.
    const int c = (n - 1) / (patchSize - 1);
    const ImageData& first = m_layers[0]->weights;
    if (first.width / c < kMinWeightTexelsPerPatch || first.height / c < kMinWeightTexelsPerPatch) {
        logger() << "Error: terrain '" << nodeName << "': patchSize " << patchSize << " leaves fewer than "
                 << kMinWeightTexelsPerPatch << " texels of the " << first.width << "x" << first.height
                 << " weight map per patch; the terrain is not drawn\n";
        return false;
    }
    // With no device, the limit falls back to 4096.
    const int maxTextureSize = m_device ? std::max(m_device->getMaxTextureSize(), 1) : 4096;
    int s = std::max(lodTextureSize, 1);
    if (s > maxTextureSize) {
        logger() << "Warning: terrain '" << nodeName << "': lodTextureSize " << lodTextureSize << " reduced to "
                 << maxTextureSize << "\n";
        s = maxTextureSize;
    }

    // 1.
    normalizeLayerWeights();
    // Normalising must run before the LOD texture and the patch weights, because both read the
    // normalised weights.
    m_lodTextureSize = s;
    m_dynamicLodTexture = dynamicLodTexture;
    m_globalLayerWeight = globalLayerWeight;
    buildLodColourTexture();
    // 2.
    if (m_device) {
        // The declaration lists a float3 position, four unsigned bytes and two shorts, the three
        // kinds of data fillPatchVertices writes.
        VertexDeclarationDesc format;
        format.position.format = VEF_FLOAT3;
        format.blendIndices.format = VEF_UBYTE4;
        format.texCoords[0].format = VEF_SHORT2;
        m_vertexFormat.reset(m_device->createVertexDeclaration(format));
    }
    // 3.
    m_patchSize = patchSize;
    // Patch size and count must be set before the loop, since fillPatchVertices and
    // getPatchWeightRectOf read them.
    m_patchesPerSide = c;
    m_levels = levelsFor(patchSize);
    m_strips.reset(m_device, patchSize, m_levels);
    m_lodGrid.reset(c, m_levels);
    // 4.
    m_patches.reserve(static_cast<size_t>(c) * c);
    std::vector<TerrainPatchVertex> vertices;
    for (int row = 0; row < c; ++row)
        for (int column = 0; column < c; ++column) {
            // Patches are pushed row by row, matching getPatch's index of column + C x row.
            RefPtr<GeoMipMappingTerrainPatch> patch(new GeoMipMappingTerrainPatch(*this, column, row));
            fillPatchVertices(*patch, vertices);
            patch->setVertices(vertices);
            m_lodGrid.setCentre(patch->getIndex(), patch->getBoundingSphere().center());
            buildPatchWeightsTexture(*patch);
            m_patches.push_back(std::move(patch));
        }
    // 5.
    for (int row = 0; row < c; ++row)
        for (int column = 0; column < c; ++column) {
            GeoMipMappingTerrainPatch* patch = getPatch(column, row);
            if (row > 0) patch->setNeighbour(GeoMipMappingTerrainPatch::ROW_BEFORE, getPatch(column, row - 1));
            if (row + 1 < c) patch->setNeighbour(GeoMipMappingTerrainPatch::ROW_AFTER, getPatch(column, row + 1));
            if (column > 0) patch->setNeighbour(GeoMipMappingTerrainPatch::COLUMN_BEFORE, getPatch(column - 1, row));
            if (column + 1 < c)
                patch->setNeighbour(GeoMipMappingTerrainPatch::COLUMN_AFTER, getPatch(column + 1, row));
        }
    // 6.
    m_maxLodDistance = maxLodDistance;
    return true;
}

void GeoMipMappingTerrain::fillPatchVertices(const GeoMipMappingTerrainPatch& patch,
                                             std::vector<TerrainPatchVertex>& out) const {
    const int p = m_patchSize;
    out.resize(static_cast<size_t>(p) * p);
    // w and h are the weight-map texels per patch, the width of its weights texture before the
    // border.
    const int w = m_layers[0]->weights.width / m_patchesPerSide, h = m_layers[0]->weights.height / m_patchesPerSide;
    // The weight coordinate is pulled inward so the first and last vertices land one texel inside
    // the edge, e.g. w = 64 gives ks = 0.96875 and coordinates from 1/64 to 63/64. It is then
    // stored as a normalised short out of 32767.
    const float ks = 1.0f - 2.0f / static_cast<float>(w), kt = 1.0f - 2.0f / static_cast<float>(h);
    const float u = m_unitsPerPixel, factor = m_heights.getHeightFactor(), step = 1.0f / static_cast<float>(p - 1);
    const int x0 = patch.getColumn() * (p - 1), z0 = patch.getRow() * (p - 1);
    TerrainPatchVertex* v = out.data();
    for (int zl = 0; zl < p; ++zl) {
        const int z = z0 + zl;
        const int16_t t = static_cast<int16_t>(((zl * step - 0.5f) * kt + 0.5f) * 32767.0f);
        for (int xl = 0; xl < p; ++xl, ++v) {
            const int x = x0 + xl;
            // Positions are centred on the terrain, so the middle sample sits at x = 0.
            v->position[0] = u * (static_cast<float>(x) - m_halfSize);
            v->position[1] = static_cast<float>(m_heights.getRaw(x, z)) * factor;
            v->position[2] = u * (static_cast<float>(z) - m_halfSize);
            const Vector3 normal = m_heights.getNormalAt(x, z).normalized();
            // Maps each normal component from -1..1 to 0..255, e.g. 0 gives 127.
            v->normal[0] = toByte(normal.x * 127.5f + 127.5f);
            v->normal[1] = toByte(normal.y * 127.5f + 127.5f);
            v->normal[2] = toByte(normal.z * 127.5f + 127.5f);
            v->normal[3] = 0;
            v->weightCoord[0] = static_cast<int16_t>(((xl * step - 0.5f) * ks + 0.5f) * 32767.0f);
            v->weightCoord[1] = t;
        }
    }
}

// ---- layers and weights --------------------------------------------------------------------

void GeoMipMappingTerrain::getPatchWeightRectOf(int column, int row, int& x0, int& y0, int& width,
                                                int& height) const {
    const ImageData& first = m_layers[0]->weights;
    // Integer division drops any remainder texels at the map's right and bottom edges.
    width = first.width / m_patchesPerSide;
    height = first.height / m_patchesPerSide;
    x0 = column * width;
    y0 = row * height;
}

void GeoMipMappingTerrain::selectPatchLayers(GeoMipMappingTerrainPatch& patch) const {
    int x0, y0, w, h;
    getPatchWeightRectOf(patch.getColumn(), patch.getRow(), x0, y0, w, h);
    const int stride = m_layers[0]->weights.width;
    struct Sum {
        int layer;
        long long sum;
    };
    // At most 64 layers are summed; later ones are never considered.
    Sum sums[64];
    const int count = std::min(static_cast<int>(m_layers.size()), 64);
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        long long sum = 0;
        const uint8_t* data = m_layers[static_cast<size_t>(i)]->weights.data.data();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) sum += data[static_cast<size_t>(y) * stride + x];
        sums[i] = {i, sum};
        total += sum;
    }
    // Sorted by descending sum; the stable sort keeps lower layer indices first when sums tie.
    std::stable_sort(sums, sums + count, [](const Sum& a, const Sum& b) { return a.sum > b.sum; });
    GeoMipMappingTerrainPatch::SelectedLayer selected[GeoMipMappingTerrainPatch::kMaxLayers];
    int n = 0;
    for (int i = 0; i < count && n < GeoMipMappingTerrainPatch::kMaxLayers; ++i) {
        // Layers with a sum of 0 or 1 are skipped. Percentages round up, e.g. sums 300 and 100
        // give 75 and 25.
        if (sums[i].sum <= 1) continue;
        selected[n].layer = sums[i].layer;
        selected[n].percentage = static_cast<int>(std::ceil(static_cast<double>(sums[i].sum) / total * 100.0));
        ++n;
    }
    if (n == 0) {
        selected[0].layer = 0;
        selected[0].percentage = 100;
        n = 1;
    }
    patch.setLayers(selected, n);
}

void GeoMipMappingTerrain::buildPatchWeightsTexture(GeoMipMappingTerrainPatch& patch) {
    selectPatchLayers(patch);
    int x0, y0, w, h;
    getPatchWeightRectOf(patch.getColumn(), patch.getRow(), x0, y0, w, h);
    const ImageData& first = m_layers[0]->weights;
    const int bw = w + 2, bh = h + 2;
    // The rectangle is read with a one-texel frame clamped to the map edge, so linear filtering at
    // patch edges sees the neighbouring weights. Channel i holds the i-th selected layer; unused
    // channels stay 0.
    std::vector<uint8_t> bordered(static_cast<size_t>(bw) * bh * 4, 0);
    for (int i = 0; i < patch.getNumLayers(); ++i) {
        const uint8_t* data = m_layers[static_cast<size_t>(patch.getLayers()[i].layer)]->weights.data.data();
        for (int y = 0; y < bh; ++y) {
            const int sy = std::min(std::max(y0 - 1 + y, 0), first.height - 1);
            for (int x = 0; x < bw; ++x) {
                const int sx = std::min(std::max(x0 - 1 + x, 0), first.width - 1);
                bordered[(static_cast<size_t>(y) * bw + x) * 4 + i] = data[static_cast<size_t>(sy) * first.width + sx];
            }
        }
    }
    std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
    // Scales the (w + 2) x (h + 2) bordered block down to w x h.
    imagescale::scale(bordered.data(), bw, bh, 4, texels.data(), w, h);
    Texture* texture = patch.getWeightsTexture();
    // An existing texture is rewritten in place through lock and unlock. Otherwise a static,
    // unmipmapped, unregistered texture is created.
    if (texture && texture->getTextureObject()) {
        ITextureObject* object = texture->getTextureObject();
        object->lock(0, 0, LOCK_WRITE);
        object->unlock(texels.data());
    } else {
        const std::string name =
            "GeoMipMappingTerrainPatchDetailLayerWeightsTexture" + std::to_string(s_weightsTextureNumber++);
        patch.setWeightsTexture(makeTexture(m_device, name, texels.data(), w, h, PF_BYTE_RGBA32, false, false, false));
    }
    // The notification is sent after both paths, so the patch hears of new weights whether its
    // texture was rewritten or created.
    patch.notifyWeightsChanged();
}

// ---- regions ------------------------------------------------------------------------------------

void GeoMipMappingTerrain::patchRange(int x, int y, int width, int height, int& c0, int& c1, int& r0,
                                      int& r1) const {
    const int step = m_patchSize - 1, last = m_patchesPerSide - 1;
    auto clamp = [last](long long v) { return static_cast<int>(std::min<long long>(std::max<long long>(v, 0), last)); };
    // C division truncates toward zero, as the region rule asks.
    c0 = clamp((static_cast<long long>(x) - 1) / step);
    c1 = clamp((static_cast<long long>(x) + width) / step);
    r0 = clamp((static_cast<long long>(y) - 1) / step);
    r1 = clamp((static_cast<long long>(y) + height) / step);
}

void GeoMipMappingTerrain::forPatchesInRegion(int x, int y, int width, int height,
                                              void (*visit)(GeoMipMappingTerrain&, GeoMipMappingTerrainPatch&)) {
    // Before initPatches succeeds there are no patches, and getPatch must not be called.
    if (m_patches.empty()) return;
    int c0, c1, r0, r1;
    patchRange(x, y, width, height, c0, c1, r0, r1);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) visit(*this, *getPatch(column, row));
}

void GeoMipMappingTerrain::updateLayerWeightsInRegion(int x, int y, int width, int height) {
    forPatchesInRegion(x, y, width, height,
                       [](GeoMipMappingTerrain& t, GeoMipMappingTerrainPatch& p) { t.buildPatchWeightsTexture(p); });
}

bool GeoMipMappingTerrain::canUseLayerInRegion(int layer, int x, int y, int width, int height) const {
    if (m_patches.empty()) return false;
    int c0, c1, r0, r1;
    patchRange(x, y, width, height, c0, c1, r0, r1);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) {
            const GeoMipMappingTerrainPatch* patch = getPatch(column, row);
            // A patch that already blends the maximum number of layers can only take a layer it
            // uses already.
            if (!patch->usesLayer(layer) && patch->getNumLayers() >= GeoMipMappingTerrainPatch::kMaxLayers)
                return false;
        }
    return true;
}

void GeoMipMappingTerrain::updateGeometryInRegion(int x, int y, int width, int height) {
    forPatchesInRegion(x, y, width, height, [](GeoMipMappingTerrain& t, GeoMipMappingTerrainPatch& p) {
        std::vector<TerrainPatchVertex> vertices;
        t.fillPatchVertices(p, vertices);
        p.setVertices(vertices);
        // The LOD centre is refreshed because new heights move the patch's bounding sphere.
        t.m_lodGrid.setCentre(p.getIndex(), p.getBoundingSphere().center());
    });
}

void GeoMipMappingTerrain::getPatchWeightRect(int x, int y, int& x0, int& y0, int& width, int& height) const {
    x0 = y0 = width = height = 0;
    if (m_patches.empty()) return;
    const int step = m_patchSize - 1, last = m_patchesPerSide - 1;
    // Negative coordinates clamp to 0 and large ones to the last patch. The sample is mapped to
    // its patch, not to a weight texel.
    const int column = std::min(std::max(x, 0) / step, last), row = std::min(std::max(y, 0) / step, last);
    getPatchWeightRectOf(column, row, x0, y0, width, height);
}

Vector3 GeoMipMappingTerrain::getInterpolatedNormal(float fx, float fz) const {
    return m_heights.getInterpolatedNormal(fx, fz);
}

// ---- levels of detail -----------------------------------------------------------------------

void GeoMipMappingTerrain::setLodDistanceCoefficient(float coefficient) {
    // Equal values return early, so cached distances are only forgotten when the coefficient
    // really changes.
    if (coefficient == m_lodCoefficient) return;
    m_lodCoefficient = coefficient;
    m_lodGrid.forgetDistances();
}

void GeoMipMappingTerrain::selectLods(const Vector3& localCamera, float scale) {
    if (m_patches.empty()) return;
    m_lodGrid.selectAll(localCamera, scale, getEffectiveMaxLodDistance());
}

// ---- the LOD colour texture -------------------------------------------------------------------

void GeoMipMappingTerrain::paintLodTexel(const uint8_t* color, uint32_t owner, int x, int z, float weight) {
    // Only a dynamic texture keeps the arrays indexed below; other terrains and out-of-range
    // texels are ignored.
    if (!m_dynamicLodTexture || x < 0 || z < 0 || x >= m_lodTextureSize || z >= m_lodTextureSize) return;
    const size_t i = static_cast<size_t>(z) * m_lodTextureSize + x;
    // A texel owned by someone else is only overwritten by a weight above 0.5. The base colour is
    // scaled by 1 - weight, and color is added as given.
    if (m_owners[i] != 0 && m_owners[i] != owner && weight <= 0.5f) return;
    for (int c = 0; c < 3; ++c)
        m_workingColors[i * 3 + c] = toByte((1.0f - weight) * m_baseColors[i * 3 + c] + color[c]);
    // A weight above 0.5 claims the texel for owner; a weaker one leaves it unowned.
    m_owners[i] = weight > 0.5f ? owner : 0;
    m_lodDirty = true;
}

void GeoMipMappingTerrain::restoreLodTexel(uint32_t owner, int x, int z) {
    if (!m_dynamicLodTexture || x < 0 || z < 0 || x >= m_lodTextureSize || z >= m_lodTextureSize) return;
    const size_t i = static_cast<size_t>(z) * m_lodTextureSize + x;
    // Only the owner, or anyone when the texel is unowned, can restore the base colour.
    if (m_owners[i] != owner && m_owners[i] != 0) return;
    for (int c = 0; c < 3; ++c) m_workingColors[i * 3 + c] = m_baseColors[i * 3 + c];
    m_owners[i] = 0;
    m_lodDirty = true;
}

void GeoMipMappingTerrain::uploadLodTexture() {
    if (!m_lodDirty) return;
    // The flag is cleared before the texture check, so changes made while no texture object exists
    // are not uploaded later.
    m_lodDirty = false;
    ITextureObject* object = m_lodTexture ? m_lodTexture->getTextureObject() : nullptr;
    if (!object) return;
    object->lock(0, 0, LOCK_WRITE);
    object->unlock(m_workingColors.data());
}
