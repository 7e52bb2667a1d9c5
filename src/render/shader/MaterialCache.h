#pragma once
// Materials made from scene-file descriptions; equal descriptions share
// one material while it lives. The engine's scene loader makes its
// materials through it.

#include "base/util/ActionListener.h"
#include "render/shader/MaterialDesc.h"
#include "scenegraph/SceneMaterialDesc.h"

#include <map>
#include <string>

class IRenderDevice;
class Material;
class ShaderBuilder;

class MaterialCache : public ISceneMaterialFactory, private ActionListener {
public:
    // The device and builder new materials use (the builder may be null);
    // both outlive the cache.
    MaterialCache(IRenderDevice* device, ShaderBuilder* builder);
    ~MaterialCache() override;

    // A new reference to the shared material of the description.
    RefPtr<ShapeMaterial> createSceneMaterial(const SceneMaterialDesc& desc) override;

    // The description in material terms; values the scene file left out
    // (stored as 0 by the loader) get the material defaults.
    static MaterialDesc toMaterialDesc(const SceneMaterialDesc& desc);
    size_t getNumMaterials() const { return m_materials.size(); }

private:
    // A shared material was destroyed: its entry goes.
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    IRenderDevice* m_device;
    ShaderBuilder* m_builder;
    std::map<std::string, Material*> m_materials;  // not counted: an entry goes with its material
};
