/*
 * Binds foliage layers to scripts. Each FoliageTransformGroup method first checks that the calling
 * entity is a node and a foliage layer, then forwards to it; for any other entity it does nothing
 * and sets no return value. FoliageConstructor objects collect a density map name, cell size,
 * plant size and material through their setters. Its finalize copies these into a layer
 * description, loads the map and adds the new layer under a terrain node, returning the layer's id
 * or 0. The constructor reaches the terrain services through the context registered with its class
 * table.
 */
#include "terrain/FoliageScriptFunctions.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "render/shader/Material.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"
#include "scenegraph/Shape.h"
#include "terrain/DensityMap.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/TerrainTransformGroup.h"

namespace {

// Longer density map names are cut to this many characters.
constexpr size_t kMaxFileNameLength = 255;

// Null for a null entity or for one without the node class bit; nodes then go through
// asFoliageTransformGroup.
FoliageTransformGroup* asLayer(Entity* entity) {
    return entity && entity->hasClassBits(Node::kClassBit) ? asFoliageTransformGroup(static_cast<Node*>(entity))
                                                           : nullptr;
}

// Null for an id the registry does not know, or for an entity that is not a node.
Node* nodeById(int id) {
    Entity* entity = EntityRegistry::instance().lookup(id);
    return entity && entity->hasClassBits(Node::kClassBit) ? static_cast<Node*>(entity) : nullptr;
}

void setEnableGrowth(Entity* self, ScriptCallFrame& frame) {
    if (FoliageTransformGroup* layer = asLayer(self)) layer->setGrowthEnabled(frame.getBool(0));
}

void saveGrowthStateToFile(Entity* self, ScriptCallFrame& frame) {
    FoliageTransformGroup* layer = asLayer(self);
    const char* path = frame.getString(0);
    // A null path returns false without touching the layer; for an entity that is not a layer no
    // value is set.
    if (layer) frame.setBool(0, path && layer->saveGrowthState(path));
}

void loadGrowthStateFromFile(Entity* self, ScriptCallFrame& frame) {
    FoliageTransformGroup* layer = asLayer(self);
    const char* path = frame.getString(0);
    if (layer) frame.setBool(0, path && layer->loadGrowthState(path));
}

void setGrowthStateTime(Entity* self, ScriptCallFrame& frame) {
    if (FoliageTransformGroup* layer = asLayer(self)) layer->setGrowthStateTime(frame.getFloat(0));
}

void getGrowthStateTime(Entity* self, ScriptCallFrame& frame) {
    if (FoliageTransformGroup* layer = asLayer(self)) frame.setFloat(0, layer->getGrowthStateTime());
}

void getFoliageViewDistance(Entity* self, ScriptCallFrame& frame) {
    if (FoliageTransformGroup* layer = asLayer(self)) frame.setFloat(0, layer->getViewDistance());
}

// ---- FoliageConstructor ----

struct FoliageConstructor {
    ITerrainServices* services = nullptr;
    FoliageDesc desc;
    // Turned into units only in finalize, once the terrain is known: 64 samples at 0.5 units per
    // pixel make a cell of 32 units.
    int cellSamples = 64;  // terrain samples; metres only when the layer is made
    RefPtr<ShapeMaterial> material;
};

void* newFoliageConstructor(ScriptCallFrame& frame) {
    auto* constructor = new FoliageConstructor();
    // The context is the services pointer that registerClassTable receives below.
    constructor->services = frame.contextAs<ITerrainServices>();
    return constructor;
}

void deleteFoliageConstructor(void* object) { delete static_cast<FoliageConstructor*>(object); }

void fcSetDensityMap(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<FoliageConstructor*>(object);
    const char* name = frame.getString(0);
    // A null name becomes empty, and finalize rejects an empty name as not set.
    c->desc.densityMap = std::string(name ? name : "").substr(0, kMaxFileNameLength);
    frame.setBool(0, true);
}

void fcSetPlantThreshold(void* object, ScriptCallFrame& frame) {
    static_cast<FoliageConstructor*>(object)->desc.plantThreshold = frame.getFloat(0);
}

void fcSetCellSize(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<FoliageConstructor*>(object);
    const int size = frame.getInt(0);
    // Power-of-two test: size & (size - 1) clears the lowest set bit, so 64 & 63 = 0 passes while
    // 48 & 47 = 32 fails; on failure numBlocksPerUnit also stays as it was.
    if (size < 1 || (size & (size - 1)) != 0) {
        logger() << "Error: Foliage::setCellSize: cell size must be power of 2\n";
        return;
    }
    c->cellSamples = size;
    // Not checked here; create rejects a cell whose side times this falls below one block or needs
    // too many bytes.
    c->desc.numBlocksPerUnit = frame.getFloat(1);
}

void fcSetFoliageSize(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<FoliageConstructor*>(object);
    c->desc.width = frame.getFloat(0);
    c->desc.height = frame.getFloat(1);
    c->desc.heightVariance = frame.getFloat(2);
}

void fcSetMaterial(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<FoliageConstructor*>(object);
    Shape* shape = asShape(nodeById(frame.getInt(0)));
    // The first material must also pass asMaterial, since finalize hands the layer asMaterial of
    // it.
    const bool found = shape && !shape->getMaterials().empty() && asMaterial(shape->getMaterials()[0].get());
    if (found) c->material = shape->getMaterials()[0];
    frame.setBool(0, found);
}

void fcFinalize(void* object, ScriptCallFrame& frame) {
    auto* c = static_cast<FoliageConstructor*>(object);
    // Set first so that every early return below reports 0.
    frame.setInt(0, 0);
    if (c->desc.densityMap.empty() || !c->material) {
        logger() << "foliage::finalize: not all parameters set!\n";
        return;
    }
    TerrainTransformGroup* terrain = asTerrainTransformGroup(nodeById(frame.getInt(1)));
    if (!terrain || !c->services) {
        logger() << "Error: foliage::finalize: " << frame.getInt(1) << " is not a terrain node\n";
        return;
    }
    // A copy, so the constructor's own settings stay unchanged and could make another layer.
    FoliageDesc desc = c->desc;
    const char* name = frame.getString(0);
    desc.name = name ? name : "";
    desc.material = asMaterial(c->material.get());
    // Example: 64 samples on a terrain of 2 units per pixel give a cell size of 128.
    desc.cellSize = static_cast<float>(c->cellSamples) * terrain->getTerrain().getUnitsPerPixel();
    RefPtr<DensityMap> map = loadDensityMap(desc.densityMap, desc.channelCount, 0);
    // A map that fails to load ends here, with the 0 already set as the result.
    if (!map) return;
    // create logs why it refuses a layer.
    FoliageTransformGroup* layer = FoliageTransformGroup::create(desc, *terrain, map.get(), *c->services);
    if (!layer) return;
    terrain->addChild(layer);
    frame.setInt(0, layer->getId());
}

}  // namespace

// Registers the layer class under the detail layer's class as its parent, then the cell shape
// class, then the FoliageConstructor table with its functions.
void registerFoliageScriptFunctions(IScriptSystem& system, ITerrainServices& services) {
    const std::initializer_list<ScriptType> none = {};
    const ScriptType F = ScriptFloat, I = ScriptInteger, S = ScriptString, B = ScriptBoolean;

    ScriptClass* foliage = ScriptClassRegistry::instance().define("FoliageTransformGroup", "TerrainDetailTransformGroup");
    foliage->description = "A foliage layer: plants on the terrain where its density-map channels say so, which "
                           "grow through timed states kept in the map.";
    // Each Method names the script function, its handler, the argument and return types, then its
    // documented argument names and help text.
    foliage->addMethod(Method("setEnableGrowth", setEnableGrowth, {B}, none)
                           .doc("enabled", "Lets the layer's plants grow, or holds them."));
    foliage->addMethod(Method("saveGrowthStateToFile", saveGrowthStateToFile, {S}, {B})
                           .doc("path", "Saves where the growth sweep stands (the states themselves are in the "
                                        "density map); true without growth, false when the file cannot be written."));
    foliage->addMethod(Method("loadGrowthStateFromFile", loadGrowthStateFromFile, {S}, {B})
                           .doc("path", "Reads a saved growth state; false, nothing changed, for a file that does "
                                        "not parse, lacks a value or does not fit the layer."));
    foliage->addMethod(Method("setGrowthStateTime", setGrowthStateTime, {F}, none)
                           .doc("milliseconds", "The pause between growth steps; 0 or below holds growth. A sweep "
                                                "over the cells keeps its speed."));
    foliage->addMethod(Method("getGrowthStateTime", getGrowthStateTime, none, {F})
                           .doc("", "The time per growth state in milliseconds."));
    foliage->addMethod(Method("getFoliageViewDistance", getFoliageViewDistance, none, {F})
                           .doc("", "The layer's view distance in metres (with the foliage view distance "
                                    "coefficient at its creation)."));
    system.registerClass(foliage);

    // The cell shape class adds no functions of its own to those of Shape.
    ScriptClass* cell = ScriptClassRegistry::instance().define("FoliageCellShape", "Shape");
    cell->description = "A shape drawing one cell of a foliage layer.";
    system.registerClass(cell);

    // The services pointer becomes the table's context, which newFoliageConstructor reads back for
    // every new constructor.
    system.registerClassTable("FoliageConstructor", "", newFoliageConstructor, deleteFoliageConstructor, &services);
    // Functions added between beginClassTable and endClassTable belong to this table; each lists
    // argument types, return types, argument names and help text.
    system.beginClassTable("FoliageConstructor");
    system.addClassTableFunction("setDensityMap", fcSetDensityMap, {S}, {B}, "fileName",
                                 "The density map file of the layer (one channel); returns true.");
    system.addClassTableFunction("setPlantThreshold", fcSetPlantThreshold, {F}, none, "threshold",
                                 "Kept with the layer; placement does not use it.");
    system.addClassTableFunction("setCellSize", fcSetCellSize, {I, F}, none, "cellSize numBlocksPerUnit",
                                 "Cell size in terrain samples (a power of two) and plants per metre along a side.");
    system.addClassTableFunction("setFoliageSize", fcSetFoliageSize, {F, F, F}, none, "width height heightVariance",
                                 "Plant width and height in metres, and the random height variation.");
    system.addClassTableFunction("setMaterial", fcSetMaterial, {I}, {B}, "shapeId",
                                 "Takes the first material of a shape for the plants; false when the node is no "
                                 "shape with a material.");
    system.addClassTableFunction("finalize", fcFinalize, {S, I}, {I}, "name terrainId",
                                 "Makes the layer as the last child of the terrain node and returns its id; 0 "
                                 "without density map, material or terrain.");
    system.endClassTable();
}
