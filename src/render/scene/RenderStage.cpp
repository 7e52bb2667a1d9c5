/*
 * Builds the fixed table of eight render stages. Each stage starts from RenderStage's defaults,
 * and only what differs is set here: device state, light mode, light-count filter and material
 * switches. Stages refuse alpha-tested materials unless they opt in. The two derived switches are
 * filled in last, from the finished fields.
 */
#include "render/scene/RenderStage.h"

namespace {

void lightingOff(RenderStage& s) {
    s.switches.ambient = s.switches.diffuse = s.switches.specular = s.switches.normalMapping = false;
    s.switches.fog = s.switches.volumeFog = false;
}

void colourWrites(RenderStage& s, bool r, bool g, bool b, bool a) {
    s.colorWrite[0] = r;
    s.colorWrite[1] = g;
    s.colorWrite[2] = b;
    s.colorWrite[3] = a;
}

void setClearColour(RenderStage& s, float v) {
    for (float& c : s.clearColor) c = v;
}

}  // namespace

RenderStageTable buildRenderStages(bool depthShadowMaps) {
    RenderStageTable t;
    // The default is to refuse alpha-tested materials; each stage that takes them sets the switch
    // back on below.
    for (RenderStage& s : t) s.switches.admitsAlphaTested = false;

    // 0: a queue stage that is never drawn.
    colourWrites(t[0], false, false, false, false);
    t[0].lightMode = RenderStage::LIGHTS_NONE;
    t[0].switches.admitsAlphaTested = true;
    // Stage 0 keeps the default clear flags and blending, but writes no colour and has lighting
    // and fog switched off.
    lightingOff(t[0]);

    // 1: marks the start of the lit part of the frame.
    t[1].type = RenderStage::TYPE_MARKER;

    // 2 and 3: shadow map generation.
    t[2].type = RenderStage::TYPE_SHADOW_MAP;
    t[2].lightMode = RenderStage::LIGHTS_NONE;
    t[2].switches.admitsAlphaTested = true;
    lightingOff(t[2]);
    t[2].switches.depthVis = t[2].switches.projDepthVis = true;
    // Depth-texture shadow maps need only a depth clear and no colour writes. Colour shadow maps
    // instead clear all four channels, alpha included, to 1.0.
    if (depthShadowMaps) {
        t[2].clearFlags = CLEAR_DEPTH;
        colourWrites(t[2], false, false, false, false);
    } else {
        setClearColour(t[2], 1.0f);
    }
    t[3].type = RenderStage::TYPE_SHADOW_MAP;
    t[3].lightMode = RenderStage::LIGHTS_NONE;
    setClearColour(t[3], 1.0f);
    t[3].switches.admitsAlphaTested = true;
    lightingOff(t[3]);
    t[3].switches.depthVis = true;

    // 4: first lit pass.
    t[4].switches.admitsAlphaTested = true;
    t[4].lightCountFilter = RenderStage::FIRST_PASS;

    // 5: further lights, added.
    t[5].clearFlags = 0;
    t[5].depthWrite = false;
    t[5].blending = true;
    t[5].blendSrc = BLEND_ONE;
    t[5].blendDst = BLEND_ONE;
    t[5].lightMode = RenderStage::LIGHTS_PASSES;
    t[5].lightCountFilter = RenderStage::FURTHER_PASSES;
    t[5].switches.admitsAlphaTested = true;
    t[5].switches.ambient = false;

    // 6: refraction (only alpha written).
    t[6].type = RenderStage::TYPE_REFRACTION;
    t[6].clearFlags = 0;
    t[6].depthWrite = false;
    colourWrites(t[6], false, false, false, true);
    t[6].switches.admitsAlphaTested = true;
    lightingOff(t[6]);
    t[6].switches.refractionOnly = true;

    // 7: transparent shapes.
    t[7].clearFlags = 0;
    t[7].depthWrite = false;
    t[7].blending = true;
    t[7].blendSrc = BLEND_SRC_ALPHA;
    t[7].blendDst = BLEND_ONE_MINUS_SRC_ALPHA;
    t[7].lightCountFilter = RenderStage::FIRST_PASS;
    t[7].switches.blendedOnly = true;

    // This runs after every field is set, so the derived switches match the final table. For
    // example, stage 6 writes only alpha, giving writesAllColour false, and stage 5's
    // FURTHER_PASSES filter gives subsequentPass true.
    for (RenderStage& s : t) {
        s.switches.writesAllColour = s.writesAllColour();
        s.switches.subsequentPass = s.lightCountFilter == RenderStage::FURTHER_PASSES;
    }
    return t;
}
