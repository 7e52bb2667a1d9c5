#pragma once
// Shared pieces of the renderer tests: a shader source that hands out
// program-less shaders and records the keys asked for, simple meshes and
// a scene root with a camera in the render context.

#include "render/shader/IShaderSource.h"
#include "render/shader/ShaderKey.h"
#include "scenegraph/TriangleSetData.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Camera;
class IRenderDevice;
class Material;
class Shader;
class Shape;
class TransformGroup;
struct MaterialDesc;

class FakeShaderSource : public IShaderSource {
public:
    ~FakeShaderSource() override;
    bool findShaders(const ShaderKey& key, Shader*& vs, Shader*& fs) override;
    std::vector<ShaderKey> keys;  // every request in order

private:
    std::map<ShaderKey, std::pair<Shader*, Shader*>> m_shaders;
};

// A square of side 2 * half in the XZ plane, facing +Y, with normals and
// uvs (0..uvScale); one subset.
TriangleSetData makeQuadData(float half, float uvScale = 1.0f);
// A UV sphere with normals and uvs; one subset.
TriangleSetData makeSphereData(float radius, int slices, int stacks);

// A shape with the mesh and one material (the shape takes a reference).
Shape* makeShape(const std::string& name, const TriangleSetData& data, IRenderDevice* device, Material* material);

// The render context's root and an active camera under it; undone on
// destruction (the root is deleted with its subtree).
class SceneRoot {
public:
    SceneRoot();
    ~SceneRoot();
    TransformGroup* root;
    Camera* camera;
};
