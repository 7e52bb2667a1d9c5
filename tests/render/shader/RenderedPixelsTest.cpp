// The shader library drawn through materials on the real device, checked
// against the same lighting computed here: a lit sphere (one point light,
// diffuse and specular), a normal-mapped quad, alpha testing and fog.

#include "base/3d/Projection.h"
#include "ShaderGLFixture.h"
#include "render/Texture.h"
#include "render/device/IRenderDevice.h"
#include "render/shader/CustomShader.h"
#include "render/shader/Material.h"
#include "render/shader/Shader.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cmath>

namespace {

// Renders meshes through Material and the shader builder on the real device, reads window pixels
// back and compares them with colours computed here from the same camera, lights and material
// values. The RenderedPixels fixture sets a 60-degree perspective camera at z = 3 looking down -z
// and uploads 12-float vertices (a sphere or a quad) that share one declaration. draw() takes a
// material through getStageKey, light counts, findShaders, program binding, bind, setParameters
// and the draw call, in that order. Several tests repeat that sequence by hand so they can change
// the key (skinning, shadow maps, depth passes, volume fog) or inspect state between bind and
// draw.
const float kPi = 3.14159265f;
const float kFovy = 60.0f;
const Vector3 kCamera(0.0f, 0.0f, 3.0f);

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
Vector3 normalized(const Vector3& v) { return v / v.length(); }

// The eye ray through the centre of window pixel (x, y), lowest row first.
Vector3 pixelRay(int x, int y, int size) {
    // t is the tangent of half the vertical field of view; with aspect 1 the same factor scales x
    // and y. Pixel centres map into (-1, 1): for a size of 100, x = 0 gives nx = 0.005 * 2 - 1 =
    // -0.99.
    const float t = std::tan(kFovy * 3.1415927f / 180.0f / 2.0f);
    const float nx = ((x + 0.5f) / size) * 2.0f - 1.0f;
    const float ny = ((y + 0.5f) / size) * 2.0f - 1.0f;
    return normalized(Vector3(nx * t, ny * t, -1.0f));
}

// The fixture shared by every test below. SetUp stops a test before it draws when no builder can
// be made, and the log text is attached to the failure.
class RenderedPixels : public ShaderGLTest {
protected:
    void SetUp() override {
        ShaderGLTest::SetUp();
        ASSERT_NE(makeBuilder(), nullptr) << log->text();
        // Aspect 1 with near 0.1 and far 100. ProjectiveDepthVisualisation recomputes window depth
        // from these same two planes, and pixelRay and columnOf assume the same kFovy.
        frame.projection = projection::perspective(kFovy, 1.0f, 0.1f, 100.0f);
        // The view matrix only translates by -kCamera, so the camera looks down -z with no
        // rotation, which is what pixelRay and columnOf assume.
        frame.view = Matrix4::translation(-kCamera);
        frame.cameraPosition = kCamera;
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so tests that never call upload still tear down.
        delete vertices;
        delete declaration;
        // Each texture gained a reference in texture(), and it is dropped here.
        for (Texture* t : textures) t->release();
        ShaderGLTest::TearDown();
    }

    // Vertex layout: position, normal, uv, tangent (12 floats).
    void upload(const std::vector<float>& data) {
        // Each upload replaces the previous buffer. The declaration is made once and kept, because
        // every upload uses the same 12-float layout.
        delete vertices;
        BufferDesc b;
        b.data = data.data();
        b.size = static_cast<unsigned>(data.size() * sizeof(float));
        vertices = device->createVertexBuffer(b);
        // Integer division: any trailing floats short of a whole vertex are not counted.
        vertexCount = static_cast<int>(data.size() / 12);
        if (!declaration) {
            VertexDeclarationDesc d;
            d.position.format = VEF_FLOAT3;
            d.normal.format = VEF_FLOAT3;
            d.texCoords[0].format = VEF_FLOAT2;
            d.tangent.format = VEF_FLOAT4;
            declaration = device->createVertexDeclaration(d);
        }
    }
    static void vertex(std::vector<float>& out, const Vector3& p, const Vector3& n, float u, float v) {
        // The tangent is fixed at (1, 0, 0) with w = 1, which points along the quad's u direction
        // (+x) for the normal-mapped test.
        const float values[12] = {p.x, p.y, p.z, n.x, n.y, n.z, u, v, 1.0f, 0.0f, 0.0f, 1.0f};
        out.insert(out.end(), values, values + 12);
    }
    void sphere(int slices, int stacks) {
        std::vector<float> data;
        auto at = [&](int i, int j) {
            // theta runs from the +y pole (0) to the -y pole (pi), and phi goes round the y axis.
            // The result is a point on the unit sphere.
            const float theta = kPi * j / stacks, phi = 2.0f * kPi * i / slices;
            return Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        };
        for (int j = 0; j < stacks; ++j)
            for (int i = 0; i < slices; ++i) {
                // Each grid cell's corners a, b, c, d are split into two triangles. With 160
                // slices and 80 stacks that makes 160 * 80 * 6 = 76800 vertices.
                const Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                // A point on the unit sphere is its own normal. The uv is the same for every
                // vertex because no sphere test samples a map.
                for (const Vector3& p : {a, c, b, a, d, c}) vertex(data, p, p, 0.5f, 0.5f);
            }
        upload(data);
    }
    // A quad in the z = 0 plane facing the camera, uv 0..1 over [-s, s].
    void quad(float s) {
        std::vector<float> data;
        const Vector3 n(0, 0, 1);
        // Two triangles share the diagonal from (-s, -s) to (s, s). The uv follows x and y, so u =
        // 0.5 splits the quad at x = 0.
        vertex(data, Vector3(-s, -s, 0), n, 0, 0);
        vertex(data, Vector3(s, -s, 0), n, 1, 0);
        vertex(data, Vector3(s, s, 0), n, 1, 1);
        vertex(data, Vector3(-s, -s, 0), n, 0, 0);
        vertex(data, Vector3(s, s, 0), n, 1, 1);
        vertex(data, Vector3(-s, s, 0), n, 0, 1);
        upload(data);
    }
    Texture* texture(int width, const std::vector<unsigned char>& texels, PixelFormat format) {
        TextureDesc d;
        d.width = width;
        d.height = 1;
        d.format = format;
        d.data = texels.data();
        // Point filtering makes each pixel show one texel's exact bytes, which is what the
        // two-texel alpha test and the single-texel maps rely on.
        d.minFilter = d.magFilter = FILTER_POINT;
        Texture* t = new Texture("test texture", device->createTexture(d), false);
        // The test keeps one reference in textures; TearDown releases it.
        t->addRef();
        textures.push_back(t);
        return t;
    }

    // Draws with the material in the first lit stage.
    void draw(Material& material, const std::vector<MaterialLight>& lights, int fogMode = 0) {
        // The light counts go into the key before lookup, so the shaders built match the number
        // and types of lights passed. fogMode is also written into the key and should agree with
        // frame.fogMode.
        ShaderKey key = material.getStageKey(MaterialStageSwitches(), 0, fogMode, 0);
        materiallights::setKeyLightCounts(key, lights.data(), static_cast<int>(lights.size()));
        Shader *vs = nullptr, *fs = nullptr;
        ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 4000);
        // The window is cleared to black, so pixels that are not covered or are discarded read 0.
        clearWindow(0, 0, 0);
        device->enableDepthTest();
        // With no culling, the winding of the generated triangles does not decide what is drawn.
        device->setCullMode(CULL_NONE);
        device->bindVertexShader(vs->getProgram());
        device->bindFragmentShader(fs->getProgram());
        // The programs are bound before material.bind, which is given vs and fs to set their
        // parameters.
        material.bind(vs, fs, frame, 0);
        MaterialObjectState object;
        object.lights = lights.data();
        object.numLights = static_cast<int>(lights.size());
        // The per-object state carries the lights, and it is applied after bind.
        material.setParameters(object, frame);
        device->setVertexBuffer(vertices);
        // With no index buffer, the vertices are drawn in order as a triangle list.
        device->setIndexBuffer(nullptr);
        device->beginGeometry(declaration);
        device->drawPrimitives(vertexCount, 0, PRIM_TRIANGLES);
        device->endGeometry();
        material.unbind();
        device->unbindVertexShader();
        device->unbindFragmentShader();
    }
    Material* material(const MaterialDesc& desc) {
        // The caller gets a material holding one reference and must release it.
        Material* m = new Material(desc, device, builder.get());
        m->addRef();
        return m;
    }

    // Per-frame values that tests change before drawing: camera, ambient, fog and volume fog.
    MaterialFrameState frame;
    IVertexBuffer* vertices = nullptr;
    IVertexDeclaration* declaration = nullptr;
    int vertexCount = 0;
    std::vector<Texture*> textures;
};

}  // namespace

TEST_F(RenderedPixels, LitSphereDiffuseAndSpecularFromOnePointLight) {
    // Fine tessellation keeps the rasterised surface close to the exact sphere that the ray
    // intersection below uses.
    sphere(160, 80);
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    const float albedo[4] = {0.8f, 0.6f, 1.0f, 1.0f};
    std::copy(albedo, albedo + 4, desc.diffuseColor);
    desc.specularColor[0] = desc.specularColor[1] = desc.specularColor[2] = 0.5f;
    desc.cosPower = 16.0f;
    Material* m = material(desc);
    frame.ambientColor = Vector3(0.05f, 0.05f, 0.05f);

    LightParameters lp;
    lp.type = LightParameters::POINT;
    // The attenuation below is 1 - (dist / range)^2, so 20 keeps the whole sphere well lit.
    lp.range = 20.0f;
    lp.diffuseColor = Vector3(1.0f, 0.9f, 0.7f);
    lp.specularColor = Vector3(1.0f, 1.0f, 1.0f);
    LightSource light("point light", lp, false);
    const Vector3 lightPosition(2.0f, 1.5f, 3.0f);
    light.setTranslation(lightPosition);
    MaterialLight ml;
    ml.light = &light;
    draw(*m, {ml});

    // The single-colour texture stores the colour in bytes.
    float stored[3];
    // Truncation to byte steps; for example, 1.0 stays 1.0.
    for (int c = 0; c < 3; ++c) stored[c] = std::floor(albedo[c] * 255.0f) / 255.0f;
    int checked = 0, highlights = 0;
    // Every fourth pixel is sampled, starting at 2, on both axes.
    for (int y = 2; y < kSize; y += 4)
        for (int x = 2; x < kSize; x += 4) {
            const Vector3 d = pixelRay(x, y, kSize);
            // Ray and unit sphere.
            const float b = kCamera.dot(d), c = kCamera.dot(kCamera) - 1.0f;
            const float disc = b * b - c;
            // A negative disc is a miss. A small positive one is a grazing hit where edge pixels
            // would mix with the background.
            if (disc < 0.05f) continue;  // skip the silhouette
            const Vector3 p = kCamera + d * (-b - std::sqrt(disc));
            const Vector3 n = normalized(p), v = normalized(kCamera - p);
            const Vector3 toLight = lightPosition - p;
            const float dist = toLight.length();
            const Vector3 l = toLight / dist;
            // For example, dist 2 with range 20 gives x01 = 0.1 and att = 0.99. Beyond the range,
            // x01 clamps to 1 and att is 0.
            const float x01 = clamp01(dist / lp.range), att = 1.0f - x01 * x01;
            const float ndl = n.dot(l);
            // Blinn-Phong: the half vector of l and v is raised to cosPower 16, scaled by att and
            // the material's specular 0.5. It is zero when the light is behind the surface.
            const float specular = ndl > 0 ? std::pow(clamp01(n.dot(normalized(l + v))), desc.cosPower) * att * 0.5f : 0.0f;
            float expected[3];
            for (int k = 0; k < 3; ++k) {
                const float diffuse = clamp01(ndl) * att * lp.diffuseColor[k];
                // The ambient 0.05 (frame.ambientColor) plus the diffuse term are modulated by the
                // stored albedo. Specular is added without the albedo.
                expected[k] = stored[k] * (0.05f + diffuse) + specular;
            }
            // Counting strong highlights shows that the specular region was actually among the
            // sampled pixels.
            if (specular > 0.1f) ++highlights;
            EXPECT_TRUE(rgbNear(pixel(x, y), expected[0], expected[1], expected[2], 3)) << "pixel " << x << ", " << y;
            ++checked;
        }
    // At least 60 checked pixels keeps a nearly empty image from passing.
    EXPECT_GT(checked, 60);
    EXPECT_GT(highlights, 0);
    m->release();
}

TEST_F(RenderedPixels, NormalMappedQuad) {
    quad(1.0f);
    // One texel: the normal (0.6, 0, 0.8) in tangent space.
    Texture* normalMap = texture(1, {204, 128, 230}, PF_BYTE_RGB24);
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    desc.normalMap.texture = normalMap;
    Material* m = material(desc);
    // Normal mapping without parallax, so the one texel's normal is used directly.
    ASSERT_TRUE(m->getFeatureBits() & ShaderKey::NORMAL_MAP);
    ASSERT_FALSE(m->getFeatureBits() & ShaderKey::PARALLAX_MAP);
    // With zero ambient, the pixel is the diffuse term alone.
    frame.ambientColor = Vector3(0.0f, 0.0f, 0.0f);

    LightParameters lp;
    lp.type = LightParameters::DIRECTIONAL;
    lp.diffuseColor = Vector3(1.0f, 0.5f, 0.25f);
    LightSource light("sun", lp, false);
    // Turned about y: the light comes from +x and +z.
    light.setRotation(Vector3(0.0f, 0.5f, 0.0f));
    MaterialLight ml;
    ml.light = &light;
    draw(*m, {ml});

    // Each byte maps to b / 255 * 2 - 1, and the vector is then normalised.
    const Vector3 n = normalized(Vector3(204 / 255.0f * 2 - 1, 128 / 255.0f * 2 - 1, 230 / 255.0f * 2 - 1));
    // The light direction is the third column of the light's world transform, its local z axis
    // after the rotation.
    const Vector3 l = normalized(light.getWorldTransform().getColumn(2));
    const float ndl = clamp01(n.dot(l));
    // At the window centre the expected colour is ndl times the light colour in each channel.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, kSize / 2), ndl * 1.0f, ndl * 0.5f, ndl * 0.25f, 2));
    // Without the normal map the quad faces the light less directly.
    EXPECT_GT(ndl, clamp01(Vector3(0, 0, 1).dot(l)));
    m->release();
}

TEST_F(RenderedPixels, AlphaTestCutsTransparentTexels) {
    quad(1.0f);
    // Left texel opaque red, right texel transparent green.
    Texture* albedo = texture(2, {255, 0, 0, 255, 0, 255, 0, 0}, PF_BYTE_RGBA32);
    MaterialDesc desc;
    desc.albedoTexture.texture = albedo;
    Material* m = material(desc);
    // The alpha in the albedo texture makes the material alpha-tested.
    ASSERT_TRUE(m->isAlphaTested());
    // Full ambient with no lights shows the texture colour unchanged.
    frame.ambientColor = Vector3(1.0f, 1.0f, 1.0f);
    draw(*m, {});
    // The quad covers the window centre; its left half is kept.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2 - 6, kSize / 2), 1, 0, 0, 1));
    // Six pixels right of centre falls on the transparent texel. It is discarded, so the black
    // clear colour shows.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2 + 6, kSize / 2), 0, 0, 0, 1));
    m->release();
}

TEST_F(RenderedPixels, LinearAndExponentialFog) {
    // A quad of half-size 4 at distance 3 covers the window, since the half-height there is 3 tan
    // 30 ≈ 1.73.
    quad(4.0f);
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    desc.diffuseColor[0] = desc.diffuseColor[1] = desc.diffuseColor[2] = 1.0f;
    Material* m = material(desc);
    frame.ambientColor = Vector3(1.0f, 1.0f, 1.0f);
    frame.fogColor = Vector3(0.2f, 0.4f, 0.6f);

    struct Case {
        int mode;
        float startOrDensity, end;
    } cases[] = {{1, 1.0f, 5.0f}, {2, 0.3f, 0.0f}, {3, 0.25f, 0.0f}};
    for (const Case& c : cases) {
        frame.fogMode = c.mode;
        frame.fogStartOrDensity = c.startOrDensity;
        frame.fogEnd = c.end;
        // The mode goes into both the frame and the key, so the shader and its parameters agree.
        draw(*m, {}, c.mode);
        // The centre column and two columns near the edges are checked; the distance to the plane
        // grows away from the centre.
        for (int x : {kSize / 2, 5, kSize - 3}) {
            const int y = kSize / 3;
            const Vector3 d = pixelRay(x, y, kSize);
            // The ray is scaled to reach z = 0: t = -3 / d.z, with d.z negative.
            const Vector3 p = kCamera + d * (-kCamera.z / d.z);
            const float dist = (p - kCamera).length();
            float f;
            // For example, at dist ≈ 3 linear fog gives (5 - 3) / (5 - 1) = 0.5 and exp gives
            // e^-0.9 ≈ 0.41.
            if (c.mode == 1) f = clamp01((c.end - dist) / (c.end - c.startOrDensity));
            else if (c.mode == 2) f = std::exp(-c.startOrDensity * dist);
            else f = std::exp(-(c.startOrDensity * dist) * (c.startOrDensity * dist));
            // The white surface is blended toward the fog colour: fog + (1 - fog) * f, so f = 1
            // means no fog.
            EXPECT_TRUE(rgbNear(pixel(x, y), 0.2f + (1 - 0.2f) * f, 0.4f + (1 - 0.4f) * f, 0.6f + (1 - 0.6f) * f, 2))
                << "mode " << c.mode << " pixel " << x;
        }
    }
    m->release();
}

TEST_F(RenderedPixels, CustomShaderTextureAndParameterWithShapeOverride) {
    quad(1.0f);
    std::vector<CustomShader::Level> levels(1);
    levels[0].textures = {"detailMap"};
    // The material parameter "tint" drives the shader uniform customTint. Each injection places
    // its text at the named point in the library source.
    levels[0].parameters = {{"tint", "customTint"}};
    levels[0].injections = {{"defines", "#define CUSTOM_SAMPLERS"},
                            {"samplers", "sampler2D detailMap : TEXUNITN;"},
                            {"uniforms", "uniform float4 customTint;"},
                            {"albedo", "albedo.rgb *= tex2D(In.samplers.detailMap, uv).rgb * customTint.rgb;"}};
    // The shader is registered under the path that desc.customShader names, and it is released at
    // the end of the test.
    CustomShader* custom = new CustomShader("test/custom.xml", levels, builder.get());
    custom->addRef();

    MaterialDesc desc;
    desc.hasDiffuseColor = true;  // white base map on unit 0
    desc.customShader = "test/custom.xml";
    desc.customMaps.push_back({"detailMap", MaterialTextureRef()});
    desc.customMaps[0].texture.texture = texture(1, {255, 128, 64}, PF_BYTE_RGB24);
    desc.customParameters.push_back({"tint", {1.0f, 1.0f, 0.5f, 1.0f}});
    Material* m = material(desc);
    frame.ambientColor = Vector3(1.0f, 1.0f, 1.0f);

    draw(*m, {});
    // White base times the texel (255, 128, 64) times the tint (1, 1, 0.5) gives blue 64/255 *
    // 0.5.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, kSize / 2), 1.0f, 128 / 255.0f, 64 / 255.0f * 0.5f, 2));

    // A shape's own value overrides the material's for that shape only.
    Shape shape("overridden", false);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    shape.setShaderParameter("tint", green);
    // The draw is repeated by hand so that object.shape can be set and the bound units checked
    // between bind and draw.
    ShaderKey key = m->getStageKey(MaterialStageSwitches(), 0, 0, 0);
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 3000);
    clearWindow(0, 0, 0);
    device->bindVertexShader(vs->getProgram());
    device->bindFragmentShader(fs->getProgram());
    m->bind(vs, fs, frame, 0);
    // Two units: the base map and the custom detail map.
    EXPECT_EQ(m->getNumBoundUnits(), 2);
    MaterialObjectState object;
    object.shape = &shape;
    m->setParameters(object, frame);
    device->setVertexBuffer(vertices);
    device->beginGeometry(declaration);
    device->drawPrimitives(vertexCount, 0, PRIM_TRIANGLES);
    device->endGeometry();
    m->unbind();
    device->unbindVertexShader();
    device->unbindFragmentShader();
    // The green tint zeroes red and blue; green keeps the texel's 128/255.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, kSize / 2), 0.0f, 128 / 255.0f, 0.0f, 2));

    m->release();
    custom->release();
}

namespace {

// Window pixel column of a world x on the z = 0 plane.
int columnOf(float worldX, int size) {
    const float t = std::tan(kFovy * 3.1415927f / 180.0f / 2.0f);
    // The half-width of the view at z = 0 is 3 tan 30 ≈ 1.732. worldX divided by that is NDC x,
    // mapped to [0, size). For example, x = 0 gives size / 2, and x = 1.5 gives about 0.93 of the
    // width.
    return static_cast<int>(((worldX / (kCamera.z * t)) + 1.0f) * 0.5f * size);
}

}  // namespace

TEST_F(RenderedPixels, SpotLightCone) {
    quad(2.0f);
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    Material* m = material(desc);
    LightParameters lp;
    lp.type = LightParameters::SPOT;
    lp.range = 10.0f;
    lp.coneAngle = 60.0f;
    lp.dropOff = 0.0f;  // a hard edge at 30 degrees
    lp.diffuseColor = Vector3(0.5f, 1.0f, 1.0f);
    LightSource spot("spot", lp, false);
    spot.setTranslation(Vector3(0.0f, 0.0f, 2.0f));  // shines along -z, onto the quad
    MaterialLight ml;
    ml.light = &spot;
    draw(*m, {ml});
    // At distance 2 with range 10, att = 1 - 0.04 = 0.96.
    const float att = 1.0f - (2.0f / 10.0f) * (2.0f / 10.0f);
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, kSize / 2), 0.5f * att, att, att, 2));
    // 1.5 units off the axis is outside the cone (edge at 2 tan 30 = 1.15).
    EXPECT_TRUE(rgbNear(pixel(columnOf(1.5f, kSize), kSize / 2), 0, 0, 0, 1));
    // Green is the light's full channel; it is only checked against a floor here.
    EXPECT_GT(pixel(columnOf(0.9f, kSize), kSize / 2).g, 150);  // inside: lit
    m->release();
}

TEST_F(RenderedPixels, ShadowMapDarkensTheShadowedSide) {
    quad(1.0f);
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    Material* m = material(desc);
    LightParameters lp;
    lp.type = LightParameters::DIRECTIONAL;
    // The flag marks the light as casting a shadow map.
    lp.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
    LightSource sun("sun", lp, false);  // toward +z: faces the quad
    // A colour shadow map holding depth 128/255 everywhere, and a shadow
    // matrix whose depth grows with world x: x > 0.03 lies behind it.
    Texture* shadowMap = texture(1, {128, 0, 0, 255}, PF_BYTE_RGBA32);
    float shadowMatrix[16] = {0};
    // Column-major storage, so shadow depth = 0.25 x + 0.5, and x and y both land at 0.5 in the
    // one-texel map.
    shadowMatrix[2] = 0.25f;  // row 2, column 0
    shadowMatrix[12] = 0.5f;
    shadowMatrix[13] = 0.5f;
    shadowMatrix[14] = 0.5f;
    shadowMatrix[15] = 1.0f;
    MaterialLight ml;
    ml.light = &sun;
    ml.shadowMatrix = shadowMatrix;
    ml.shadowMap = shadowMap->getTextureObject();

    // The key is built by hand to add DEPTH_SHADOW_MAP and a map size of 2^9 = 512, which draw()
    // does not set.
    ShaderKey key = m->getStageKey(MaterialStageSwitches(), 0, 0, 0);
    materiallights::setKeyLightCounts(key, &ml, 1);
    key.w[2] |= ShaderKey::DEPTH_SHADOW_MAP;
    key.setShadowMapSizeLog2(9);
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 4000);
    EXPECT_TRUE(fs->usesSampler(shadernames::DEPTH_SHADOW_MAP));
    EXPECT_NE(fs->getShadowDepthBiasIndex(), shadernames::kUnused);
    clearWindow(0, 0, 1);
    device->bindVertexShader(vs->getProgram());
    device->bindFragmentShader(fs->getProgram());
    m->bind(vs, fs, frame, 0);
    MaterialObjectState object;
    object.lights = &ml;
    object.numLights = 1;
    m->setParameters(object, frame);
    // The shadow map goes to the unit after the material's (base map: 0).
    EXPECT_EQ(device->getTexture(1), shadowMap->getTextureObject());
    device->setVertexBuffer(vertices);
    device->beginGeometry(declaration);
    device->drawPrimitives(vertexCount, 0, PRIM_TRIANGLES);
    device->endGeometry();
    m->unbind();
    device->unbindVertexShader();
    device->unbindFragmentShader();
    // x = -0.4 gives shadow depth 0.4, in front of the stored value, so it is lit. x = 0.4 gives
    // 0.6, behind it, so it is black.
    EXPECT_TRUE(rgbNear(pixel(columnOf(-0.4f, kSize), kSize / 2), 1, 1, 1, 2));
    EXPECT_TRUE(rgbNear(pixel(columnOf(0.4f, kSize), kSize / 2), 0, 0, 0, 2));
    m->release();
}

TEST_F(RenderedPixels, ProjectiveDepthVisualisation) {
    quad(1.0f);
    MaterialDesc desc;
    Material* m = material(desc);
    MaterialStageSwitches depthPass;
    // The depth pass writes no normal colour; both visualisation flags are set.
    depthPass.writesAllColour = false;
    depthPass.depthVis = depthPass.projDepthVis = true;
    const ShaderKey key = m->getStageKey(depthPass, 0, 0, 0);
    // The key holds only the two depth flags, so none of the material's lighting bits appear in
    // this pass.
    ASSERT_EQ(key.w[0], ShaderKey::DEPTH_VIS | ShaderKey::PROJ_DEPTH_VIS);
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 4000);
    clearWindow(0, 0, 1);
    device->bindVertexShader(vs->getProgram());
    device->bindFragmentShader(fs->getProgram());
    m->bind(vs, fs, frame, 0);
    // Empty object state: no lights and no shape.
    m->setParameters(MaterialObjectState(), frame);
    device->setVertexBuffer(vertices);
    device->beginGeometry(declaration);
    device->drawPrimitives(vertexCount, 0, PRIM_TRIANGLES);
    device->endGeometry();
    m->unbind();
    device->unbindVertexShader();
    device->unbindFragmentShader();
    // Window depth of the plane 3 units in front of the camera.
    const float n = 0.1f, f = 100.0f;
    // The NDC z of a point at eye depth 3 under this perspective, using the same near and far
    // values as SetUp.
    const float ndc = (f + n) / (f - n) - 2.0f * f * n / ((f - n) * 3.0f);
    const float depth = ndc * 0.5f + 0.5f;
    const float high = std::floor(depth * 255.0f) / 255.0f;
    // The expected encoding puts the depth truncated to 1/255 steps in red and the remainder,
    // scaled by 255, in green.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, kSize / 2), high, (depth - high) * 255.0f, 0.0f, 3));
    m->release();
}

TEST_F(RenderedPixels, SkinnedVerticesFollowTheirBone) {
    // position, blend weights, normal, blend indices, uv, tangent.
    struct SkinVertex {
        float p[3], w[4], n[3];
        // Blend indices are bytes, which matches VEF_UBYTE4 below.
        unsigned char bi[4];
        float uv[2], t[4];
    };
    std::vector<SkinVertex> data;
    const float s = 0.5f;
    const float corners[6][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, -s}, {s, s}, {-s, s}};
    for (const auto& c : corners)
        data.push_back({{c[0], c[1], 0}, {1, 0, 0, 0}, {0, 0, 1}, {1, 0, 0, 0}, {0, 0}, {1, 0, 0, 1}});
    BufferDesc b;
    b.data = data.data();
    b.size = static_cast<unsigned>(data.size() * sizeof(SkinVertex));
    // The test owns its own buffer and declaration, because the fixture's layout has no blend
    // fields.
    std::unique_ptr<IVertexBuffer> buffer(device->createVertexBuffer(b));
    VertexDeclarationDesc d;
    d.position.format = VEF_FLOAT3;
    d.blendWeights.format = VEF_FLOAT4;
    d.normal.format = VEF_FLOAT3;
    d.blendIndices.format = VEF_UBYTE4;
    d.texCoords[0].format = VEF_FLOAT2;
    d.tangent.format = VEF_FLOAT4;
    std::unique_ptr<IVertexDeclaration> skinDeclaration(device->createVertexDeclaration(d));

    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    Material* m = material(desc);
    frame.ambientColor = Vector3(1, 1, 1);
    ShaderKey key = m->getStageKey(MaterialStageSwitches(), 0, 0, 0);
    // The SKINNING bit is added by hand; the material's key does not carry it.
    key.w[2] |= ShaderKey::SKINNING;
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 4000);
    const uint16_t bones = vs->getBoneMatricesIndex();
    ASSERT_NE(bones, shadernames::kUnused);
    clearWindow(0, 0, 0);
    device->bindVertexShader(vs->getProgram());
    device->bindFragmentShader(fs->getProgram());
    m->bind(vs, fs, frame, 0);
    m->setParameters(MaterialObjectState(), frame);
    // Bone 1 moves by +0.5 in x (rows of the affine matrix).
    const float rows[12] = {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0};
    // Bone 1's three rows start three slots after the array base, one slot per row of the 3x4
    // matrix.
    device->setProgramParameterArrayByIndex(false, bones + 3, rows, 3);
    device->setVertexBuffer(buffer.get());
    device->beginGeometry(skinDeclaration.get());
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
    m->unbind();
    device->unbindVertexShader();
    device->unbindFragmentShader();
    // The quad's x range [-0.5, 0.5] moves to [0, 1], so -0.25 is now empty and 0.75 is covered
    // (white under full ambient).
    EXPECT_TRUE(rgbNear(pixel(columnOf(-0.25f, kSize), kSize / 2), 0, 0, 0, 1));
    EXPECT_TRUE(rgbNear(pixel(columnOf(0.75f, kSize), kSize / 2), 1, 1, 1, 1));
    m->release();
}

TEST_F(RenderedPixels, VolumeFogBelowItsPlane) {
    quad(2.0f);
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    desc.allowVolumeFog = true;
    Material* m = material(desc);
    frame.ambientColor = Vector3(1.0f, 1.0f, 1.0f);
    frame.volumeFogMode = 2;  // exp
    frame.volumeFogStartOrDensity = 0.2f;
    frame.volumeFogYPlane = 0.0f;
    frame.volumeFogColor = Vector3(0.0f, 0.0f, 0.5f);
    // The last argument becomes the key's volume fog mode, which the next assert checks.
    ShaderKey key = m->getStageKey(MaterialStageSwitches(), 0, 0, 2);
    ASSERT_EQ(key.getVolumeFogMode(), 2);
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 3000);
    clearWindow(0, 0, 0);
    device->bindVertexShader(vs->getProgram());
    device->bindFragmentShader(fs->getProgram());
    m->bind(vs, fs, frame, 0);
    m->setParameters(MaterialObjectState(), frame);
    device->setVertexBuffer(vertices);
    device->beginGeometry(declaration);
    device->drawPrimitives(vertexCount, 0, PRIM_TRIANGLES);
    device->endGeometry();
    m->unbind();
    device->unbindVertexShader();
    device->unbindFragmentShader();
    // The camera sits on the plane: the upper half is clear, the lower half
    // fogged over the whole distance.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, kSize - 8), 1, 1, 1, 2));
    const int y = 8;
    const Vector3 d = pixelRay(kSize / 2, y, kSize);
    // The distance from the camera to where the ray meets z = 0.
    const float dist = (d * (-kCamera.z / d.z)).length();
    const float f = std::exp(-0.2f * dist);
    // f = exp(-0.2 dist) over the whole path. The white surface is blended toward (0, 0, 0.5), so
    // red and green are f and blue is 0.5 + 0.5 f.
    EXPECT_TRUE(rgbNear(pixel(kSize / 2, y), f, f, 0.5f + 0.5f * f, 2));
    m->release();
}
