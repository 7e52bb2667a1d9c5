// Planar reflections, refraction and depth-blend maps drawn by the real
// device on Mesa: small unlit scenes (ambient 1, no lights, so a shape
// shows exactly its diffuse colour) whose pixels we can predict.

#include "GLRendererTest.h"
#include "RendererTestSupport.h"
#include "SceneFileWriter.h"
#include "platform/Platform.h"
#include "render/Texture.h"
#include "render/device/IRenderWindow.h"
#include "render/device/ITextureObject.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/scene/ShapeRenderData.h"
#include "render/shader/Material.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"
#include "render/shader/ShaderTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

const int kWidth = 160;
const int kHeight = 120;

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }


Shape* findShape(Node* node, const std::string& name) {
    if (!node) return nullptr;
    if (Shape* shape = dynamic_cast<Shape*>(node))
        if (shape->getName() == name) return shape;
    for (Node* child : node->getChildren())
        if (Shape* found = findShape(child, name)) return found;
    return nullptr;
}

class ReflectionRefractionGLTest : public GLRendererTest {
protected:
    void SetUp() override {
        openRenderer(kWidth, kHeight, "reflection test");
        if (HasFatalFailure()) return;
        renderer->setAmbientColor(Vector3(1.0f, 1.0f, 1.0f));
    }

    // Loads a scene of the given materials and shapes (quad: shape id 1,
    // side 2; sphere: shape id 2, radius 1) under a fresh scene root.
    void load(const std::string& materials, const std::string& shapes) {
        std::ostringstream s;
        s << "<?xml version=\"1.0\"?>\n<i3D name=\"refl\" version=\"1.6\">\n<Materials>\n"
          << materials << "</Materials>\n<Shapes>\n"
          << triangleSetXml("quad", 1, makeQuadData(1.0f), true)
          << triangleSetXml("sphere", 2, makeSphereData(1.0f, 24, 12), true) << "</Shapes>\n<Scene>\n"
          << shapes << "</Scene>\n</i3D>\n";
        data->put("refl.i3d", s.str());
        TransformGroup* loaded = loader->load("refl.i3d", false);
        ASSERT_NE(loaded, nullptr) << log->text();
        scene.reset(new SceneRoot());
        scene->root->addChild(loaded);
    }

    void renderFrame() {
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        pixels.assign(static_cast<size_t>(window->getPixelDataSize()), 0);
        ASSERT_TRUE(window->readPixels(pixels.data(), device));
    }

    // The window pixel (lowest row first) where a world point lands.
    bool project(const Vector3& p, int& x, int& y) const {
        const Matrix4 m = renderer->getMainView().projection * renderer->getMainView().view;
        float c[4];
        for (int r = 0; r < 4; ++r) c[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
        if (c[3] <= 0.0f) return false;
        x = static_cast<int>((c[0] / c[3] * 0.5f + 0.5f) * kWidth);
        y = static_cast<int>((c[1] / c[3] * 0.5f + 0.5f) * kHeight);
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
    }
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    Rgb atWorld(const Vector3& p) const {
        int x = 0, y = 0;
        EXPECT_TRUE(project(p, x, y)) << "off screen";
        return project(p, x, y) ? at(x, y) : Rgb{-1, -1, -1};
    }
    static bool near(const Rgb& c, const Rgb& want, int tolerance) {
        return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
               std::abs(c.b - want.b) <= tolerance;
    }
    Material* materialOf(Shape* shape) const {
        return shape && !shape->getMaterials().empty() ? asMaterial(shape->getMaterials()[0]) : nullptr;
    }

    std::vector<unsigned char> pixels;
};

// A black mirror floor (Fresnel base near 1) under a red ball: where the
// ball's mirror image lands the floor is red, elsewhere it stays dark.
TEST_F(ReflectionRefractionGLTest, MirrorShowsTheObjectAboveIt) {
    load("<Material name=\"mirror\" materialId=\"1\" diffuseColor=\"0 0 0 1\">"
         "<Reflectionmap type=\"planar\" resolution=\"128\" refractiveIndex=\"1000\"/></Material>\n"
         "<Material name=\"red\" materialId=\"2\" diffuseColor=\"1 0 0 1\"/>\n",
         "<Shape name=\"mirror\" shapeId=\"1\" materialIds=\"1\" scale=\"10 1 10\"/>\n"
         "<Shape name=\"ball\" shapeId=\"2\" materialIds=\"2\" translation=\"0 1.5 -4\"/>\n");
    ASSERT_FALSE(HasFatalFailure());
    scene->camera->setTranslation(Vector3(0.0f, 3.0f, 6.0f));
    scene->camera->setRotation(Vector3(-0.35f, 0.0f, 0.0f));
    renderFrame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    EXPECT_EQ(renderer->getNumReflectionsThisFrame(), 1);

    Shape* mirror = findShape(scene->root, "mirror");
    ASSERT_NE(mirror, nullptr);
    ASSERT_NE(mirror->getRenderObject(), nullptr);
    ITextureObject* reflection = ShapeRenderData::of(*mirror).findReflection(materialOf(mirror));
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->getWidth(), 128);
    EXPECT_EQ(reflection->getHeight(), 128);

    const Rgb ball = atWorld(Vector3(0.0f, 1.5f, -4.0f));
    EXPECT_TRUE(near(ball, {255, 0, 0}, 3)) << "ball " << ball;
    // The mirror image of the ball's centre, and of a point of its side.
    const Rgb image = atWorld(Vector3(0.0f, -1.5f, -4.0f));
    EXPECT_TRUE(near(image, {254, 0, 0}, 8)) << "reflection " << image;
    const Rgb imageSide = atWorld(Vector3(0.6f, -1.2f, -3.6f));
    EXPECT_TRUE(near(imageSide, {254, 0, 0}, 8)) << "reflection side " << imageSide;
    // Mirror floor away from the reflection: the reflected empty sky.
    const Rgb empty = atWorld(Vector3(4.0f, 0.0f, 1.0f));
    EXPECT_TRUE(near(empty, {0, 0, 0}, 8)) << "mirror " << empty;
    // Not a red floor: the reflection stays where the ball is mirrored.
    const Rgb besideImage = atWorld(Vector3(-4.0f, 0.0f, -4.0f));
    EXPECT_TRUE(near(besideImage, {0, 0, 0}, 8)) << "beside reflection " << besideImage;

    // The next frame reuses the texture.
    renderFrame();
    EXPECT_EQ(ShapeRenderData::of(*mirror).findReflection(materialOf(mirror)), reflection);
    EXPECT_TRUE(near(atWorld(Vector3(0.0f, -1.5f, -4.0f)), {254, 0, 0}, 8));
}

// A blue refractive ball before a green wall shows the wall through it.
TEST_F(ReflectionRefractionGLTest, RefractiveShapeShowsTheBackground) {
    load("<Material name=\"wall\" materialId=\"1\" diffuseColor=\"0 1 0 1\"/>\n"
         "<Material name=\"glass\" materialId=\"2\" diffuseColor=\"0 0 1 1\">"
         "<Refractionmap coeff=\"1\" bumpScale=\"0.5\"/></Material>\n",
         "<Shape name=\"wall\" shapeId=\"1\" materialIds=\"1\" translation=\"0 0 -10\" rotation=\"90 0 0\" "
         "scale=\"20 1 20\"/>\n"
         "<Shape name=\"glass\" shapeId=\"2\" materialIds=\"2\" translation=\"0 0 -4\"/>\n");
    ASSERT_FALSE(HasFatalFailure());
    renderFrame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);

    ITextureObject* refraction = renderer->getRefractionTexture();
    ASSERT_NE(refraction, nullptr);
    EXPECT_EQ(refraction->getWidth(), kWidth);
    EXPECT_EQ(refraction->getHeight(), kHeight);

    EXPECT_TRUE(near(atWorld(Vector3(5.0f, 3.0f, -10.0f)), {0, 255, 0}, 3)) << atWorld(Vector3(5.0f, 3.0f, -10.0f));
    // The ball's centre and a point inside its outline: the wall's green.
    const Rgb centre = atWorld(Vector3(0.0f, 0.0f, -3.0f));
    EXPECT_TRUE(near(centre, {0, 255, 0}, 12)) << "ball centre " << centre;
    const Rgb inside = atWorld(Vector3(0.5f, 0.4f, -3.3f));
    EXPECT_GT(inside.g, 200) << "inside the ball " << inside;
    EXPECT_LT(inside.b, 60) << "inside the ball " << inside;
    EXPECT_EQ(renderer->getStatistics().objects, 2);
}

// With a mirror in the scene the reflection view copies its own refraction
// texture: the screen's one is made once, at the window size, and kept.
TEST_F(ReflectionRefractionGLTest, ReflectionViewKeepsTheScreenRefractionTexture) {
    load("<Material name=\"mirror\" materialId=\"1\" diffuseColor=\"0 0 0 1\">"
         "<Reflectionmap type=\"planar\" resolution=\"64\" refractiveIndex=\"1000\"/></Material>\n"
         "<Material name=\"wall\" materialId=\"2\" diffuseColor=\"0 1 0 1\"/>\n"
         "<Material name=\"glass\" materialId=\"3\" diffuseColor=\"0 0 1 1\">"
         "<Refractionmap coeff=\"1\" bumpScale=\"0.5\"/></Material>\n",
         "<Shape name=\"mirror\" shapeId=\"1\" materialIds=\"1\" translation=\"0 -1 0\" scale=\"10 1 10\"/>\n"
         "<Shape name=\"wall\" shapeId=\"1\" materialIds=\"2\" translation=\"0 0 -10\" rotation=\"90 0 0\" "
         "scale=\"20 1 20\"/>\n"
         "<Shape name=\"glass\" shapeId=\"2\" materialIds=\"3\" translation=\"0 0 -6\"/>\n");
    ASSERT_FALSE(HasFatalFailure());
    renderFrame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(renderer->getNumReflectionsThisFrame(), 1);
    ITextureObject* first = renderer->getRefractionTexture();
    ASSERT_NE(first, nullptr);
    renderFrame();
    // (Freed memory is held back under the sanitizer, so a new texture
    // would have a new address.)
    EXPECT_EQ(renderer->getRefractionTexture(), first);
    EXPECT_EQ(first->getWidth(), kWidth);
    EXPECT_EQ(first->getHeight(), kHeight);
    const Rgb centre = atWorld(Vector3(0.0f, 0.0f, -5.0f));
    EXPECT_TRUE(near(centre, {0, 255, 0}, 12)) << "ball centre " << centre;
}

// A blue surface with a depth-blend map: its map is made in the first
// frame (one extra view) and kept; the surface still draws.
TEST_F(ReflectionRefractionGLTest, DepthBlendMapIsRenderedOnceAndTheShapeDraws) {
    load("<Material name=\"water\" materialId=\"1\" diffuseColor=\"0 0 1 0.999\" alphaBlending=\"true\">"
         "<DepthBlendmap resolution=\"64\" blendDistances=\"1 1 1\"/></Material>\n"
         "<Material name=\"ground\" materialId=\"2\" diffuseColor=\"1 1 0 1\"/>\n",
         "<Shape name=\"water\" shapeId=\"1\" materialIds=\"1\" scale=\"3 1 3\"/>\n"
         "<Shape name=\"ground\" shapeId=\"1\" materialIds=\"2\" translation=\"0 -4 0\" scale=\"20 1 20\"/>\n");
    ASSERT_FALSE(HasFatalFailure());
    scene->camera->setTranslation(Vector3(0.0f, 4.0f, 6.0f));
    scene->camera->setRotation(Vector3(-0.6f, 0.0f, 0.0f));
    renderFrame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(log->text().find("Error"), std::string::npos) << log->text().substr(0, 3000);
    EXPECT_EQ(renderer->getStatistics().views, 2);  // the main view and the map's view

    Shape* water = findShape(scene->root, "water");
    ASSERT_NE(water, nullptr);
    ASSERT_NE(water->getRenderObject(), nullptr);
    ITextureObject* map = ShapeRenderData::of(*water).findDepthBlend(materialOf(water));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getWidth(), 64);
    EXPECT_EQ(map->getHeight(), 64);

    // Deep water over far ground: fully opaque blue; the ground beside it.
    const Rgb surface = atWorld(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(near(surface, {0, 0, 255}, 8)) << "water " << surface;
    const Rgb ground = atWorld(Vector3(6.0f, -4.0f, -3.0f));
    EXPECT_TRUE(near(ground, {255, 255, 0}, 3)) << "ground " << ground;

    renderFrame();
    EXPECT_EQ(renderer->getStatistics().views, 1);  // not made again
    EXPECT_EQ(ShapeRenderData::of(*water).findDepthBlend(materialOf(water)), map);
    const Rgb again = atWorld(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(near(again, {0, 0, 255}, 8)) << "water, second frame " << again;
}

}  // namespace
