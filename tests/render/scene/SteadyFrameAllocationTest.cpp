// A steady frame allocates nothing in the engine's own code: the scene
// renderer (visibility, light passes, shadow maps, queue, draws) and the
// text batch reuse their buffers once warm. Counted with a hook on the
// global operator new of this test program.

#include "DemoTextures.h"
#include "GLRendererTest.h"
#include "SceneFileWriter.h"
#include "render/TextureFont.h"
#include "render/TextureFontLoader.h"
#include "scenegraph/Camera.h"
#include "scenegraph/TransformGroup.h"
#include "support/CountingOperatorNew.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace {

class SteadyFrameTest : public GLRendererTest {};

TEST_F(SteadyFrameTest, AWarmFrameAllocatesNothing) {
    openRenderer(160, 120, "steady frame");
    ASSERT_FALSE(HasFatalFailure());
    mkdir((data->path() + "tex").c_str(), 0755);
    ASSERT_TRUE(demotextures::writeAll(data->path() + "tex/"));
    std::ostringstream xml;
    xml << "<i3D name=\"steady\" version=\"1.6\"><Files><File fileId=\"1\" filename=\"tex/checker.png\"/>"
        << "<File fileId=\"2\" filename=\"tex/bumps_normal.png\"/></Files><Materials>"
        << "<Material name=\"ground\" materialId=\"1\" specularColor=\"0.3 0.3 0.3\"><Texture fileId=\"1\"/>"
        << "<Normalmap fileId=\"2\"/></Material>"
        << "<Material name=\"red\" materialId=\"2\" diffuseColor=\"0.8 0.1 0.1 1\"/>"
        << "<Material name=\"glass\" materialId=\"3\" diffuseColor=\"0.5 0.7 1 0.4\" alphaBlending=\"true\"/>"
        << "</Materials><Shapes>" << triangleSetXml("floor", 1, makeQuadData(20.0f, 8.0f), true)
        << triangleSetXml("ball", 2, makeSphereData(0.5f, 16, 8), true) << "</Shapes><Scene>"
        << "<Shape name=\"floor\" shapeId=\"1\" materialIds=\"1\" receiveShadows=\"true\"/>";
    for (int i = 0; i < 30; ++i)
        xml << "<Shape name=\"ball" << i << "\" shapeId=\"2\" materialIds=\"" << (i % 5 == 0 ? 3 : 2)
            << "\" castsShadows=\"true\" receiveShadows=\"true\" translation=\"" << (i % 6) * 2 - 5 << " 0.6 "
            << -(i / 6) * 2 << "\"/>";
    xml << "<Light name=\"sun\" type=\"directional\" rotation=\"-60 30 0\" castShadowMap=\"true\"/>"
        << "<Light name=\"lamp\" type=\"point\" diffuseColor=\"0.3 0.5 1\" translation=\"2 2 -3\" range=\"8\" "
           "castShadowMap=\"true\"/>"
        << "<Light name=\"spot\" type=\"spot\" translation=\"-2 4 0\" rotation=\"-80 0 0\" range=\"10\" "
           "castShadowMap=\"true\"/>"
        << "</Scene></i3D>";
    data->put("steady.i3d", xml.str());
    TransformGroup* root = loader->load("steady.i3d", false);
    ASSERT_NE(root, nullptr) << log->text();
    scene.reset(new SceneRoot());
    scene->root->addChild(root);
    renderer->setFog(1, 5.0f, 40.0f, Vector3(0.5f, 0.6f, 0.7f));
    renderer->setShadowQuality(1.0f);
    std::unique_ptr<TextureFont> font = loadTextureFont("shared/font/defaultFont.xml", device, builder.get());
    ASSERT_NE(font, nullptr) << log->text();

    auto frame = [&](int i) {
        // The camera sways, so what is visible and lit changes a little.
        scene->camera->setTranslation(Vector3(0.5f * static_cast<float>(i % 7) - 1.5f, 3.0f, 6.0f));
        scene->camera->setRotation(Vector3(-0.35f, 0.05f * static_cast<float>(i % 5), 0.0f));
        device->setViewport(0, 0, 160, 120);
        renderer->render(160, 120, 160.0f / 120.0f);
        font->renderText(0.02f, 0.9f, 0.05f, "steady frame 0123456789");
        font->flush();
        window->swapBuffers();
    };
    for (int i = 0; i < 40; ++i) frame(i);  // warm: programs, shadow maps, grown buffers
    EXPECT_GT(renderer->getStatistics().objects, 10);
    allocationcount::allocations = 0;
    allocationcount::counting = true;
    for (int i = 0; i < 40; ++i) frame(i);
    allocationcount::counting = false;
    EXPECT_EQ(allocationcount::allocations.load(), 0) << "allocations in 40 warm frames";
}

}  // namespace
