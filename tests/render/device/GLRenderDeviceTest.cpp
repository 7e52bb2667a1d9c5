/*
 * Exercises the OpenGL render device through the shared DeviceTest fixture, which supplies the
 * device, the window, the log, the quad and helpers such as compile, clearWindow, drawQuad and
 * pixel. Each test drives the device's public calls: capability queries, Cg and ARB shader
 * creation, parameter binding, state setters, buffers and draws. The results are then checked in
 * one of three ways: pixels read back from the window, the captured log text, or GL state queried
 * through the gldevice::gl table together with the g_glCallCount counter. Several tests unbind the
 * shaders, buffers and textures they bound before they return.
 */
#include "DeviceTestFixture.h"

#include "render/device/GLRenderDevice.h"

#include <cstring>
#include <memory>

using gldevice::g_glCallCount;

namespace {

// Cg vertex program that transforms the position by the uniform matrix and passes the texture
// coordinate through. Its only uniform, In.modelViewProjMatrix, is the one the tests expect at
// parameter index 0.
const char* kVertexProgram = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
    uniform float4x4 modelViewProjMatrix;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    Out.position = mul(In.modelViewProjMatrix, In.position);
    Out.texCoord = In.texCoord;
    return Out;
}
)";

// Cg fragment program that returns the uniform In.colour for every fragment, so a drawn quad takes
// exactly the colour set through the parameter calls.
const char* kColourFragmentProgram = R"(
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform float4 colour;
};
float4 main_fp(FS_INPUT In) : COLOR {
    return In.colour;
}
)";

// Column-major identity matrix, used where the vertex program should leave the quad's positions
// unchanged.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Checks the capabilities the device measured at init, the start-up lines it logged (including the
// probed FBO depth/stencil table) and that the default depth comparison is less-or-equal.
TEST_F(DeviceTest, GLRenderDeviceInitialisesWithTheMeasuredCapabilities) {
    EXPECT_TRUE(device->hasFramebufferObjects());
    EXPECT_TRUE(device->hasS3tcCompression());
    EXPECT_TRUE(device->hasGenerateMipmap());
    EXPECT_GE(device->getVertexShaderVersion(), 1);
    EXPECT_GE(device->getFragmentShaderVersion(), 3);
    EXPECT_EQ(device->getNumTextureUnits(), 8);
    EXPECT_GT(device->getMaxVertexLocalParameters(), 0);
    EXPECT_FALSE(device->getRendererName().empty());
    EXPECT_NE(log.text().find("OpenGL Rendersystem\n"), std::string::npos);
    EXPECT_NE(log.text().find("OpenGL initialization successful\n"), std::string::npos);
    EXPECT_NE(log.text().find("Supported fbo format depth/stencil combinations:\n"), std::string::npos);
    EXPECT_NE(log.text().find("PF_BYTE_RGBA32 D0S0"), std::string::npos);
    EXPECT_EQ(device->getDepthFunc(), COMPARE_LESS_EQUAL);
    // One window per device.
    RenderWindowDesc again;
    again.fullscreen = false;
    // A second request with a different descriptor returns the fixture's existing window pointer
    // instead of creating another window.
    EXPECT_EQ(device->createRenderWindow(again), window);
}

TEST_F(DeviceTest, GLRenderDeviceDrawsAVertexBufferWithCgPrograms) {
    // The boolean selects the stage: true compiles a vertex program and false a fragment program,
    // as the later bind calls show.
    std::unique_ptr<IShaderObject> vp(compile(kVertexProgram, true));
    ASSERT_NE(vp, nullptr) << log.text();
    std::unique_ptr<IShaderObject> fp(compile(kColourFragmentProgram, false));
    ASSERT_NE(fp, nullptr) << log.text();
    // Indices are numbered per program, so each program's first uniform is 0. An unknown name
    // gives -1 rather than a failure.
    EXPECT_EQ(vp->getParameterIndex("In.modelViewProjMatrix"), 0);
    EXPECT_EQ(fp->getParameterIndex("In.colour"), 0);
    EXPECT_EQ(vp->getParameterIndex("missing"), -1);

    clearWindow(0.0f, 0.0f, 1.0f);
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    device->bindFragmentShader(fp.get());

    // Half-size quad: the centre is drawn, the corners keep the clear colour.
    const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::unique_ptr<IShaderParameters> vpParams(vp->createShaderParameters());
    // setMatrix returns the parameter's index. The parameters object is then pushed with
    // applyProgramParameters, whose first argument false targets the vertex stage.
    EXPECT_EQ(vpParams->setMatrix("In.modelViewProjMatrix", half), 0);
    device->applyProgramParameters(false, vpParams.get());
    const float red[4] = {1.0f, 0.25f, 0.0f, 1.0f};
    // The colour channel 0.25 becomes 0.25 * 255 = 63.75, read back as about 64, which the centre
    // check expects. An unknown uniform returns a negative index and sets nothing.
    EXPECT_EQ(device->setProgramParameter(true, "In.colour", red), 0);
    EXPECT_LT(device->setProgramParameter(true, "In.nothing", red), 0);
    drawQuad();

    // With x and y scaled by 0.5 the quad sits in the middle of the window. The centre pixel takes
    // the colour, while pixels one step in from the corners keep the blue clear.
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), 255, 64, 0));
    EXPECT_TRUE(colourNear(pixel(1, 1), 0, 0, 255));
    EXPECT_TRUE(colourNear(pixel(kSize - 2, kSize - 2), 0, 0, 255));

    // Translation in the last column moves the quad right: a row-major
    // register layout would leave it centred.
    const float shifted[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    clearWindow(0, 0, 0);
    // setProgramMatrix writes straight to the bound program, without a parameters object. Clip x
    // becomes 0.25 * x + 0.5, so the quad's centre lands at clip x 0.5, which is pixel kSize * 3 /
    // 4. Pixel kSize / 4 sits at clip x -0.5, away from the quad.
    device->setProgramMatrix(false, "In.modelViewProjMatrix", shifted);
    drawQuad();
    EXPECT_TRUE(colourNear(pixel(kSize * 3 / 4, kSize / 2), 255, 64, 0));
    EXPECT_TRUE(colourNear(pixel(kSize / 4, kSize / 2), 0, 0, 0));
    device->unbindVertexShader();
    device->unbindFragmentShader();
}

// Binds a Cg vertex program together with a hand-written ARB fragment program, so the two stages
// come from different shader formats in one draw.
TEST_F(DeviceTest, GLRenderDeviceMixesCgVertexProgramsWithArbFragmentPrograms) {
    std::unique_ptr<IShaderObject> vp(compile(kVertexProgram, true));
    ASSERT_NE(vp, nullptr) << log.text();
    ShaderDesc arb;
    arb.format = SHADER_FORMAT_ARB_ASM;
    arb.fragmentVersion = 3;
    // The program reads its colour from local register 2, so addParameter below must map the name
    // to that same register.
    arb.source = "!!ARBfp1.0\nPARAM c = program.local[2];\nMOV result.color, c;\nEND\n";
    std::unique_ptr<IShaderObject> fp(device->createShader(arb));
    ASSERT_NE(fp, nullptr) << log.text();
    fp->addParameter("colour", 2);

    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    device->setProgramMatrix(false, "In.modelViewProjMatrix", kIdentity);
    device->bindFragmentShader(fp.get());
    std::unique_ptr<IShaderParameters> params(fp->createShaderParameters());
    const float green[4] = {0.0f, 1.0f, 0.5f, 1.0f};
    // setVector returns the register the name was mapped to, here 2, rather than a sequential
    // index. The 0.5 in the blue channel reads back as about 128.
    EXPECT_EQ(params->setVector("colour", green), 2);
    // true targets the fragment stage.
    device->applyProgramParameters(true, params.get());
    drawQuad();
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), 0, 255, 128));
    device->unbindVertexShader();
    device->unbindFragmentShader();
}

// Covers each failure code of createShader and the one-shot behaviour of reportLastError.
TEST_F(DeviceTest, GLRenderDeviceReportsShaderErrorsWithTheirCodes) {
    // A Cg syntax error: code 7 and the compiler listing in the log.
    EXPECT_EQ(compile("float4 main_fp() : COLOR { return float4(1, 0, 0 }", false), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_INVALID_SHADER_CODE);
    EXPECT_NE(log.text().find("Failed to create fragment shader, "), std::string::npos);
    EXPECT_NE(log.text().find("Listing: "), std::string::npos);

    // The first error is logged once, not every frame.
    log.clear();
    // reportLastError logs the pending code and returns true only the first time. The second call
    // finds the code already reported and logs nothing, so the log holds exactly one line.
    EXPECT_TRUE(device->reportLastError());
    EXPECT_FALSE(device->reportLastError());
    EXPECT_EQ(log.text(), "RenderDevice Error: INVALID SHADER CODE\n");

    ShaderDesc unknownFormat;
    unknownFormat.format = 2;
    unknownFormat.vertexVersion = 1;
    // A format number outside the known formats is refused with the unsupported-format code, not
    // the invalid-code one.
    EXPECT_EQ(device->createShader(unknownFormat), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_UNSUPPORTED_SHADER_FORMAT);

    // A profile the driver lacks: code 6 without compiling.
    ShaderDesc fp40;
    fp40.source = kColourFragmentProgram;
    fp40.entry = "main_fp";
    fp40.fragmentVersion = 4;
    EXPECT_EQ(device->createShader(fp40), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_UNSUPPORTED_SHADER_VERSION);
    log.clear();
    EXPECT_TRUE(device->reportLastError());
    EXPECT_EQ(log.text(), "RenderDevice Error: UNSUPPORTED SHADER VERSION\n");

    // An ARB program the driver rejects is a failure, not an object.
    ShaderDesc bad;
    bad.format = SHADER_FORMAT_ARB_ASM;
    bad.vertexVersion = 1;
    bad.source = "!!ARBvp1.0\nMOV result.position, nonsense;\nEND\n";
    log.clear();
    EXPECT_EQ(device->createShader(bad), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_INVALID_SHADER_CODE);
    EXPECT_NE(log.text().find("Failed to load ARB vertex program. Line 2:\n "), std::string::npos) << log.text();

    // A successful create resets the code.
    std::unique_ptr<IShaderObject> ok(compile(kColourFragmentProgram, false));
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_NONE);
    // With the code back to none there is nothing to report.
    EXPECT_FALSE(device->reportLastError());
}

TEST_F(DeviceTest, GLRenderDeviceLoadsTheListingOfATranslatedProgramAgain) {
    // What the shader cache stores: the listing, the parameter map and the
    // sampler names.
    std::unique_ptr<IShaderObject> fp(compile(kColourFragmentProgram, false));
    ASSERT_NE(fp, nullptr);
    ShaderDesc cached;
    cached.format = SHADER_FORMAT_GLSL;
    // The listing is GLSL written for the device's own fragment version, so it is reloaded with
    // that format and version.
    cached.fragmentVersion = device->getFragmentShaderVersion();
    // getLastShaderListing returns the listing of the most recent compile, here the fragment
    // program above. The vertex program is compiled only afterwards so it does not replace that
    // listing.
    cached.source = device->getLastShaderListing();
    std::unique_ptr<IShaderObject> again(device->createShader(cached));
    ASSERT_NE(again, nullptr) << log.text();
    ShaderParameterList map;
    fp->getParameterMap(map);
    // Copying the original's parameter map is what gives the reloaded object the In.colour name
    // used below.
    again->setParameterMap(map);

    std::unique_ptr<IShaderObject> vp(compile(kVertexProgram, true));
    ASSERT_NE(vp, nullptr);
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    device->setProgramMatrix(false, "In.modelViewProjMatrix", kIdentity);
    device->bindFragmentShader(again.get());
    const float c[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device->setProgramParameter(true, "In.colour", c);
    drawQuad();
    // 0.5 maps to about 128 per channel, and the blue 1.0 maps to 255.
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), 128, 128, 255));

    // A damaged header is refused before anything is allocated for it.
    std::string damaged = device->getLastShaderListing();
    const size_t at = damaged.find("// tolvex registers ");
    ASSERT_NE(at, std::string::npos);
    // The marker is 20 characters long, so the insert lands right after it. It prefixes the
    // register count with seven more digits, making the count far larger than any real one.
    damaged.insert(at + 20, "9999999");
    cached.source = damaged;
    EXPECT_EQ(device->createShader(cached), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_INVALID_SHADER_CODE);

    // Valid GLSL without the register header is also refused with the invalid-code error.
    cached.source = "#version 130\nvoid main() {}\n";
    EXPECT_EQ(device->createShader(cached), nullptr);
    EXPECT_EQ(device->getLastError(), RENDER_ERROR_INVALID_SHADER_CODE);
    device->unbindVertexShader();
    device->unbindFragmentShader();
}

// Sets a block of state once, then repeats the identical calls while watching g_glCallCount. The
// device's cached state is expected to filter every repeat out.
TEST_F(DeviceTest, GLRenderDeviceFiltersRedundantStateChanges) {
    std::unique_ptr<IShaderObject> vp(compile(kVertexProgram, true));
    ASSERT_NE(vp, nullptr);
    BufferDesc ib;
    const unsigned short indices[] = {0, 1, 2};
    ib.data = indices;
    ib.size = sizeof(indices);
    std::unique_ptr<IIndexBuffer> indexBuffer(device->createIndexBuffer(ib));
    TextureDesc td;
    td.width = td.height = 4;
    td.format = PF_BYTE_RGBA32;
    std::unique_ptr<ITextureObject> texture(device->createTexture(td));

    device->setDepthFunc(COMPARE_LESS);
    device->disableDepthWrite();
    device->setColorWriteMask(true, false, true, true);
    device->setBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    device->bindVertexShader(vp.get());
    device->setIndexBuffer(indexBuffer.get());
    device->setTexture(1, texture.get());
    device->setCullMode(CULL_FRONT);
    device->setFillMode(FILL_WIREFRAME);
    const float pts[3] = {0, 0, 0};
    // This first draw and clear record the point size 3 and clear depth 0.5 that the later repeats
    // are compared against.
    device->drawPoints(pts, 0, nullptr, 0, 1, 3.0f);
    device->clear(CLEAR_DEPTH, nullptr, 0.5f, 0);

    const uint64_t before = g_glCallCount;
    device->setDepthFunc(COMPARE_LESS);
    device->disableDepthWrite();
    device->setColorWriteMask(true, false, true, true);
    device->setBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    device->bindVertexShader(vp.get());
    device->setIndexBuffer(indexBuffer.get());
    device->setTexture(1, texture.get());
    device->setCullMode(CULL_FRONT);
    device->setFillMode(FILL_WIREFRAME);
    // None of the nine repeated setters reached GL.
    EXPECT_EQ(g_glCallCount, before);

    // The same clear depth is not set again: only the clear and the forced
    // depth write around it reach GL.
    uint64_t mark = g_glCallCount;
    device->clear(CLEAR_DEPTH, nullptr, 0.5f, 0);
    EXPECT_EQ(g_glCallCount - mark, 3u);
    // The same point size is not set again.
    mark = g_glCallCount;
    device->drawPoints(pts, 0, nullptr, 0, 1, 3.0f);
    // The call count of a draw with an unchanged size is the baseline. Changing the size to 4
    // costs exactly one more call.
    const uint64_t samePointSize = g_glCallCount - mark;
    mark = g_glCallCount;
    device->drawPoints(pts, 0, nullptr, 0, 1, 4.0f);
    EXPECT_EQ(g_glCallCount - mark, samePointSize + 1);

    // A real change does reach GL.
    mark = g_glCallCount;
    device->setDepthFunc(COMPARE_GREATER);
    // A different depth function costs a single GL call, and the value read back from GL confirms
    // it took effect.
    EXPECT_EQ(g_glCallCount - mark, 1u);
    GLint func = 0;
    gldevice::gl.GetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_GREATER);
    // ONE, ZERO writes the source unchanged, which gives the same result as no blending, so the
    // device disables GL_BLEND. The ONE, ONE pair turns it back on.
    device->setBlendFunc(BLEND_ONE, BLEND_ZERO);
    EXPECT_FALSE(gldevice::gl.IsEnabled(GL_BLEND));
    device->setBlendFunc(BLEND_ONE, BLEND_ONE);
    EXPECT_TRUE(gldevice::gl.IsEnabled(GL_BLEND));
    device->unbindVertexShader();
    device->setIndexBuffer(nullptr);
    device->setTexture(1, nullptr);
}

TEST_F(DeviceTest, GLRenderDeviceClearKeepsTheWriteMasks) {
    // Depth-only clear with depth writes off still clears and leaves them off.
    device->disableDepthWrite();
    device->setColorWriteMask(false, false, false, false);
    const float white[4] = {1, 1, 1, 1};
    // Both buffers are cleared although their write masks are off. The clear must open the masks
    // itself and then restore them, which the reads of GL_DEPTH_WRITEMASK and GL_COLOR_WRITEMASK
    // below confirm.
    device->clear(CLEAR_COLOR | CLEAR_DEPTH, white, 0.25f, 0);
    GLboolean depthMask = GL_TRUE, colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    gldevice::gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    gldevice::gl.GetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_EQ(depthMask, GL_FALSE);
    EXPECT_EQ(colourMask[0], GL_FALSE);
    EXPECT_TRUE(colourNear(pixel(3, 3), 255, 255, 255));
    float depth = 0.0f;
    // Depth is read straight from GL as a float in 0..1 and compared with the requested 0.25.
    gldevice::gl.ReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3);
}

TEST_F(DeviceTest, GLRenderDeviceCullingFollowsTheInversionFlag) {
    device->setCullMode(CULL_BACK);
    GLint face = 0;
    gldevice::gl.GetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, GL_BACK);
    // Once inversion is on, asking for back-face culling makes GL cull front faces. CULL_NONE then
    // turns culling off altogether.
    device->setInvertCulling(true);
    device->setCullMode(CULL_BACK);
    gldevice::gl.GetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, GL_FRONT);
    device->setCullMode(CULL_NONE);
    EXPECT_FALSE(gldevice::gl.IsEnabled(GL_CULL_FACE));
}

TEST_F(DeviceTest, GLRenderDeviceBuffersLockWriteAndRead) {
    BufferDesc desc;
    desc.size = 64;
    desc.usage = USAGE_DYNAMIC;
    // A 64-byte dynamic buffer: allocating it adds its size to the device's vertex memory total,
    // and destroying it takes the size back.
    const uint64_t before = device->getVertexBufferMemory();
    std::unique_ptr<IVertexBuffer> vb(device->createVertexBuffer(desc));
    EXPECT_EQ(device->getVertexBufferMemory(), before + 64);
    // Locks bytes 16..31 for reading and writing and fills them with 1..16. The unlock commits
    // them, and the read below returns them.
    unsigned char* p = static_cast<unsigned char*>(vb->lock(16, 16, LOCK_READ_WRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(vb->isLocked());
    for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i + 1);
    vb->unlock();
    EXPECT_FALSE(vb->isLocked());
    unsigned char out[16] = {};
    ASSERT_TRUE(vb->read(16, 16, out));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[15], 16);
    const unsigned char patch[4] = {9, 9, 9, 9};
    // Patches bytes 20..23, which are out[4..7] of the read from offset 16. out[3] is byte 19,
    // still 4 from the loop. out[8] is byte 24, whose 9 comes from the loop's 8 + 1, not from the
    // patch.
    EXPECT_TRUE(vb->write(20, 4, patch, false));
    ASSERT_TRUE(vb->read(16, 16, out));
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], 9);
    EXPECT_EQ(out[8], 9);
    EXPECT_EQ(vb->lock(60, 8, LOCK_WRITE), nullptr);  // past the end
    // Bytes 62..65 run past the 64-byte end, so the write reports failure.
    EXPECT_FALSE(vb->write(62, 4, patch, false));
    vb.reset();
    EXPECT_EQ(device->getVertexBufferMemory(), before);

    BufferDesc idesc;
    idesc.size = 24;
    idesc.use32BitIndices = true;
    std::unique_ptr<IIndexBuffer> ib(device->createIndexBuffer(idesc));
    EXPECT_TRUE(ib->uses32BitIndices());
    // The 24 bytes make up the whole index memory total, so no other index buffer is counted at
    // this point.
    EXPECT_EQ(device->getIndexBufferMemory(), 24u);
}

TEST_F(DeviceTest, GLRenderDeviceDrawsIndexedAndImmediateGeometry) {
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->setCullMode(CULL_NONE);
    // Fixed-function path: a red indexed quad over the left half.
    const float vertices[] = {-1, -1, 0, 0, 0,  0, -1, 0, 1, 0,  0, 1, 0, 1, 1,  -1, 1, 0, 0, 1};
    // Each vertex is five floats, a position then a texture coordinate. The four corners cover x
    // from -1 to 0, the left half of the window.
    BufferDesc vb;
    vb.data = vertices;
    vb.size = sizeof(vertices);
    std::unique_ptr<IVertexBuffer> buffer(device->createVertexBuffer(vb));
    const unsigned short indices[] = {0, 1, 2, 0, 2, 3};
    BufferDesc ib;
    ib.data = indices;
    ib.size = sizeof(indices);
    std::unique_ptr<IIndexBuffer> indexBuffer(device->createIndexBuffer(ib));
    const float red[4] = {1, 0, 0, 1};
    device->setCurrentColor(red);
    device->setVertexBuffer(buffer.get());
    device->setIndexBuffer(indexBuffer.get());
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);  // outside begin/end: ignored
    EXPECT_TRUE(colourNear(pixel(4, kSize / 2), 0, 0, 0));
    device->setCurrentColor(red);
    // Inside beginGeometry with the fixture's declaration, the same draw does reach GL, using the
    // bound vertex and index buffers.
    device->beginGeometry(quadDecl);
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
    device->setIndexBuffer(nullptr);
    EXPECT_TRUE(colourNear(pixel(4, kSize / 2), 255, 0, 0));
    EXPECT_TRUE(colourNear(pixel(kSize - 4, kSize / 2), 0, 0, 0));

    // Immediate triangles with the immediate colour over the right half.
    const float tri[] = {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, -1, 0, 1, 1, 0, 0, 1, 0};
    // The triangles use three floats per vertex and cover x from 0 to 1. They take the colour set
    // here, not the current colour used for the buffered draw.
    device->setImmediateColor(0, 1, 0, 1);
    device->drawImmediate(tri, 0, nullptr, 0, PRIM_TRIANGLES, 6);
    EXPECT_TRUE(colourNear(pixel(kSize - 4, kSize / 2), 0, 255, 0));
    device->drawImmediate(tri, 0, nullptr, 0, 99, 6);  // unknown type draws nothing
}

TEST_F(DeviceTest, GLRenderDeviceScissorAndViewportUseTheTopLeftOrigin) {
    clearWindow(0, 0, 0);
    device->setScissorRect(0, 0, 8, 8);  // the top-left corner
    clearWindow(1, 1, 1);
    device->disableScissor();
    // pixel() counts rows from the bottom. Row kSize - 3 is near the top and shows the scissored
    // white, while row 2 near the bottom keeps black.
    EXPECT_TRUE(colourNear(pixel(2, kSize - 3), 255, 255, 255));
    EXPECT_TRUE(colourNear(pixel(2, 2), 0, 0, 0));
    device->setViewport(0, 0, 16, 8);
    int x, y, w, h;
    // A viewport given from the top is stored bottom-up: y becomes kSize - 0 - 8 = kSize - 8 for a
    // height of 8.
    device->getViewport(x, y, w, h);
    EXPECT_EQ(y, kSize - 8);
    EXPECT_EQ(w, 16);
}
