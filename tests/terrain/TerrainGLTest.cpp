// Terrains drawn by the real device on Mesa with the engine's shader
// library, compared with reference images in tests/golden/: four layers
// near and the LOD colour texture far, a detail layer drawn from a density
// map through a small custom shader of ours, distance colours painted into
// the LOD texture, foliage fields from an alpha-tested atlas of ours (two
// growth states; a multi-layer with type indices), a crack check (no
// background through a surface whose levels of detail change steeply) and
// warm frames that allocate nothing (a hook on this program's operator new). Set TOLVEX_UPDATE_GOLDEN=1 to
// rewrite the references after an intended change.

#include "GLRendererTest.h"
#include "TerrainTestSupport.h"
#include "support/CountingOperatorNew.h"
#include "support/GoldenImage.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/RenderContext.h"
#include "terrain/DensityMap.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/TerrainDetailTransformGroup.h"
#include "terrain/TerrainElements.h"
#include "terrain/TerrainTransformGroup.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

const int kWidth = 192;
const int kHeight = 144;
// The terrain of the layers pictures: layers near, the LOD map far.
const char* const kLayersTerrain = "lodBlendStart='30' lodBlendEnd='55' lodTextureSize='128' maxLODDistance='140'";

class TerrainGLTest : public GLRendererTest {
protected:
    void SetUp() override {
        openRenderer(kWidth, kHeight, "terrain test");
        if (HasFatalFailure()) return;
        services = std::make_unique<TestTerrainServices>(device, builder.get());
        registerDensityMapResourceLoader();
        loader->setHandler({i3d::K_TERRAIN, i3d::K_LAYER, i3d::K_INFOLAYER, i3d::K_DETAILLAYER,
                            i3d::K_FOLIAGELAYER, i3d::K_FOLIAGEMULTILAYER, i3d::K_FOLIAGESUBLAYER},
                           [this] { return makeTerrainElementHandler(*services); });
        writeMaps();
    }
    void TearDown() override {
        scene.reset();
        services.reset();
        GLRendererTest::TearDown();
    }

    // Rolling hills over 129 x 129 samples; four checkered layers in bands
    // that blend into each other; a density map with two channels.
    void writeMaps() {
        auto save = [this](const std::string& name, ImageData image) {
            ASSERT_TRUE(imageio::saveImage(image, data->path() + name)) << name;
        };
        save("height.png", greyImage(129, 129, true, [](int x, int z) {
                 return static_cast<int>(2000.0 + 700.0 * std::sin(x / 9.0) * std::cos(z / 11.0) + 8.0 * x);
             }));
        const uint8_t colors[4][2][3] = {{{200, 180, 110}, {170, 150, 90}},
                                         {{70, 140, 60}, {40, 110, 40}},
                                         {{120, 120, 125}, {90, 90, 95}},
                                         {{150, 90, 60}, {120, 70, 45}}};
        for (int layer = 0; layer < 4; ++layer) {
            save("layer" + std::to_string(layer) + ".png", rgbImage(16, 16, [&](int x, int z, uint8_t* p) {
                     const uint8_t* c = colors[layer][((x / 4) + (z / 4)) % 2];
                     p[0] = c[0], p[1] = c[1], p[2] = c[2];
                 }));
            save("weight" + std::to_string(layer) + ".png", greyImage(64, 64, false, [layer](int x, int z) {
                     // Layer i peaks around x = 16 i + 8; z shifts the bands.
                     const double centre = 16.0 * layer + 8.0 + 6.0 * std::sin(z / 7.0);
                     return static_cast<int>(std::max(0.0, 255.0 - std::fabs(x - centre) * 20.0));
                 }));
        }
        // Channel 1 in a disc, channel 2 in a stripe, both on the near half.
        save("density.png", greyImage(128, 128, false, [](int x, int z) {
                 int v = 0;
                 if ((x - 40) * (x - 40) + (z - 90) * (z - 90) < 14 * 14) v |= 1;
                 if (x >= 70 && x < 80 && z > 60) v |= 2;
                 return v;
             }));
        // Plants: an atlas of two kinds (columns), each with three growth
        // images side by side; a blade is opaque, the rest transparent (alpha tested).
        ImageData atlas;
        atlas.width = 96;
        atlas.height = 32;
        atlas.channels = 4;
        atlas.imageFormat = ImageData::FormatRGBA;
        atlas.data.resize(static_cast<size_t>(96) * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 96; ++x) {
                uint8_t* p = &atlas.data[(static_cast<size_t>(y) * 96 + x) * 4];
                const int kind = x / 48, image = (x % 48) / 16, local = x % 16;
                // Texture row 0 is the plant's top: a tuft narrowing upwards,
                // wide enough that its smaller mipmaps still pass the alpha test.
                const bool blade = std::abs(2 * local - 15) <= 4 + (2 * y) / 3 && (y > 8 || local % 5 != 0);
                // Kind 0 from orange (young) to pale yellow; kind 1 from
                // magenta to white.
                p[0] = kind == 0 ? 250 : static_cast<uint8_t>(200 + 25 * image);
                p[1] = kind == 0 ? static_cast<uint8_t>(110 + 60 * image) : static_cast<uint8_t>(60 + 90 * image);
                p[2] = kind == 0 ? static_cast<uint8_t>(30 + 50 * image) : static_cast<uint8_t>(200 + 25 * image);
                p[3] = blade ? 255 : 0;
            }
        save("plants.png", atlas);
        // Foliage: growth values 2 (state 1) on the left, 4 (state 3) on
        // the right, in a band across the near terrain.
        save("fields.png", greyImage(128, 128, false, [](int x, int z) {
                 if (z < 70 || z > 110 || x < 30 || x > 98) return 0;
                 return x < 64 ? 2 : 4;
             }));
        // A shared map: type index in bit 0, availability in bit 1: type 1
        // (wheat) in the left half of a band, type 0 (reeds) in the right.
        save("shared.png", greyImage(128, 128, false, [](int x, int z) {
                 if (z < 70 || z > 110 || x < 30 || x > 98) return 0;
                 return x < 64 ? 3 : 2;
             }));
        data->put("detail.xml",
                  "<CustomShader><LodLevel startDistance=\"0\">"
                  "<Textures><Texture name=\"densityMask\"/></Textures><CodeInjections>"
                  "<CodeInjection position=\"defines\">#define CUSTOM_SAMPLERS</CodeInjection>"
                  "<CodeInjection position=\"samplers\">sampler2D densityMask : TEXUNITN;</CodeInjection>"
                  "<CodeInjection position=\"albedo\"><![CDATA[\n"
                  "float4 detailMask = tex2D(In.samplers.densityMask, In.texCoords.zw);\n"
                  "float detailCover = 0.0;\n"
                  "#ifdef TERRAIN_DETAIL_CHANNEL_1\n"
                  "albedo.rgb = lerp(albedo.rgb, float3(0.9, 0.15, 0.1), detailMask.r);\n"
                  "detailCover = max(detailCover, detailMask.r);\n"
                  "#endif\n"
                  "#ifdef TERRAIN_DETAIL_CHANNEL_2\n"
                  "albedo.rgb = lerp(albedo.rgb, float3(0.1, 0.3, 0.95), detailMask.g);\n"
                  "detailCover = max(detailCover, detailMask.g);\n"
                  "#endif\n"
                  "albedo.a = detailCover;\n"
                  "]]></CodeInjection></CodeInjections></LodLevel></CustomShader>");
    }

    std::string sceneXml(const std::string& terrainAttributes, const std::string& extraLayers) const {
        std::string files = "<File fileId='1' filename='height.png'/><File fileId='20' filename='density.png'/>"
                            "<File fileId='21' filename='detail.xml'/><File fileId='30' filename='plants.png'/>"
                            "<File fileId='31' filename='fields.png'/><File fileId='32' filename='shared.png'/>";
        std::string layers;
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            files += "<File fileId='" + std::to_string(10 + i) + "' filename='layer" + n + ".png'/>";
            files += "<File fileId='" + std::to_string(14 + i) + "' filename='weight" + n + ".png'/>";
            layers += "<Layer name='l" + n + "' detailMapId='" + std::to_string(10 + i) + "' weightMapId='" +
                      std::to_string(14 + i) + "' unitSize='4'/>";
        }
        return "<i3D name='terrain' version='1.6'><Files>" + files +
               "</Files><Materials><Material name='detail' materialId='1' diffuseColor='1 1 1 0.99' "
               "customShaderId='21'/><Material name='plants' materialId='2' diffuseColor='1 1 1 1'>"
               "<Texture fileId='30'/></Material></Materials><Scene><TerrainTransformGroup name='land' heightMapId='1' "
               "unitsPerPixel='1' heightScale='655.35' patchSize='17' " +
               terrainAttributes + "><Layers>" + layers + extraLayers +
               "</Layers></TerrainTransformGroup>"
               "<Light name='sun' type='directional' diffuseColor='0.9 0.85 0.8' rotation='-50 40 0'/>"
               "</Scene></i3D>";
    }

    TerrainTransformGroup* loadScene(const std::string& xml) {
        data->put("terrain.i3d", xml);
        TransformGroup* root = loader->load("terrain.i3d", false);
        if (!root) return nullptr;
        scene.reset(new SceneRoot());
        scene->root->addChild(root);
        renderer->setAmbientColor(Vector3(0.35f, 0.35f, 0.4f));
        for (Node* n : root->getChildren())
            if (TerrainTransformGroup* t = asTerrainTransformGroup(n)) return t;
        return nullptr;
    }

    // Renders the number of frames (the clock advancing 100 ms each) and
    // reads the window, top row first.
    ImageData renderImage(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            services->frame += 1;
            services->clockMs += 100.0f;
            renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        }
        ImageData image = readWindowImage(kWidth, kHeight);
        image.flipRequested = false;
        const size_t row = static_cast<size_t>(kWidth) * 3;
        for (int y = 0; y < kHeight / 2; ++y)
            std::swap_ranges(image.data.begin() + y * row, image.data.begin() + (y + 1) * row,
                             image.data.begin() + (kHeight - 1 - y) * row);
        return image;
    }

    static const uint8_t* pixel(const ImageData& image, int x, int y) {
        return &image.data[(static_cast<size_t>(y) * image.width + x) * 3];
    }

    void compareWithGolden(const ImageData& image, const std::string& name) {
        writeOrCompareGolden(image, std::string(TOLVEX_SOURCE_DIR) + "/tests/golden/" + name);
    }

    // The four-layer terrain from over a corner across the hills.
    ImageData renderTheLayersTerrain() {
        TerrainTransformGroup* terrain = loadScene(sceneXml(kLayersTerrain, ""));
        EXPECT_NE(terrain, nullptr) << log->text();
        if (!terrain) return ImageData();
        scene->camera->setTranslation(Vector3(-40.0f, 42.0f, 75.0f));
        scene->camera->setRotation(Vector3(-0.42f, -0.35f, 0.0f));
        ImageData image = renderImage();
        EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
        return image;
    }

    std::unique_ptr<TestTerrainServices> services;
};

TEST_F(TerrainGLTest, FourLayersNearAndTheLodColourTextureFar) {
    const ImageData image = renderTheLayersTerrain();
    ASSERT_FALSE(image.data.empty());
    // Four layer shaders were made (layers, layers + LOD map, LOD map) and
    // at most nine exist.
    EXPECT_GE(services->shaders.getNumTerrainShaders(), 3);
    EXPECT_LE(services->shaders.getNumTerrainShaders(), 9);
    // Near: the checkers of the layers, many colours; far: smooth.
    std::set<uint32_t> nearColours, farColours;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* far = pixel(image, x, 50 + y);
            const uint8_t* nearPixel = pixel(image, x, kHeight - 1 - y);
            farColours.insert(far[0] << 16 | far[1] << 8 | far[2]);
            nearColours.insert(nearPixel[0] << 16 | nearPixel[1] << 8 | nearPixel[2]);
        }
    EXPECT_GT(nearColours.size(), 100u);
    compareWithGolden(image, "terrain_layers.png");
}

TEST_F(TerrainGLTest, ADetailLayerThroughOurCustomShaderAndItsDistanceColours) {
    TerrainTransformGroup* terrain = loadScene(
        sceneXml("lodBlendStart='200' lodBlendEnd='260' lodTextureSize='128' dynamicLodTexture='true'",
                 "<DetailLayer name='paint' materialId='1' densityMapId='20' numDensityMapChannels='2' "
                 "densityMapShaderName='densityMask' cellSize='16' viewDistance='70' "
                 "distanceColors='0.9 0.15 0.1;0.1 0.3 0.95;0.5 0.2 0.9' terrainOffset='0.4'/>"));
    ASSERT_NE(terrain, nullptr) << log->text();
    scene->camera->setTranslation(Vector3(-15.0f, 70.0f, 60.0f));
    scene->camera->setRotation(Vector3(-1.1f, 0.0f, 0.0f));
    const ImageData image = renderImage(3);
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    EXPECT_GT(renderer->getStatistics().detailCellsTotal, 0);
    // Red where channel 1 is set, blue along the stripe of channel 2.
    int red = 0, blue = 0;
    for (size_t i = 0; i + 2 < image.data.size(); i += 3) {
        const uint8_t* p = &image.data[i];
        if (p[0] > 150 && p[1] < 80 && p[2] < 80) ++red;
        if (p[2] > 150 && p[0] < 80) ++blue;
    }
    EXPECT_GT(red, 200);
    EXPECT_GT(blue, 100);
    compareWithGolden(image, "terrain_detail.png");

    // Far away the terrain shows the LOD texture, painted with the layer's
    // distance colours where its pixels are set.
    const std::vector<uint8_t>& colors = terrain->getTerrain().getLodColors();
    const uint8_t* disc = &colors[(static_cast<size_t>(90) * 128 + 40) * 3];
    EXPECT_EQ(std::vector<int>({disc[0], disc[1], disc[2]}), std::vector<int>({229, 38, 25}));
    scene->camera->setTranslation(Vector3(0.0f, 265.0f, 150.0f));
    scene->camera->setRotation(Vector3(-1.05f, 0.0f, 0.0f));
    scene->camera->setFovy(22.0f);
    const ImageData far = renderImage(1);
    int farRed = 0;
    for (size_t i = 0; i + 2 < far.data.size(); i += 3)
        if (far.data[i] > 100 && far.data[i] > 2 * far.data[i + 1] && far.data[i] > 2 * far.data[i + 2]) ++farRed;
    EXPECT_GT(farRed, 50);
    EXPECT_EQ(renderer->getStatistics().detailCellsTotal, 0);
    compareWithGolden(far, "terrain_distance_colors.png");
}

// Plants of a foliage layer: alpha-tested quads from our own atlas, young
// (a third of their height, the first growth image) on the left, fully
// grown (the last image) on the right.
TEST_F(TerrainGLTest, AFoliageFieldInTwoGrowthStates) {
    TerrainTransformGroup* terrain = loadScene(sceneXml(
        kLayersTerrain, "<FoliageLayer name='crops' materialId='2' densityMapId='31' numDensityMapChannels='3' "
                        "separateAvailabilityChannel='false' growthNumStates='4' growthStateTime='100000' "
                        "atlasSize='2' cellSize='16' numBlocksPerUnit='1.5' width='1.6' height='2.4' "
                        "viewDistance='90'/>"));
    ASSERT_NE(terrain, nullptr) << log->text();
    scene->camera->setTranslation(Vector3(0.0f, 40.0f, 72.0f));
    scene->camera->setRotation(Vector3(-0.42f, 0.0f, 0.0f));
    const ImageData image = renderImage(8);
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    const RenderStatistics& statistics = renderer->getStatistics();
    EXPECT_GT(statistics.foliageCellsTotal, 4);
    EXPECT_EQ(statistics.foliageCellsUploaded, 0);
    compareWithGolden(image, "foliage_growth.png");
}

// Two sub-layers of one shared map, told apart by the type index, their
// cells' vertex buffers from one pool.
TEST_F(TerrainGLTest, AMultiLayerWithTypeIndicesAndASharedPool) {
    TerrainTransformGroup* terrain = loadScene(sceneXml(
        kLayersTerrain,
        "<FoliageMultiLayer densityMapId='32' numChannels='2' numTypeIndexChannels='1' useVertexBufferPool='true'>"
        "<FoliageSubLayer name='wheat' materialId='2' densityMapChannelOffset='1' densityMapTypeIndex='1' "
        "atlasSize='2' cellSize='16' numBlocksPerUnit='2' width='1.0' height='1.4' viewDistance='90'/>"
        "<FoliageSubLayer name='reeds' materialId='2' densityMapChannelOffset='1' densityMapTypeIndex='0' "
        "atlasSize='2' cellSize='16' numBlocksPerUnit='1' width='2.0' height='3.5' viewDistance='90'/>"
        "</FoliageMultiLayer>"));
    ASSERT_NE(terrain, nullptr) << log->text();
    scene->camera->setTranslation(Vector3(0.0f, 40.0f, 72.0f));
    scene->camera->setRotation(Vector3(-0.42f, 0.0f, 0.0f));
    const ImageData image = renderImage(8);
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    FoliageTransformGroup* wheat = nullptr;
    FoliageTransformGroup* reeds = nullptr;
    for (Node* n : terrain->getChildren())
        if (FoliageTransformGroup* layer = asFoliageTransformGroup(n)) (wheat ? reeds : wheat) = layer;
    ASSERT_TRUE(wheat && reeds);
    ASSERT_NE(wheat->getPool(), nullptr);
    EXPECT_EQ(wheat->getPool(), reeds->getPool());
    EXPECT_GT(renderer->getStatistics().foliageCellsTotal, 4);
    // Wheat (type 1) stands on the left half only, reeds on the right.
    auto plants = [](FoliageTransformGroup* layer, int column) {
        FoliageCellGeometry* geometry = layer->getCellGeometry(column, 5);
        return geometry ? geometry->getIndexCount() / 36 : 0;
    };
    EXPECT_GT(plants(wheat, 2), 0);
    EXPECT_EQ(plants(wheat, 5), 0);
    EXPECT_EQ(plants(reeds, 2), 0);
    EXPECT_GT(plants(reeds, 5), 0);
    compareWithGolden(image, "foliage_multilayer.png");
}

TEST_F(TerrainGLTest, NoBackgroundShowsThroughASteepChangeOfDetail) {
    TerrainTransformGroup* terrain = loadScene(sceneXml("lodBlendStart='500' lodBlendEnd='600' maxLODDistance='45'", ""));
    ASSERT_NE(terrain, nullptr) << log->text();
    renderer->setClearColor(Vector3(1.0f, 0.0f, 1.0f));
    // Low over the terrain, looking down ahead: every pixel is ground, and
    // the levels go from the finest to the coarsest within a few patches.
    const float ground = terrain->getHeightAtWorldPos(Vector3(-24.0f, 0.0f, 24.0f));
    scene->camera->setTranslation(Vector3(-24.0f, ground + 6.0f, 24.0f));
    scene->camera->setRotation(Vector3(-0.7f, 0.0f, 0.0f));
    const ImageData image = renderImage();
    const std::vector<int>& levels = terrain->getTerrain().getPatchesPerLevel();
    EXPECT_GT(levels.front(), 0);
    EXPECT_GT(levels.back(), 0);
    int background = 0;
    for (size_t i = 0; i + 2 < image.data.size(); i += 3)
        if (image.data[i] > 240 && image.data[i + 1] < 15 && image.data[i + 2] > 240) ++background;
    EXPECT_EQ(background, 0);
}

TEST_F(TerrainGLTest, VertexLightingDrawsWhatPerPixelLightingDraws) {
    services->shaders.setVertexLighting(true);
    const ImageData image = renderTheLayersTerrain();
    ASSERT_FALSE(image.data.empty());
    // Lighting per vertex differs only in the shading across a triangle.
    const std::string path = std::string(TOLVEX_SOURCE_DIR) + "/tests/golden/terrain_layers.png";
    ImageData golden;
    ASSERT_TRUE(imageio::loadImage(path, false, 0, golden));
    long long difference = 0;
    for (size_t i = 0; i < image.data.size() && i < golden.data.size(); ++i)
        difference += std::abs(image.data[i] - golden.data[i]);
    EXPECT_LT(difference / static_cast<long long>(image.data.size()), 6);
    EXPECT_GT(difference, 0);
}

// Once its strips, cells and programs exist, a terrain with a detail layer
// and a dynamic LOD texture draws without allocating, while the camera
// sways enough to change the patches' levels.
TEST_F(TerrainGLTest, WarmTerrainFramesAllocateNothing) {
    TerrainTransformGroup* terrain = loadScene(
        sceneXml("lodBlendStart='30' lodBlendEnd='55' lodTextureSize='128' dynamicLodTexture='true' "
                 "maxLODDistance='60'",
                 "<DetailLayer name='paint' materialId='1' densityMapId='20' numDensityMapChannels='2' "
                 "densityMapShaderName='densityMask' cellSize='16' viewDistance='300' "
                 "distanceColors='0.9 0.15 0.1;0.1 0.3 0.95;0.5 0.2 0.9'/>"));
    ASSERT_NE(terrain, nullptr) << log->text();
    auto frame = [&](int i) {
        services->frame += 1;
        services->clockMs += 100.0f;
        scene->camera->setTranslation(Vector3(-40.0f + 2.0f * static_cast<float>(i % 5), 42.0f, 75.0f));
        scene->camera->setRotation(Vector3(-0.42f, -0.35f, 0.0f));
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
    };
    for (int i = 0; i < 20; ++i) frame(i);  // warm: strips, cells, programs
    EXPECT_GT(renderer->getStatistics().detailCellsTotal, 0);
    allocationcount::allocations = 0;
    allocationcount::counting = true;
    for (int i = 0; i < 20; ++i) frame(i);
    allocationcount::counting = false;
    EXPECT_EQ(allocationcount::allocations.load(), 0) << "allocations in 20 warm terrain frames";
}

}  // namespace
