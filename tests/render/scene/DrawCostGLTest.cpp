// What one more item costs in GL calls when it shares its mesh, material
// and light with the items around it: its object parameters and its draw.
#include "GLRendererTest.h"

#include "render/device/GLFunctions.h"
#include "render/shader/Material.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

namespace {

// Fixture with a camera 30 units back, one directional light and one material that has only a
// diffuse colour. Items added by fill differ only in their translation, so the cost of one more
// item can be measured on its own.
class DrawCostGLTest : public GLRendererTest {
protected:
    void SetUp() override {
        openRenderer(64, 64, "draw cost");
        if (HasFatalFailure()) return;
        scene = std::make_unique<SceneRoot>();
        scene->camera->setTranslation(Vector3(0, 0, 30));
        MaterialDesc d;
        d.hasDiffuseColor = true;
        material = new Material(d, device, builder.get());
        // The fixture holds its own reference to the material. TearDown drops it only after the
        // scene, whose shapes use the material, has been reset.
        material->addRef();
        LightParameters p;
        p.type = LightParameters::DIRECTIONAL;
        scene->root->addChild(new LightSource("sun", p));
    }
    void TearDown() override {
        scene.reset();
        if (material) material->release();
        GLRendererTest::TearDown();
    }
    // Adds items up to `count` sharing the first one's mesh.
    void fill(int count) {
        while (static_cast<int>(shapes.size()) < count) {
            // Only the first item builds a mesh, a 0.2 sphere with 6 by 3 segments. Every later
            // item is a bare shape that takes that geometry and the same material below, so it
            // brings no buffers or material of its own.
            Shape* s = shapes.empty() ? makeShape("box", makeSphereData(0.2f, 6, 3), device, material)
                                      : new Shape("copy");
            if (!shapes.empty()) {
                s->setGeometry(shapes[0]->getGeometry());
                s->addMaterial(material);
            }
            const int i = static_cast<int>(shapes.size());
            // Items go in rows of 20 centred on the origin. For example, item 47 sits at x = 47 %
            // 20 - 10 = -3 and y = 47 / 20 - 5 = -3.
            s->setTranslation(Vector3(static_cast<float>(i % 20) - 10.0f, static_cast<float>(i / 20) - 5.0f, 0));
            scene->root->addChild(s);
            shapes.push_back(s);
        }
    }
    uint64_t callsPerFrame() {
        renderer->render(64, 64, 1.0f);  // programs compiled, state settled
        const uint64_t before = gldevice::g_glCallCount;
        renderer->render(64, 64, 1.0f);
        return gldevice::g_glCallCount - before;
    }

    Material* material = nullptr;
    std::vector<Shape*> shapes;
};

TEST_F(DrawCostGLTest, AnItemSharingBuffersAndMaterialCostsAtMostFourCalls) {
    fill(50);
    const uint64_t fifty = callsPerFrame();
    fill(150);
    const uint64_t hundredFifty = callsPerFrame();
    // These are the statistics of the last frame, which had 150 items. Dividing by 150 gives the
    // draws each item makes: 150 buffers gives 1.
    const int drawsPerItem = renderer->getStatistics().vertexBuffers / 150;
    ASSERT_GE(drawsPerItem, 1);
    // Subtracting the 50-item frame cancels the fixed cost of a frame. For example, 400 extra
    // calls for 100 extra items at one draw each gives 4.0, just within the limit.
    const double perDraw = static_cast<double>(hundredFifty - fifty) / (100.0 * drawsPerItem);
    RecordProperty("glCallsPerDraw", std::to_string(perDraw));
    EXPECT_LE(perDraw, 4.0) << fifty << " calls for 50 items, " << hundredFifty << " for 150";
}

}  // namespace
