/*
 * Helpers shared by the renderer tests. A shader source creates one vertex and fragment shader
 * pair per key on first request and caches it. Mesh builders fill TriangleSetData for a quad and a
 * UV sphere, and makeShape wraps such data in a Shape. SceneRoot installs its root and camera in
 * the RenderContext singleton and resets that singleton on destruction. An LSan suppression list
 * keeps GL driver and windowing libraries out of leak reports.
 */
#include "RendererTestSupport.h"

#include "render/shader/Material.h"
#include "render/shader/Shader.h"
#include "scenegraph/Camera.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <cmath>

// The GL driver's own allocations are not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    // One "leak:<module>" pattern per line. A leak whose stack passes through any listed module is
    // not reported.
    return "leak:swrast_dri\nleak:libgallium\nleak:libGLX_mesa\nleak:libEGL_mesa\nleak:libLLVM\n"
           "leak:libglapi\nleak:libdbus\nleak:libX11\nleak:libSDL2\n";
}

// Each cached shader got one addRef when it was created in findShaders. This release balances it.
FakeShaderSource::~FakeShaderSource() {
    for (auto& entry : m_shaders) {
        entry.second.first->release();
        entry.second.second->release();
    }
}

// The key is recorded on every call, cache hits included, so tests can count requests. The
// function returns true for any key.
bool FakeShaderSource::findShaders(const ShaderKey& key, Shader*& vs, Shader*& fs) {
    keys.push_back(key);
    auto it = m_shaders.find(key);
    if (it == m_shaders.end()) {
        Shader* v = new Shader(key, true, nullptr);
        Shader* f = new Shader(key, false, nullptr);
        v->addRef();
        f->addRef();
        it = m_shaders.emplace(key, std::make_pair(v, f)).first;
    }
    vs = it->second.first;
    fs = it->second.second;
    return true;
}

// The corners run (-h,-h), (h,-h), (h,h), (-h,h) on y = 0. A uv component is uvScale where the
// coordinate is positive and 0 otherwise. For example, with half 1 and uvScale 2, corner (1,1)
// gets uv (2,2) and corner (-1,-1) gets uv (0,0).
TriangleSetData makeQuadData(float half, float uvScale) {
    TriangleSetData d;
    d.vertexCount = 4;
    d.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::UV0 | TriangleSetData::TANGENTS;
    const float p[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; ++i) {
        d.positions.insert(d.positions.end(), {p[i][0], 0.0f, p[i][1]});
        d.normals.insert(d.normals.end(), {0.0f, 1.0f, 0.0f});
        d.uvs[0].insert(d.uvs[0].end(), {p[i][0] > 0 ? uvScale : 0.0f, p[i][1] > 0 ? uvScale : 0.0f});
    }
    // Counter-clockwise seen from +Y.
    d.indices = {0, 3, 2, 0, 2, 1};
    TriangleSetData::Subset s;
    s.vertexCount = 4;
    s.indexCount = 6;
    d.subsets.push_back(s);
    return d;
}

// Each ring of slices + 1 vertices repeats its first column at the seam, so u can run from 0 to 4
// without wrapping. For example, slices 24 and stacks 12 give 25×13 = 325 vertices and 24×12×2 =
// 576 triangles.
TriangleSetData makeSphereData(float radius, int slices, int stacks) {
    TriangleSetData d;
    d.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::UV0 | TriangleSetData::TANGENTS;
    const float pi = 3.14159265f;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i) {
            const float theta = pi * j / stacks, phi = 2.0f * pi * i / slices;
            // A unit direction with y = cos(theta). Ring j = 0 is therefore the top pole (0,1,0),
            // and j = stacks is the bottom pole.
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)};
            d.positions.insert(d.positions.end(), {n[0] * radius, n[1] * radius, n[2] * radius});
            d.normals.insert(d.normals.end(), {n[0], n[1], n[2]});
            d.uvs[0].insert(d.uvs[0].end(), {4.0f * i / slices, 2.0f * j / stacks});
        }
    d.vertexCount = static_cast<uint32_t>((slices + 1) * (stacks + 1));
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            // a and b are neighbours in ring j, and c and e are the same columns in ring j + 1.
            // Each cell becomes two triangles, (a,c,b) and (b,c,e).
            const uint32_t a = j * (slices + 1) + i, b = a + 1, c = a + slices + 1, e = c + 1;
            d.indices.insert(d.indices.end(), {a, c, b, b, c, e});
        }
    TriangleSetData::Subset s;
    s.vertexCount = d.vertexCount;
    s.indexCount = static_cast<uint32_t>(d.indices.size());
    d.subsets.push_back(s);
    return d;
}

Shape* makeShape(const std::string& name, const TriangleSetData& data, IRenderDevice* device, Material* material) {
    Shape* shape = new Shape(name);
    shape->setGeometry(new IndexedTriangleSetGeometry(name, data, device));
    if (material) shape->addMaterial(material);
    return shape;
}

SceneRoot::SceneRoot() {
    root = new TransformGroup("root");
    camera = new Camera("camera", 60.0f, 0.1f, 500.0f);
    root->addChild(camera);
    RenderContext::instance().setRootNode(root);
    RenderContext::instance().setCamera(camera);
}

// The context is reset before the tree is deleted, so it never holds pointers into freed nodes.
SceneRoot::~SceneRoot() {
    RenderContext::instance().reset();
    delete root;
}
