#pragma once
// Materials made from scene-file descriptions; equal descriptions share
// one material while it lives. Installed as the scene loader's material
// factory.

#include "render/shader/MaterialDesc.h"

class IRenderDevice;
class Material;
class RefCounted;
class ShaderBuilder;
struct SceneMaterialDesc;

class MaterialCache {
public:
    // The device and builder new materials use (the builder may be null).
    static void setContext(IRenderDevice* device, ShaderBuilder* builder);

    // The scene loader's factory (setSceneMaterialFactory): a new
    // reference to the shared material of the description.
    static RefCounted* createSceneMaterial(const SceneMaterialDesc& desc);

    // The description in material terms; values the scene file left out
    // (stored as 0 by the loader) get the material defaults.
    static MaterialDesc toMaterialDesc(const SceneMaterialDesc& desc);
    static size_t getNumMaterials();
};
