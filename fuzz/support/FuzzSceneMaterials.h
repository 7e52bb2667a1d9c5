#pragma once
// Scene materials for the scene-file targets: every material element is
// read, nothing is drawn.
#include "scenegraph/SceneMaterialDesc.h"

namespace fuzzsupport {

struct FuzzMaterial : ShapeMaterial {};

struct FuzzMaterials : ISceneMaterialFactory {
    RefPtr<ShapeMaterial> createSceneMaterial(const SceneMaterialDesc&) override {
        return RefPtr<ShapeMaterial>(new FuzzMaterial());
    }
};

}  // namespace fuzzsupport
