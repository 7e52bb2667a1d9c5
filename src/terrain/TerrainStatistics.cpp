/*
 * Builds the terrain lines of the statistics text. describe asks the entity registry for every
 * entity with TerrainTransformGroup's class bit, writes one line per terrain listing its patch
 * count at each level of detail, and appends the detail-cell counts from RenderStatistics.
 */
#include "terrain/TerrainStatistics.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/RenderStatistics.h"
#include "terrain/TerrainTransformGroup.h"

#include <vector>

namespace terrainstatistics {

std::string detailCellsLine(const RenderStatistics& statistics) {
    return "Uploaded detail cells  " + std::to_string(statistics.detailCellsUploaded) + "  Total " +
           std::to_string(statistics.detailCellsTotal) + "\n";
}

std::string describe(const RenderStatistics& statistics) {
    std::string text;
    std::vector<Entity*> terrains;
    EntityRegistry::instance().collectByClassBits(TerrainTransformGroup::kClassBit, terrains);
    for (Entity* entity : terrains) {
        // The class-bit query is what allows the static_cast here.
        const GeoMipMappingTerrain& terrain = static_cast<TerrainTransformGroup*>(entity)->getTerrain();
        text += "Terrain '" + entity->getName() + "' patches per level:";
        const std::vector<int>& levels = terrain.getPatchesPerLevel();
        for (size_t i = 0; i < levels.size(); ++i) text += "  " + std::to_string(i) + ": " + std::to_string(levels[i]);
        text += "\n";
    }
    return text + detailCellsLine(statistics);
}

}  // namespace terrainstatistics
