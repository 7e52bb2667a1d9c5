// A scene file with bodies and joints read into a physics world, which then
// runs a few steps: malformed values, meshes and joints must neither crash
// the loader nor the simulation.
#include "FuzzSceneMaterials.h"
#include "FuzzSupport.h"
#include "base/util/Entity.h"
#include "physics/PhysicsElements.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/TransformGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    static fuzzsupport::FuzzMaterials materials;
    ScenegraphPhysicsContext context{PhysicsConfig()};
    context.parallelRenderingAndPhysics() = false;
    I3DLoader loader(SceneLoadServices{nullptr, &materials, nullptr});
    ScenegraphPhysicsContext* physics = &context;
    loader.setNodeAttributeHandler({i3d::K_TRANSFORMGROUP, i3d::K_SHAPE, i3d::K_TERRAIN},
                                   [physics] { return makePhysicsElementHandler(physics); });
    fuzzsupport::memoryFiles().files["scenes/fuzz.i3d"].assign(data, data + size);
    TransformGroup* root = loader.load("scenes/fuzz.i3d", true);
    for (int i = 0; i < 4; ++i) context.physicsUpdate(1000.0f / 60.0f);
    destroyEntity(root);
    context.physicsUpdate(1000.0f / 60.0f);
    return 0;
}
