// A terrain from a scene file on the recording device: the node, its patch
// shapes and materials, the layers, a detail layer with its cells and
// distance colours, a rendered frame, and the elements' failures.

#include "RendererTestSupport.h"
#include "TerrainTestSupport.h"
#include "render/Texture.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialCache.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"
#include "terrain/DensityMap.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/TerrainDetailTransformGroup.h"
#include "terrain/TerrainElements.h"
#include "terrain/TerrainMaterial.h"
#include "terrain/TerrainPatchShape.h"
#include "terrain/TerrainTransformGroup.h"

#include <algorithm>

namespace {

class TerrainScene : public ::testing::Test {
protected:
    void SetUp() override {
        textures.device = &device;
        registerTextureResourceLoader(textures);
        registerDensityMapResourceLoader();
        loader.setHandler({i3d::K_TERRAIN, i3d::K_LAYER, i3d::K_INFOLAYER, i3d::K_DETAILLAYER, i3d::K_FOLIAGELAYER,
                           i3d::K_FOLIAGEMULTILAYER, i3d::K_FOLIAGESUBLAYER},
                          [this] { return makeTerrainElementHandler(services); });
        // 65 x 65 samples: a ramp along x; two layers split at x = 16 of 32.
        folder.save("height.png", greyImage(65, 65, true, [](int x, int) { return x * 100; }));
        folder.save("w0.png", greyImage(32, 32, false, [](int x, int) { return x < 16 ? 255 : 0; }));
        folder.save("w1.png", greyImage(32, 32, false, [](int x, int) { return x < 16 ? 0 : 255; }));
        folder.save("sand.png", rgbImage(4, 4, [](int, int, uint8_t* p) { p[0] = 200, p[1] = 180, p[2] = 100; }));
        folder.save("rock.png", rgbImage(4, 4, [](int, int, uint8_t* p) { p[0] = 90, p[1] = 90, p[2] = 90; }));
        // The density map: channel value 1 in a 4 x 4 block at pixels 8 ... 11.
        folder.save("paint.png", greyImage(64, 64, false, [](int x, int z) {
                        return x >= 8 && x < 12 && z >= 8 && z < 12 ? 1 : 0;
                    }));
        // A shared map: bit 0 the type index, bit 1 availability, bits 2
        // and 3 a growth state. Type 1 in state 2 on the left half, type 0
        // on the right.
        folder.save("fields.png", greyImage(64, 64, false, [](int x, int) { return x < 32 ? 1 | 2 | 8 : 2; }));
    }
    void TearDown() override {
        root.reset();
        ResourceManager::instance().shutdown();
    }
    TransformGroup* load(const std::string& terrainAttributes, const std::string& layers) {
        folder.write("scene.i3d",
                     "<i3D name='t' version='1.6'><Files>"
                     "<File fileId='1' filename='height.png'/><File fileId='2' filename='w0.png'/>"
                     "<File fileId='3' filename='w1.png'/><File fileId='4' filename='sand.png'/>"
                     "<File fileId='5' filename='rock.png'/><File fileId='6' filename='paint.png'/>"
                     "<File fileId='7' filename='fields.png'/>"
                     "</Files><Materials><Material name='detail' materialId='9' diffuseColor='1 0 0 1'/></Materials>"
                     "<Scene><TerrainTransformGroup name='land' " + terrainAttributes + "><Layers>" + layers +
                     "</Layers></TerrainTransformGroup></Scene></i3D>");
        root.reset(loader.load("scene.i3d", false));
        return root.get();
    }
    TerrainTransformGroup* terrainNode() {
        for (Node* n : root->getChildren())
            if (TerrainTransformGroup* t = asTerrainTransformGroup(n)) return t;
        return nullptr;
    }

    static constexpr const char* kTerrain =
        "heightMapId='1' patchSize='17' unitsPerPixel='2' heightScale='655.35' lodTextureSize='64' "
        "dynamicLodTexture='true' globalLayerWeight='0' translation='0 10 0' maxLODDistance='100'";
    static constexpr const char* kLayers =
        "<Layer name='sand' detailMapId='4' weightMapId='2' unitSize='8' distanceColor='1 0 0'/>"
        "<Layer detailMapId='5' weightMapId='3' unitSize='16' plane='xy'/>"
        "<InfoLayer name='info' fileId='2'/>"
        "<DetailLayer name='paint' materialId='9' densityMapId='6' cellSize='16' viewDistance='40' "
        "distanceColors='0 0 1;oops' terrainOffset='0.5'/>"
        "<FoliageLayer name='grass'/>";

    TerrainFolder folder;
    LogCapture log;
    RecordingRenderDevice device;
    TextureSettings textures;
    MaterialCache materials{&device, nullptr};
    TestTerrainServices services{&device};
    SceneLoadServices loadServices{&device, &materials, nullptr};
    I3DLoader loader{loadServices};
    std::unique_ptr<TransformGroup> root;
};

TEST_F(TerrainScene, TheElementBuildsTheTerrainItsPatchesAndLayers) {
    ASSERT_NE(load(kTerrain, kLayers), nullptr) << log.text();
    TerrainTransformGroup* node = terrainNode();
    ASSERT_NE(node, nullptr);
    const GeoMipMappingTerrain& terrain = node->getTerrain();
    EXPECT_EQ(terrain.getSize(), 65);
    EXPECT_EQ(terrain.getPatchesPerSide(), 4);
    ASSERT_EQ(terrain.getNumLayers(), 2);
    EXPECT_EQ(terrain.getLayer(0).name, "sand");
    EXPECT_EQ(terrain.getLayer(1).name, "rock.png");
    EXPECT_FLOAT_EQ(terrain.getLayer(0).repeat, 2.0f * 64.0f / 8.0f);
    EXPECT_EQ(terrain.getLayer(1).plane, 0.5f);
    EXPECT_EQ(terrain.getLayer(0).color[0], 255);
    // The second layer's colour is the running mean of its detail map.
    EXPECT_NEAR(terrain.getLayer(1).color[0], 90, 1);
    ASSERT_EQ(terrain.getInfoLayers().size(), 1u);
    // 16 patch shapes in row-major order, then the detail layer.
    ASSERT_EQ(node->getNumChildren(), 17);
    EXPECT_EQ(node->getChildAt(0)->getName(), "landPatch0x0");
    EXPECT_EQ(node->getChildAt(6)->getName(), "landPatch1x2");
    auto* shape = dynamic_cast<TerrainPatchShape*>(node->getChildAt(6));
    ASSERT_NE(shape, nullptr);
    auto* material = dynamic_cast<TerrainMaterial*>(asMaterial(shape->getMaterials()[0]));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getMaterialName(), "landPatch1x2_material");
    EXPECT_EQ(material->getNumTerrainLayers(), 1);  // column 2 lies in the rock half
    EXPECT_EQ(material->getLayerTexture(0), terrain.getLayer(1).detailTexture.get());
    EXPECT_NE(material->getTerrainShader(2), nullptr);
    EXPECT_FLOAT_EQ(material->getInverseScale(), 1.0f / 128.0f);
    auto* detail = asTerrainDetailTransformGroup(node->getChildAt(16));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getName(), "paint");
    EXPECT_EQ(detail->getCellSamples(), 8);  // 16 m of 2 m pixels
    EXPECT_EQ(detail->getCellsPerSide(), 8);
    EXPECT_EQ(detail->getMapFileName(), "paint.png");
    // A foliage layer without material is not made.
    EXPECT_TRUE(log.contains("Warning: foliage layer 'grass' has no material; it is not created\n")) << log.text();
    EXPECT_EQ(log.text().find("Error"), std::string::npos) << log.text();
    // Heights under world points are in the node's space: moving the node
    // up did not change them.
    const float expected = terrain.getInterpolatedHeight(40.5f, 10.0f);
    EXPECT_GT(expected, 0.0f);
    EXPECT_FLOAT_EQ(node->getHeightAtWorldPos(Vector3(17.0f, 500.0f, -44.0f)), expected);
    EXPECT_FLOAT_EQ(node->getHeightAtWorldPos(Vector3(1000.0f, 0.0f, 0.0f)), 0.0f);
}

TEST_F(TerrainScene, FoliageLayersAreMadeAfterTheTerrainAndCountTheirCells) {
    const std::string layers =
        "<Layer name='sand' detailMapId='4' weightMapId='2' unitSize='8'/>"
        "<FoliageLayer name='grass' materialId='9' densityMapId='6' cellSize='8' numBlocksPerUnit='1' "
        "viewDistance='60' growthNumStates='1' atlasSize='2' width='1.5'/>"
        "<FoliageMultiLayer densityMapId='7' numChannels='4' numTypeIndexChannels='1' useVertexBufferPool='true'>"
        "<FoliageSubLayer name='wheat' materialId='9' densityMapChannelOffset='1' numDensityMapChannels='3' "
        "densityMapTypeIndex='1' growthNumStates='3' growthStateTime='1000' cellSize='8'/>"
        "<FoliageSubLayer name='barley' materialId='9' densityMapChannelOffset='1' numDensityMapChannels='3' "
        "densityMapTypeIndex='0' numBlocksPerUnit='0.5' cellSize='8'/></FoliageMultiLayer>"
        "<FoliageMultiLayer numChannels='2'><FoliageSubLayer name='lost' materialId='9'/></FoliageMultiLayer>";
    ASSERT_NE(load(kTerrain, layers), nullptr) << log.text();
    TerrainTransformGroup* node = terrainNode();
    ASSERT_EQ(node->getNumChildren(), 16 + 3) << log.text();
    EXPECT_TRUE(log.contains("Warning: growthNumStates 1 is equal to 0\n"));
    EXPECT_TRUE(log.contains("Warning: FoliageMultiLayer needs densityMap, numChannels and numTypeIndexChannels"));
    FoliageTransformGroup* grass = asFoliageTransformGroup(node->getChildAt(16));
    FoliageTransformGroup* wheat = asFoliageTransformGroup(node->getChildAt(17));
    FoliageTransformGroup* barley = asFoliageTransformGroup(node->getChildAt(18));
    ASSERT_TRUE(grass && wheat && barley);
    EXPECT_EQ(grass->getName(), "grass");
    EXPECT_EQ(barley->getName(), "barley");
    // The cell size is in samples: 8 of 2 m.
    EXPECT_EQ(grass->getCellsPerSide(), 8);
    EXPECT_EQ(grass->getBlocksPerCell(), 16);
    EXPECT_FALSE(grass->hasGrowth());
    EXPECT_EQ(grass->getDesc().atlasSize, 2);
    EXPECT_FLOAT_EQ(grass->getViewDistance(), 60.0f);
    EXPECT_EQ(grass->getPool(), nullptr);
    // The sub-layers share the map and one pool sized for the larger cells.
    EXPECT_EQ(wheat->getMap(), barley->getMap());
    ASSERT_NE(wheat->getPool(), nullptr);
    EXPECT_EQ(wheat->getPool(), barley->getPool());
    EXPECT_EQ(wheat->getBlocksPerCell(), 32);
    EXPECT_EQ(wheat->getPool()->getBufferSize(), 32u * 32u * 240u);
    EXPECT_TRUE(wheat->hasGrowth());
    EXPECT_EQ(wheat->getFirstGrowthChannel(), 2);
    int state = -1;
    EXPECT_TRUE(wheat->plantAt(5, 5, state));
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(wheat->plantAt(40, 5, state));
    EXPECT_TRUE(barley->plantAt(40, 5, state));
    EXPECT_FALSE(barley->plantAt(5, 5, state));
    // Foliage layers answer the density functions.
    EXPECT_EQ(asTerrainDetailTransformGroup(grass), grass);
    EXPECT_EQ(grass->getParallelogram(-64.0f + 16.0f, -64.0f + 16.0f, 8.0f, 0.0f, 0.0f, 8.0f, 0, 1).sum, 16);

    // A frame builds the cells in view and counts them as foliage cells.
    SceneRoot scene;
    scene.root->addChild(root.release());
    scene.camera->setTranslation(Vector3(-50.0f, 20.0f, -50.0f));
    scene.camera->setRotation(Vector3(-0.5f, 3.14159f * 1.25f, 0.0f));
    FakeShaderSource shaders;
    SceneRenderer renderer(&device, &shaders);
    services.frame = 1;
    renderer.render(320, 240, 4.0f / 3.0f);
    const RenderStatistics& statistics = renderer.getStatistics();
    EXPECT_GT(statistics.foliageCellsTotal, 0);
    EXPECT_EQ(statistics.foliageCellsUploaded, statistics.foliageCellsTotal);
    EXPECT_EQ(statistics.detailCellsTotal, 0);
    ASSERT_NE(grass->getCellGeometry(1, 1), nullptr);
    EXPECT_EQ(grass->getCellGeometry(1, 1)->getIndexCount(), 64 * 36);  // 8 x 8 m at a plant per metre
    EXPECT_EQ(grass->getCellGeometry(0, 0), nullptr);
    // A few cells a frame per layer; once all in view are built, none more.
    const int first = statistics.foliageCellsTotal;
    for (unsigned frame = 2; frame < 30; ++frame) {
        services.frame = frame;
        renderer.render(320, 240, 4.0f / 3.0f);
    }
    EXPECT_EQ(renderer.getStatistics().foliageCellsUploaded, 0);
    EXPECT_GE(renderer.getStatistics().foliageCellsTotal, first);
}

TEST_F(TerrainScene, ElementsThatCannotBeBuilt) {
    // No height map: an empty transform group.
    ASSERT_NE(load("patchSize='17'", kLayers), nullptr);
    ASSERT_NE(terrainNode(), nullptr);
    EXPECT_EQ(terrainNode()->getTerrain().getSize(), 0);
    // A layer without a unit size is left out; a detail layer without a
    // material is not made.
    log.clear();
    ASSERT_NE(load(kTerrain,
                   "<Layer detailMapId='4' weightMapId='2' unitSize='8'/><Layer detailMapId='5' weightMapId='3'/>"
                   "<DetailLayer name='lost' densityMapId='6'/>"),
              nullptr);
    EXPECT_EQ(terrainNode()->getTerrain().getNumLayers(), 1);
    EXPECT_TRUE(log.contains("Warning: detail layer 'lost' has no material; it is not created\n")) << log.text();
    // A patch size that does not fit: one line naming node and size; the
    // samples answer.
    log.clear();
    ASSERT_NE(load("heightMapId='1' patchSize='12'", kLayers), nullptr);
    EXPECT_TRUE(log.contains("terrain 'land': patchSize 12 does not fit")) << log.text();
    EXPECT_FALSE(terrainNode()->getTerrain().hasPatches());
    EXPECT_GT(terrainNode()->getTerrain().getInterpolatedHeight(10.0f, 0.0f), 0.0f);
}

TEST_F(TerrainScene, DetailCellsAreBuiltWherePixelsAreSetAndFollowChanges) {
    ASSERT_NE(load(kTerrain, kLayers), nullptr) << log.text();
    TerrainTransformGroup* node = terrainNode();
    auto* detail = asTerrainDetailTransformGroup(node->getChildAt(16));
    ASSERT_NE(detail, nullptr);
    // The set block (pixels 8 ... 11 of 64) lies in cell (1, 1) of 8; the
    // cells around it see its pixels through their border.
    const Vector3 centre(-64.0f + 20.0f, 0.0f, -64.0f + 20.0f);
    EXPECT_GT(detail->buildCellsAround(centre, 1000), 0);
    ASSERT_NE(detail->getCellShape(1, 1), nullptr);
    EXPECT_EQ(detail->getCellShape(3, 3), nullptr);
    Shape* cell = detail->getCellShape(1, 1);
    EXPECT_EQ(cell->getClipDistance(), 40.0f);
    const BoundingSphere& bounds = cell->getGeometry()->getBoundingSphere();
    EXPECT_NEAR(bounds.center().x, -64.0f + 24.0f, 1e-3f);
    // Painting with the layer's brush (metres on the terrain) makes a cell
    // appear where it was empty, and rubbing it out empties cell (1, 1).
    DensityMapChannels::Result r = detail->setParallelogram(-64.0f + 100.0f, -64.0f + 100.0f, 6.0f, 0.0f, 0.0f,
                                                             6.0f, 0, 1, 1);
    EXPECT_EQ(r.pixels, 16);  // 3 x 3 m at 2 m per pixel, corners included
    EXPECT_EQ(detail->getChannels().getMap()->getChannels(50, 50, 0, 1), 1u);
    detail->buildCellsAround(Vector3(-64.0f + 100.0f, 0.0f, -64.0f + 100.0f), 1000);
    EXPECT_NE(detail->getCellShape(6, 6), nullptr);
    r = detail->setParallelogram(-64.0f + 12.0f, -64.0f + 12.0f, 14.0f, 0.0f, 0.0f, 14.0f, 0, 1, 0);
    EXPECT_EQ(r.sum, 16);
    detail->buildCellsAround(centre, 1000);
    EXPECT_EQ(detail->getCellShape(1, 1), nullptr);
    // Far away the cells are given up.
    detail->buildCellsAround(Vector3(500.0f, 0.0f, 500.0f), 1000);
    EXPECT_EQ(detail->getNumLiveCells(), 0u);
    // The world rectangle of a region: 4 x 4 m is 2 x 2 pixels.
    EXPECT_EQ(detail->getRegionWorld(-64.0f + 100.0f, -64.0f + 100.0f, 4.0f, 4.0f, 0, 1), 4);
}

TEST_F(TerrainScene, DistanceColoursPaintTheDynamicLodTexture) {
    ASSERT_NE(load(kTerrain, kLayers), nullptr) << log.text();
    TerrainTransformGroup* node = terrainNode();
    auto* detail = asTerrainDetailTransformGroup(node->getChildAt(16));
    GeoMipMappingTerrain& terrain = node->getTerrain();
    const std::vector<uint8_t>& colors = terrain.getLodColors();
    const size_t painted = (static_cast<size_t>(9) * 64 + 9) * 3, plain = (static_cast<size_t>(30) * 64 + 9) * 3;
    const uint8_t before[3] = {colors[plain], colors[plain + 1], colors[plain + 2]};
    detail->paintDistanceColors();
    EXPECT_EQ(colors[painted + 0], 0);
    EXPECT_EQ(colors[painted + 2], 255);
    EXPECT_EQ(colors[plain + 0], before[0]);
    // Clearing the pixels brings back the terrain's own colour.
    detail->setParallelogram(-64.0f + 16.0f, -64.0f + 16.0f, 8.0f, 0.0f, 0.0f, 8.0f, 0, 1, 0);
    detail->paintDistanceColors();
    EXPECT_EQ(colors[painted + 0], terrain.getLodBaseColors()[painted]);
    EXPECT_TRUE(terrain.isLodTextureDirty());
}

TEST_F(TerrainScene, AFrameSelectsLevelsDrawsStripsAndCountsDetailCells) {
    ASSERT_NE(load(kTerrain, kLayers), nullptr) << log.text();
    SceneRoot scene;
    scene.root->addChild(root.release());
    scene.camera->setTranslation(Vector3(-60.0f, 30.0f, -60.0f));
    scene.camera->setRotation(Vector3(-0.6f, 3.14159f * 1.25f, 0.0f));
    FakeShaderSource shaders;
    SceneRenderer renderer(&device, &shaders);
    services.frame = 1;
    services.clockMs = 100.0f;
    services.debug = true;
    renderer.render(320, 240, 4.0f / 3.0f);
    const RenderStatistics& statistics = renderer.getStatistics();
    EXPECT_GT(statistics.detailCellsTotal, 0);
    EXPECT_EQ(statistics.detailCellsUploaded, statistics.detailCellsTotal);
    EXPECT_GT(statistics.triangles, 0);
    // Patches near the camera are finer than those across the terrain.
    TerrainTransformGroup* node = nullptr;
    for (Node* n : scene.root->getChildren()[1]->getChildren())
        if ((node = asTerrainTransformGroup(n))) break;
    ASSERT_NE(node, nullptr);
    const GeoMipMappingTerrain& terrain = node->getTerrain();
    EXPECT_LT(terrain.getPatch(0, 0)->getLod(), terrain.getPatch(3, 3)->getLod());
    // Strips are drawn, and the debug view outlined every patch.
    bool strips = false;
    for (const std::string& call : device.callsStartingWith("drawPrimitives"))
        if (call.size() > 2 && call.compare(call.size() - 2, 2, " 1") == 0) strips = true;
    EXPECT_TRUE(strips);
    EXPECT_EQ(services.lines.getLineCount(), 16u * 4u);
    // The detail layer painted its colours into the LOD texture after the
    // terrain was reached: they go up with the next frame 50 ms later.
    EXPECT_TRUE(terrain.isLodTextureDirty());
    services.frame = 2;
    services.clockMs = 120.0f;
    renderer.render(320, 240, 4.0f / 3.0f);
    EXPECT_TRUE(terrain.isLodTextureDirty());
    services.frame = 3;
    services.clockMs = 151.0f;
    renderer.render(320, 240, 4.0f / 3.0f);
    EXPECT_FALSE(terrain.isLodTextureDirty());
    EXPECT_EQ(renderer.getStatistics().detailCellsUploaded, 0);
}

}  // namespace

#include "scenegraph/NodeCloner.h"

namespace {

// A copy of a scene holding a terrain outlives the terrain: its copies of
// the patch and cell shapes hold nothing of the terrain's.
TEST_F(TerrainScene, ACopyOfTheSceneOutlivesTheTerrain) {
    ASSERT_NE(load(kTerrain, kLayers), nullptr) << log.text();
    auto* detail = asTerrainDetailTransformGroup(terrainNode()->getChildAt(16));
    detail->buildCellsAround(Vector3(-44.0f, 0.0f, -44.0f), 1000);
    ASSERT_GT(detail->getNumLiveCells(), 0u);
    SceneRoot scene;
    RawTransformGroup* copy = NodeCloner::clone(*root, false, false, nullptr);
    ASSERT_NE(copy, nullptr);
    scene.root->addChild(copy);
    root.reset();
    FakeShaderSource shaders;
    SceneRenderer renderer(&device, &shaders);
    scene.camera->setTranslation(Vector3(0.0f, 60.0f, 0.0f));
    services.frame = 5;
    renderer.render(320, 240, 4.0f / 3.0f);
    EXPECT_EQ(renderer.getStatistics().triangles, 0);
}

}  // namespace
