/*
 * Exposes terrain height queries and density-map editing to scripts.
 * registerTerrainScriptFunctions defines script classes in ScriptClassRegistry under their parent
 * class names, attaches the functions of the anonymous namespace as methods with argument types,
 * result types and docs, and registers each class with the script system. Each function receives
 * the calling entity and a call frame. It narrows the entity to a terrain or a detail layer
 * through class bits, reads its arguments from the frame by position, and writes results back into
 * frame slots starting at 0. Integer results pass through toInt.
 */
#include "terrain/TerrainScriptFunctions.h"

#include "base/util/EntityRegistry.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"
#include "terrain/TerrainDetailTransformGroup.h"
#include "terrain/TerrainTransformGroup.h"

#include <climits>

namespace {

// The Node class bit is tested first because the static_cast to Node is only valid for nodes. A
// null entity or a non-node yields null without a cast, and asTerrainDetailTransformGroup then
// keeps only detail layers.
TerrainDetailTransformGroup* asLayer(Entity* entity) {
    return entity && entity->hasClassBits(Node::kClassBit) ? asTerrainDetailTransformGroup(static_cast<Node*>(entity))
                                                           : nullptr;
}

// Clamps to the int range instead of truncating: 3000000000 becomes INT_MAX, -3000000000 becomes
// INT_MIN, and values already in range pass unchanged.
int toInt(long long v) { return static_cast<int>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v)); }

// Slots 0 to 2 hold the world x, y and z. The height replaces slot 0.
void getTerrainHeightAtWorldPos(Entity* self, ScriptCallFrame& frame) {
    TerrainTransformGroup* terrain =
        self && self->hasClassBits(Node::kClassBit) ? asTerrainTransformGroup(static_cast<Node*>(self)) : nullptr;
    // A caller that is not a terrain gets no result written at all.
    if (!terrain) return;
    // The world point is mapped into the terrain's sample grid by getHeightAtWorldPos, so the
    // height is in the node's local space, not world space.
    frame.setFloat(0, terrain->getHeightAtWorldPos(Vector3(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2))));
}

// ---- density map functions ----

void setDensityNewTypeIndexMode(Entity* self, ScriptCallFrame& frame) {
    // This setter and the three after it forward their arguments to the layer's DensityMapChannels
    // and do nothing on other entities. The mode values are passed through unchecked.
    if (TerrainDetailTransformGroup* layer = asLayer(self)) layer->getChannels().setNewTypeIndexMode(frame.getInt(0));
}

void setDensityTypeIndexCompareMode(Entity* self, ScriptCallFrame& frame) {
    if (TerrainDetailTransformGroup* layer = asLayer(self))
        layer->getChannels().setTypeIndexCompareMode(frame.getInt(0));
}

void setDensityReturnValueShift(Entity* self, ScriptCallFrame& frame) {
    if (TerrainDetailTransformGroup* layer = asLayer(self)) layer->getChannels().setReturnValueShift(frame.getInt(0));
}

void setDensityMaskParams(Entity* self, ScriptCallFrame& frame) {
    // Slot 0 is the compare mode string and slot 1 the compare value. Per the registered doc,
    // setMaskedParallelogram uses them.
    if (TerrainDetailTransformGroup* layer = asLayer(self))
        layer->getChannels().setMaskParams(frame.getString(0), frame.getInt(1));
}

// Every other node answers 0 and 0.
void getDensityParallelogram(Entity* self, ScriptCallFrame& frame) {
    // The Result is declared before the layer test, so both result slots are written even when the
    // caller is not a detail layer.
    DensityMapChannels::Result result;
    if (TerrainDetailTransformGroup* layer = asLayer(self))
        result = layer->getParallelogram(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2), frame.getFloat(3),
                                         frame.getFloat(4), frame.getFloat(5), frame.getInt(6), frame.getInt(7));
    // The sum and the visited pixel count are each clamped to int.
    frame.setInt(0, toInt(result.sum));
    frame.setInt(1, toInt(result.pixels));
}

void setDensityParallelogram(Entity* self, ScriptCallFrame& frame) {
    // Slot 8 holds the value to write and is reinterpreted as uint32_t, so -1 arrives as
    // 4294967295.
    DensityMapChannels::Result result;
    if (TerrainDetailTransformGroup* layer = asLayer(self))
        result = layer->setParallelogram(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2), frame.getFloat(3),
                                         frame.getFloat(4), frame.getFloat(5), frame.getInt(6), frame.getInt(7),
                                         static_cast<uint32_t>(frame.getInt(8)));
    // Unlike the read, the previous sum comes back as a float, so it is converted rather than
    // clamped.
    frame.setFloat(0, static_cast<float>(result.sum));
    frame.setInt(1, toInt(result.pixels));
}

void setDensityMaskedParallelogram(Entity* self, ScriptCallFrame& frame) {
    DensityMapChannels::Result result;
    TerrainDetailTransformGroup* layer = asLayer(self);
    // The mask layer is found by the integer id in slot 8 through the entity registry. An unknown
    // id, or an entity that is not a detail layer, gives null.
    TerrainDetailTransformGroup* mask = asLayer(EntityRegistry::instance().lookup(frame.getInt(8)));
    // Both this layer and the mask are required. Otherwise nothing is written to the map and the
    // default Result is returned.
    if (layer && mask)
        result = layer->setMaskedParallelogram(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2),
                                               frame.getFloat(3), frame.getFloat(4), frame.getFloat(5),
                                               frame.getInt(6), frame.getInt(7), *mask, frame.getInt(9),
                                               frame.getInt(10), static_cast<uint32_t>(frame.getInt(11)));
    frame.setFloat(0, static_cast<float>(result.sum));
    frame.setInt(1, toInt(result.pixels));
}

// Per the registered docs, this variant takes its rectangle in density-map pixels through the
// channels directly. getDensityRegionWorld takes metres through the layer.
void getDensityRegion(Entity* self, ScriptCallFrame& frame) {
    TerrainDetailTransformGroup* layer = asLayer(self);
    // A caller that is not a layer gets no result written.
    if (!layer) return;
    frame.setInt(0, toInt(layer->getChannels().getRegion(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2),
                                                         frame.getFloat(3), frame.getInt(4), frame.getInt(5))));
}

void getDensityRegionWorld(Entity* self, ScriptCallFrame& frame) {
    TerrainDetailTransformGroup* layer = asLayer(self);
    if (!layer) return;
    frame.setInt(0, toInt(layer->getRegionWorld(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2),
                                                frame.getFloat(3), frame.getInt(4), frame.getInt(5))));
}

void saveDensityMapToFile(Entity* self, ScriptCallFrame& frame) {
    TerrainDetailTransformGroup* layer = asLayer(self);
    if (!layer) return;
    // A null string from the frame is passed as an empty name. The registered doc says that case
    // saves under the map's own name.
    const char* name = frame.getString(0);
    frame.setBool(0, layer->saveMap(name ? name : ""));
}

void getDensityMapFileName(Entity* self, ScriptCallFrame& frame) {
    // Nothing is written when the caller is not a layer.
    if (TerrainDetailTransformGroup* layer = asLayer(self)) frame.setString(0, layer->getMapFileName());
}

}  // namespace

// Each class is defined with its parent's script name, given its methods and description, and then
// handed to the script system.
void registerTerrainScriptFunctions(IScriptSystem& system) {
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();
    // These are shared argument lists. The parallelogram list has six floats (a corner and two
    // edges) followed by the first channel and the channel count. The written list adds the value
    // to write. The masked list adds the mask id, mask first channel, mask channel count and
    // value, in the slot order the functions read.
    const std::initializer_list<ScriptType> none = {};
    const std::initializer_list<ScriptType> parallelogram = {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat,
                                                             ScriptFloat, ScriptFloat, ScriptInteger, ScriptInteger};
    const std::initializer_list<ScriptType> written = {ScriptFloat, ScriptFloat,   ScriptFloat,   ScriptFloat,
                                                       ScriptFloat, ScriptFloat,   ScriptInteger, ScriptInteger,
                                                       ScriptInteger};
    const std::initializer_list<ScriptType> masked = {ScriptFloat,   ScriptFloat,   ScriptFloat,   ScriptFloat,
                                                      ScriptFloat,   ScriptFloat,   ScriptInteger, ScriptInteger,
                                                      ScriptInteger, ScriptInteger, ScriptInteger, ScriptInteger};
    // Used only as the parameter-name doc of getDensityParallelogram. The other methods spell out
    // their own lists.
    const char* const area = "x z widthX widthZ heightX heightZ firstChannel numChannels";

    // The parallelogram functions answer on every transform group (0 and 0
    // unless it is a detail layer).
    ScriptClass* group = classes.define("TransformGroup", "RawTransformGroup");
    group->addMethod(Method("getDensityParallelogram", getDensityParallelogram, parallelogram,
                            {ScriptInteger, ScriptInteger})
                         .doc(area, "Sum of the counted pixels' channel values (plus the layer's shift, at least 0) "
                                    "over a parallelogram given by a corner and two edges in metres on the terrain, "
                                    "and the pixels visited; 0 and 0 unless the node is a detail layer."));
    group->addMethod(Method("setDensityParallelogram", setDensityParallelogram, written, {ScriptFloat, ScriptInteger})
                         .doc("x z widthX widthZ heightX heightZ firstChannel numChannels value",
                              "Writes a value into the channels of every pixel of the parallelogram (metres); "
                              "returns the sum of the previous values and the pixel count."));
    group->addMethod(Method("setDensityMaskedParallelogram", setDensityMaskedParallelogram, masked,
                            {ScriptFloat, ScriptInteger})
                         .doc("x z widthX widthZ heightX heightZ firstChannel numChannels maskLayerId "
                              "maskFirstChannel maskNumChannels value",
                              "Like setDensityParallelogram for the pixels whose pixels in the mask layer's channels "
                              "pass this layer's mask test."));
    system.registerClass(group);

    // Defining the terrain under TransformGroup means it inherits the parallelogram methods as
    // well.
    ScriptClass* terrain = classes.define("TerrainTransformGroup", "TransformGroup");
    terrain->description = "A height-map terrain from a scene file, drawn as patches with levels of detail.";
    terrain->addMethod(Method("getTerrainHeightAtWorldPos", getTerrainHeightAtWorldPos,
                              {ScriptFloat, ScriptFloat, ScriptFloat}, {ScriptFloat})
                           .doc("x y z", "The terrain height (metres, in the terrain node's space) under a world "
                                         "point; 0 outside the terrain."));
    system.registerClass(terrain);

    // The patch shape and DensityMap classes are registered with a description only and no
    // methods.
    ScriptClass* patch = classes.define("TerrainPatchShape", "Shape");
    patch->description = "A shape drawing one patch of a terrain.";
    system.registerClass(patch);

    // Only detail layers get the mode setters, region sums and file functions; the functions
    // themselves ignore other callers.
    ScriptClass* detail = classes.define("TerrainDetailTransformGroup", "TransformGroup");
    detail->description = "A terrain detail layer: cells near the camera drawn from channels of a density map, "
                          "which scripts read, change and save.";
    detail->addMethod(Method("setDensityNewTypeIndexMode", setDensityNewTypeIndexMode, {ScriptInteger}, none)
                          .doc("mode", "1: writes leave the type index; 2: they set type index 0; other: they set "
                                       "the layer's own."));
    detail->addMethod(Method("setDensityTypeIndexCompareMode", setDensityTypeIndexCompareMode, {ScriptInteger}, none)
                          .doc("mode", "1: every pixel counts in sums; other: only pixels of the layer's own type "
                                       "index."));
    detail->addMethod(Method("setDensityReturnValueShift", setDensityReturnValueShift, {ScriptInteger}, none)
                          .doc("shift", "Added to each counted pixel's value before it is summed (at least 0)."));
    detail->addMethod(Method("setDensityMaskParams", setDensityMaskParams, {ScriptString, ScriptInteger}, none)
                          .doc("compare value", "The mask test of masked writes: \"greater\" passes mask values "
                                                "above the value, anything else equal ones."));
    detail->addMethod(Method("getDensityRegion", getDensityRegion,
                             {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptInteger, ScriptInteger},
                             {ScriptInteger})
                          .doc("x z width height firstChannel numChannels",
                               "Sum over a rectangle of density-map pixels; rows and columns past the border count "
                               "the border again."));
    detail->addMethod(Method("getDensityRegionWorld", getDensityRegionWorld,
                             {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptInteger, ScriptInteger},
                             {ScriptInteger})
                          .doc("x z width height firstChannel numChannels",
                               "The same sum over a rectangle given in metres on the terrain."));
    detail->addMethod(Method("saveDensityMapToFile", saveDensityMapToFile, {ScriptString}, {ScriptBoolean})
                          .doc("fileName", "Saves the density map as \".trle\" (the name's extension replaced; "
                                           "without a name the map's own), replacing the file safely; false when "
                                           "it could not be written."));
    detail->addMethod(Method("getDensityMapFileName", getDensityMapFileName, none, {ScriptString})
                          .doc("", "The density map's file name, without its folder."));
    system.registerClass(detail);

    // DensityMap sits under Resource, not under a scene-node class.
    ScriptClass* densityMap = classes.define("DensityMap", "Resource");
    densityMap->description = "A density map shared by the detail layers that draw from it.";
    system.registerClass(densityMap);
}
