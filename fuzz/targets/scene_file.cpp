// A scene file read by the loader with every standard element handler;
// materials come from a stand-in factory so the material elements run too.
#include "FuzzSceneMaterials.h"
#include "FuzzSupport.h"
#include "base/util/Entity.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/TransformGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    static fuzzsupport::FuzzMaterials materials;
    static const I3DLoader loader(SceneLoadServices{nullptr, &materials, nullptr});
    fuzzsupport::memoryFiles().files["scenes/fuzz.i3d"].assign(data, data + size);
    destroyEntity(loader.load("scenes/fuzz.i3d", true));
    return 0;
}
