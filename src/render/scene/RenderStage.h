#pragma once
// The fixed render stages of a view: device state, which materials and
// light passes a stage admits, and the feature switches handed to
// materials.

#include "render/device/RenderTypes.h"
#include "render/shader/Material.h"

#include <array>

struct RenderStage {
    enum Type { TYPE_RENDER_QUEUE = 0, TYPE_SHADOW_MAP = 2, TYPE_MARKER = 3, TYPE_REFRACTION = 4 };
    // Light modes: 0 every shape once without lights, 1 per light pass,
    // 2 per light pass and unlit shapes too.
    enum LightMode { LIGHTS_NONE = 0, LIGHTS_PASSES = 1, LIGHTS_PASSES_OR_UNLIT = 2 };
    // Light-count filters: 0 the first pass, 1 the further passes, 2 all.
    enum LightCountFilter { FIRST_PASS = 0, FURTHER_PASSES = 1, ALL_PASSES = 2 };
    static const int kCount = 8;
    static const int kFirstLitStage = 4;

    int type = TYPE_RENDER_QUEUE;
    unsigned clearFlags = CLEAR_COLOR | CLEAR_DEPTH;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float clearDepth = 1.0f;
    int clearStencil = 0;
    bool depthWrite = true;
    bool blending = false;
    int blendSrc = BLEND_SRC_ALPHA;
    int blendDst = BLEND_ONE_MINUS_SRC_ALPHA;
    int depthFunc = COMPARE_LESS_EQUAL;  // COMPARE_ALWAYS: no depth test
    bool colorWrite[4] = {true, true, true, true};
    int lightMode = LIGHTS_PASSES_OR_UNLIT;
    int lightCountFilter = ALL_PASSES;
    int cullMode = CULL_BACK;
    int fillMode = FILL_SOLID;
    // Material admission and feature switches (writesAllColour and
    // subsequentPass follow from the fields above).
    MaterialStageSwitches switches;

    bool writesAllColour() const { return colorWrite[0] && colorWrite[1] && colorWrite[2] && colorWrite[3]; }
};

using RenderStageTable = std::array<RenderStage, RenderStage::kCount>;

// The eight stages in drawing order; shadow stage 2 depends on whether
// shadow maps are depth textures.
RenderStageTable buildRenderStages(bool depthShadowMaps);
