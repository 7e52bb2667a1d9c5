#pragma once
#include "scenegraph/Shape.h"

class GeoMipMappingTerrainPatch;
class ITerrainServices;

// The shape that draws one terrain patch, named after the terrain node
// ("<node>Patch<row>x<column>"). Its material is made from the patch's
// layers and rebuilt whenever the patch's weights change.
class TerrainPatchShape : public Shape {
public:
    TerrainPatchShape(const std::string& name, GeoMipMappingTerrainPatch* patch, ITerrainServices& services);

    const char* getClassName() const override { return "TerrainPatchShape"; }

    GeoMipMappingTerrainPatch* getPatch() const;
    void buildMaterial();

    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

private:
    ITerrainServices& m_services;
};
