/*
 * Builds the demo's procedural textures as square ImageData byte buffers and saves each under its
 * file name. The generators share helpers: blank allocates the zeroed buffer, hash and noise give
 * repeatable tiling noise, byte turns a 0..1 value into a channel, and normalMap turns any height
 * function into an RGB normal map. writeAll generates every image first, then saves them one by
 * one and stops at the first failed save.
 */
#include "DemoTextures.h"

#include "resource/image/ImageIO.h"

#include <cmath>
#include <cstdint>

namespace demotextures {

namespace {

// Square image with every byte zero; four channels give RGBA, any other count gives RGB.
ImageData blank(int size, int channels) {
    ImageData d;
    d.width = d.height = size;
    d.channels = channels;
    d.imageFormat = channels == 4 ? ImageData::FormatRGBA : ImageData::FormatRGB;
    d.componentType = ImageData::ComponentByte;
    d.data.assign(static_cast<size_t>(size) * size * channels, 0);
    return d;
}

// A fixed integer hash in 0..1.
float hash(int x, int y) {
    // Unsigned arithmetic wraps modulo 2^32, so the same cell always gives the same value; only
    // the low 16 bits are kept, scaled so the result spans 0..1 inclusive.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Smooth value noise over a grid of `cell` pixels, wrapping at `size`.
float noise(int x, int y, int cell, int size) {
    // Lattice indices wrap modulo size / cell so the noise tiles: with size 256 and cell 16 there
    // are 16 cells, and at x = 255 the right neighbour ix + 1 = 16 becomes 0. The double modulo
    // keeps negative indices in range.
    const int cells = size / cell;
    const float fx = static_cast<float>(x) / cell, fy = static_cast<float>(y) / cell;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = fx - ix, ty = fy - iy;
    auto at = [&](int i, int j) { return hash((i % cells + cells) % cells, (j % cells + cells) % cells); };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return a + (b - a) * sy;
}

// Clamps to 0..1 and rounds, so 0.5 gives 128 and 1.0 gives 255.
unsigned char byte(float v) {
    const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<unsigned char>(std::lround(c * 255.0f));
}

// A normal map from a height function by central differences (wrapping).
template <typename Height>
ImageData normalMap(int size, float strength, Height height) {
    ImageData d = blank(size, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Neighbours wrap, so at x = 0 pixel 1 is compared with pixel size − 1 and the map
            // tiles like its source. Encoding n * 0.5 + 0.5 turns a flat spot into (128, 128,
            // 255).
            const float dx = height((x + 1) % size, y) - height((x + size - 1) % size, y);
            const float dy = height(x, (y + 1) % size) - height(x, (y + size - 1) % size);
            float n[3] = {-dx * strength, -dy * strength, 1.0f};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 3];
            for (int c = 0; c < 3; ++c) p[c] = byte(n[c] / l * 0.5f + 0.5f);
        }
    return d;
}

// Mortar distance of a brick pattern: 0 in the joints, up to 1 inside.
float brickHeight(int x, int y, int size) {
    // With size 256 a row is 32 pixels and a brick 64, and odd rows shift by half a brick. edge is
    // the distance to the nearest brick border, saturating 3 pixels in: at (0, 40) the row is 1, u
    // = 32, v = 8, edge = 8, height 1.
    const int rows = 8, bricksPerRow = 4;
    const float rowHeight = static_cast<float>(size) / rows, brickWidth = static_cast<float>(size) / bricksPerRow;
    const int row = static_cast<int>(y / rowHeight);
    const float offset = (row % 2) ? brickWidth * 0.5f : 0.0f;
    const float u = std::fmod(x + offset, brickWidth), v = std::fmod(static_cast<float>(y), rowHeight);
    const float edge = std::fmin(std::fmin(u, brickWidth - u), std::fmin(v, rowHeight - v));
    return std::fmin(1.0f, edge / 3.0f);
}

}  // namespace

ImageData checker(int size, int cells, const unsigned char a[3], const unsigned char b[3]) {
    ImageData d = blank(size, 3);
    // An odd sum of cell indices picks a, so the top-left cell takes b; with size 256 and 8 cells
    // each cell is 32 pixels.
    const int cell = size / cells;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const unsigned char* c = ((x / cell + y / cell) % 2) ? a : b;
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 3];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    return d;
}

ImageData bricks(int size) {
    ImageData d = blank(size, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float h = brickHeight(x, y, size);
            const float n = noise(x, y, 8, size) * 0.25f;
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 3];
            // h ≤ 0.34 means edge ≤ 1.02, so pixels within about one pixel of a brick border
            // become grey mortar and the rest reddish brick.
            if (h <= 0.34f) {
                p[0] = p[1] = p[2] = byte(0.62f + n * 0.3f);
            } else {
                p[0] = byte(0.55f + n);
                p[1] = byte(0.22f + n * 0.5f);
                p[2] = byte(0.15f + n * 0.3f);
            }
        }
    return d;
}

ImageData bricksNormalMap(int size) {
    return normalMap(size, 2.0f, [size](int x, int y) { return brickHeight(x, y, size); });
}

ImageData bumpsNormalMap(int size, int bumps) {
    // Each bump fills a cell of size / bumps pixels (64 with 256 and 4); u and v run −0.5..0.5
    // across it, and r2 reaches 1 on the cell's inscribed circle, giving a dome of height 0.5
    // inside and flat ground at the corners.
    const float cell = static_cast<float>(size) / bumps;
    return normalMap(size, 6.0f, [cell](int x, int y) {
        const float u = std::fmod(static_cast<float>(x), cell) / cell - 0.5f;
        const float v = std::fmod(static_cast<float>(y), cell) / cell - 0.5f;
        const float r2 = (u * u + v * v) * 4.0f;
        return r2 < 1.0f ? std::sqrt(1.0f - r2) * 0.5f : 0.0f;
    });
}

ImageData grass(int size) {
    ImageData d = blank(size, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A coarse and a fine octave weighted 0.6 and 0.4, so n stays within 0..1.
            const float n = noise(x, y, 16, size) * 0.6f + noise(x, y, 4, size) * 0.4f;
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 3];
            p[0] = byte(0.18f + n * 0.2f);
            p[1] = byte(0.38f + n * 0.3f);
            p[2] = byte(0.12f + n * 0.1f);
        }
    return d;
}

ImageData rock(int size) {
    ImageData d = blank(size, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float n = noise(x, y, 8, size) * 0.5f + noise(x, y, 32, size) * 0.35f + noise(x, y, 2, size) * 0.15f;
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 3];
            p[0] = byte(0.38f + n * 0.3f);
            p[1] = byte(0.35f + n * 0.27f);
            p[2] = byte(0.31f + n * 0.22f);
        }
    return d;
}

ImageData leaf(int size) {
    ImageData d = blank(size, 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centres map to −1..1: with size 128, column 0 gives u ≈ −0.99.
            const float u = (x + 0.5f) / size * 2.0f - 1.0f, v = (y + 0.5f) / size * 2.0f - 1.0f;
            // A pointed oval with a vein along v.
            const float width = 0.8f * (1.0f - v * v);
            // Half-width 0.8 at v = 0 shrinks to 0 at v = ±1, giving the pointed ends; colour is
            // written for every pixel and alpha alone cuts out the shape.
            const bool inside = std::fabs(u) < width;
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 4];
            const bool vein = std::fabs(u) < 0.04f;
            p[0] = byte(vein ? 0.7f : 0.25f);
            p[1] = byte(vein ? 0.8f : 0.55f + 0.2f * v);
            p[2] = byte(0.15f);
            p[3] = inside ? 255 : 0;
        }
    return d;
}

ImageData glass(int size, float minAlpha) {
    ImageData d = blank(size, 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 4];
            // y * 4 / size splits the rows into four bands numbered 0..3, one per colour.
            const int stripe = (y * 4) / size;
            const float colours[4][3] = {{0.3f, 0.6f, 1.0f}, {0.2f, 0.9f, 0.8f}, {0.9f, 0.4f, 0.8f}, {1.0f, 0.9f, 0.3f}};
            for (int c = 0; c < 3; ++c) p[c] = byte(colours[stripe][c]);
            // Alpha falls linearly from 1 at x = 0 to minAlpha at x = size − 1; with 0.25 the last
            // column stores 64.
            p[3] = byte(1.0f - (1.0f - minAlpha) * static_cast<float>(x) / (size - 1));
        }
    return d;
}

ImageData spark(int size) {
    ImageData d = blank(size, 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / size * 2.0f - 1.0f, v = (y + 0.5f) / size * 2.0f - 1.0f;
            // A soft round spray droplet: bright in the middle, fading out.
            const float r = std::min(1.0f, std::sqrt(u * u + v * v));
            unsigned char* p = &d.data[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = byte(0.75f + 0.25f * (1.0f - r));
            p[1] = byte(0.85f + 0.15f * (1.0f - r));
            p[2] = byte(1.0f);
            p[3] = byte((1.0f - r) * (1.0f - r));
        }
    return d;
}

bool writeAll(const std::string& folder) {
    // Saves follow the array order; a failure returns false and leaves the files already written
    // in place.
    const unsigned char light[3] = {200, 200, 190}, dark[3] = {90, 95, 100};
    struct Entry {
        const char* name;
        ImageData image;
    } entries[] = {
        {"checker.png", checker(256, 8, light, dark)},
        {"bricks.png", bricks(256)},
        {"bricks_normal.png", bricksNormalMap(256)},
        {"bumps_normal.png", bumpsNormalMap(256, 4)},
        {"grass.png", grass(256)},
        {"rock.png", rock(256)},
        {"leaf.png", leaf(128)},
        {"glass.png", glass(64, 0.25f)},
        {"spark.png", spark(32)},
    };
    for (Entry& e : entries)
        if (!imageio::saveImage(e.image, folder + e.name)) return false;
    return true;
}

}  // namespace demotextures
