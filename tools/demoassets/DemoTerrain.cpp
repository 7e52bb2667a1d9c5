/*
 * Generates the terrain's source images and the flower shader from one procedural height function.
 * hills blends a radial rim with sine undulations. writeAll samples it into a 129² 16-bit height
 * map and 64² grass and rock weights, then paints 128² flower and wheat maps, draws an RGBA wheat
 * atlas and writes the shader XML. heightAt gives other code the same surface in scene
 * coordinates. Files are saved in a fixed order, and writeAll returns false at the first one that
 * fails.
 */
#include "DemoTerrain.h"

#include "resource/image/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace demoterrain {

namespace {

// 129 samples 4 m apart span 512 m, centred on the origin.
constexpr int kSamples = 129;
constexpr float kUnitsPerPixel = 4.0f;

float smoothstep(float a, float b, float v) {
    // Clamps v's position between a and b to 0..1 and then applies the cubic ease 3t² − 2t³.
    const float t = std::min(std::max((v - a) / (b - a), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Flat under the courtyard, rising into rolling hills beyond 70 m.
float hills(float x, float z) {
    // Within 60 m of the origin both smoothsteps are 0, so the height is 0. From 200 m out the rim
    // contributes its full 42 m.
    const float r = std::sqrt(x * x + z * z);
    const float rim = smoothstep(70.0f, 200.0f, r) * 42.0f;
    const float roll = (std::sin(x / 23.0f) * std::cos(z / 31.0f) * 6.0f + std::sin(x / 9.0f + z / 13.0f) * 1.5f) *
                       smoothstep(60.0f, 130.0f, r);
    return rim + roll;
}

// Sample 0 lies at -256, sample 64 at 0 and sample 128 at 256.
float sampleX(int i) { return (static_cast<float>(i) - (kSamples - 1) * 0.5f) * kUnitsPerPixel; }

// Returns a zero-filled single-channel image, with two bytes per pixel when sixteen is set.
ImageData grey(int size, bool sixteen) {
    ImageData image;
    image.width = image.height = size;
    image.channels = 1;
    image.imageFormat = ImageData::FormatLuminance;
    image.componentType = sixteen ? ImageData::ComponentShort : ImageData::ComponentByte;
    image.bitsPerChannel = sixteen ? 16 : 8;
    image.data.assign(static_cast<size_t>(size) * size * (sixteen ? 2 : 1), 0);
    return image;
}

// Tints the albedo toward red where the density mask's first channel is set and toward yellow
// where the second is set. Alpha is the stronger cover scaled by 0.55..1 through a pseudo-random
// value per cell of uv × 48.
const char* const kFlowerShader =
    "<CustomShader>\n"
    "  <LodLevel startDistance=\"0\">\n"
    "    <Textures><Texture name=\"densityMask\"/></Textures>\n"
    "    <CodeInjections>\n"
    "      <CodeInjection position=\"defines\">#define CUSTOM_SAMPLERS</CodeInjection>\n"
    "      <CodeInjection position=\"samplers\">sampler2D densityMask : TEXUNITN;</CodeInjection>\n"
    "      <CodeInjection position=\"albedo\"><![CDATA[\n"
    "float4 flowerMask = tex2D(In.samplers.densityMask, In.texCoords.zw);\n"
    "float flowerCover = 0.0;\n"
    "float speckle = frac(sin(dot(floor(uv * 48.0), float2(12.9898, 78.233))) * 43758.5453);\n"
    "#ifdef TERRAIN_DETAIL_CHANNEL_1\n"
    "albedo.rgb = lerp(albedo.rgb, float3(0.85, 0.12, 0.15), flowerMask.r);\n"
    "flowerCover = max(flowerCover, flowerMask.r);\n"
    "#endif\n"
    "#ifdef TERRAIN_DETAIL_CHANNEL_2\n"
    "albedo.rgb = lerp(albedo.rgb, float3(0.95, 0.8, 0.15), flowerMask.g);\n"
    "flowerCover = max(flowerCover, flowerMask.g);\n"
    "#endif\n"
    "albedo.a = flowerCover * (0.55 + 0.45 * speckle);\n"
    "]]></CodeInjection>\n"
    "    </CodeInjections>\n"
    "  </LodLevel>\n"
    "</CustomShader>\n";

}  // namespace

// The stored map adds 0.7 m and the terrain node sits at y = -1, so the scene height is hills −
// 0.3. On the flat that gives -0.3.
float heightAt(float x, float z) { return hills(x, z) - 0.3f; }

bool writeAll(const std::string& folder) {
    // Heights in centimetres above the node (y = -1): the courtyard's
    // flat lies 0.3 m under the demo's ground.
    ImageData height = grey(kSamples, true);
    for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
            // On the flat, hills is 0, so this stores 70 cm.
            const float metres = hills(sampleX(i), sampleX(j)) + 0.7f;
            // Clamps to the 16-bit range before truncating to whole centimetres.
            const uint16_t raw = static_cast<uint16_t>(std::min(std::max(metres * 100.0f, 0.0f), 65535.0f));
            // The low byte is written before the high byte.
            height.data[(static_cast<size_t>(j) * kSamples + i) * 2] = static_cast<uint8_t>(raw & 0xff);
            height.data[(static_cast<size_t>(j) * kSamples + i) * 2 + 1] = static_cast<uint8_t>(raw >> 8);
        }
    if (!imageio::saveImage(height, folder + "terrain/height.png")) return false;
    // 64 x 64 weights, 8 m each: rock on the heights, grass below.
    ImageData grass = grey(64, false), rock = grey(64, false);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            // These are pixel centres 8 m apart, running from -252 to 252.
            const float x = (static_cast<float>(i) + 0.5f) * 8.0f - 256.0f, z = (static_cast<float>(j) + 0.5f) * 8.0f - 256.0f;
            const float r = smoothstep(16.0f, 34.0f, hills(x, z));
            rock.data[static_cast<size_t>(j) * 64 + i] = static_cast<uint8_t>(r * 255.0f);
            // Rock takes over between 16 m and 34 m of height. After truncation, the two weights
            // sum to 254 or 255.
            grass.data[static_cast<size_t>(j) * 64 + i] = static_cast<uint8_t>((1.0f - r) * 255.0f);
        }
    if (!imageio::saveImage(grass, folder + "terrain/grass_weights.png")) return false;
    if (!imageio::saveImage(rock, folder + "terrain/rock_weights.png")) return false;
    // Flowers, 4 m per pixel: red (channel 1) and yellow (channel 2)
    // patches on the lower slopes.
    ImageData flowers = grey(128, false);
    const struct {
        float x, z, radius;
        int value;
    } patches[] = {{-95.0f, -60.0f, 14.0f, 1}, {80.0f, -85.0f, 18.0f, 2}, {-40.0f, -110.0f, 12.0f, 3},
                   {110.0f, 30.0f, 16.0f, 1},  {-105.0f, 45.0f, 15.0f, 2}, {20.0f, -125.0f, 10.0f, 1}};
    for (int j = 0; j < 128; ++j)
        for (int i = 0; i < 128; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) * 4.0f - 256.0f, z = (static_cast<float>(j) + 0.5f) * 4.0f - 256.0f;
            for (const auto& p : patches)
                if ((x - p.x) * (x - p.x) + (z - p.z) * (z - p.z) < p.radius * p.radius)
                    flowers.data[static_cast<size_t>(j) * 128 + i] |= static_cast<uint8_t>(p.value);
        }
    if (!imageio::saveImage(flowers, folder + "terrain/flowers.png")) return false;
    // Wheat right of the courtyard's far end, 4 m per pixel, growth values
    // 1 ... 4 (sprouting to ripe) in strips sown at different times.
    ImageData wheat = grey(128, false);
    for (int j = 0; j < 128; ++j)
        for (int i = 0; i < 128; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) * 4.0f - 256.0f, z = (static_cast<float>(j) + 0.5f) * 4.0f - 256.0f;
            if (x > 18.0f && x < 50.0f && z > -62.0f && z < -26.0f)
                wheat.data[static_cast<size_t>(j) * 128 + i] = static_cast<uint8_t>(2 + (i / 2) % 3);
        }
    if (!imageio::saveImage(wheat, folder + "terrain/wheat.png")) return false;
    // The wheat's atlas: one column of three growth images side by side,
    // green shoots, then taller green-gold stalks, then golden ears; row 0
    // is the top. Transparent around the stalks (alpha tested).
    ImageData atlas;
    atlas.width = 96;
    atlas.height = 64;
    atlas.channels = 4;
    atlas.imageFormat = ImageData::FormatRGBA;
    atlas.data.assign(static_cast<size_t>(96) * 64 * 4, 0);
    // The colours are green, green-gold and gold, one per growth image.
    const uint8_t tones[3][3] = {{70, 150, 40}, {150, 160, 50}, {215, 170, 60}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const int image = x / 32, local = x % 32;
            // Five stalks leaning a little; ripe ones carry a thick ear on top.
            bool stalk = false;
            for (int k = 0; k < 5; ++k) {
                // Stalk bases sit at x = 4, 10, 16, 22 and 28 in each image. Stalks lean
                // alternately left and right by up to 2 px toward the top.
                const float centre = 4.0f + 6.0f * static_cast<float>(k) + (k % 2 ? 1.0f : -1.0f) * (64 - y) / 32.0f;
                // The ripe image widens to 2.2 px in its top 20 rows to form the ear. Shoots are
                // 1.7 px wide and the middle stage 1.1 px.
                const float halfWidth = image == 2 && y < 20 ? 2.2f : 1.1f + (image == 0 ? 0.6f : 0.0f);
                // Stalk tops start at rows 3, 6 or 9 depending on k, so the heights vary.
                if (std::fabs(static_cast<float>(local) - centre) <= halfWidth && y > 2 + (k % 3) * 3) stalk = true;
            }
            uint8_t* p = &atlas.data[(static_cast<size_t>(y) * 96 + x) * 4];
            // Shade runs from 1.0 at the top row down to about 0.75 at the bottom.
            const float shade = 0.75f + 0.25f * static_cast<float>(64 - y) / 64.0f;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(tones[image][c] * shade);
            p[3] = stalk ? 255 : 0;
        }
    if (!imageio::saveImage(atlas, folder + "textures/wheat.png")) return false;
    std::ofstream shader(folder + "shaders/flowers.xml", std::ios::binary);
    // good() is checked after the stream insertion, so a failed open or write returns false.
    shader << kFlowerShader;
    return shader.good();
}

}  // namespace demoterrain
