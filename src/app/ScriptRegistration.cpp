/*
 * Registers every layer's script functions in a fixed order. Before each group, an optional
 * listener is told that group's title, so the listener sees functions grouped by title. The
 * start-up set runs from core functions through HTTP. The application-level set adds application
 * and display, console and screenshots. Groups that need engine state are handed the
 * EngineManager; the rest receive only the script system.
 */
#include "app/ScriptRegistration.h"

#include "app/ApplicationScriptFunctions.h"
#include "app/EngineManager.h"
#include "audio/AudioScriptFunctions.h"
#include "audio/scene/AudioSourceScriptFunctions.h"
#include "input/InputScriptFunctions.h"
#include "net/NetScriptFunctions.h"
#include "physics/PhysicsScriptFunctions.h"
#include "render/TextScriptFunctions.h"
#include "scenegraph/animation/CharacterSetScriptFunctions.h"
#include "scenegraph/effects/EffectsScriptFunctions.h"
#include "render/scene/RendererScriptFunctions.h"
#include "render/shader/ShaderScriptFunctions.h"
#include "scenegraph/SceneLoaderScriptFunctions.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "scenegraph/nav/NavigationScriptFunctions.h"
#include "scenegraph/nav/SplineScriptFunctions.h"
#include "script/CoreScriptFunctions.h"
#include "terrain/FoliageScriptFunctions.h"
#include "terrain/FoliageScriptFunctions.h"
#include "terrain/TerrainScriptFunctions.h"

namespace {
// With no listener, as in the engine's own calls that use the default argument, titles are dropped
// and only registration happens.
void group(IScriptGroupListener* listener, const char* title) {
    if (listener) listener->beginGroup(title);
}
}  // namespace

void registerStartupScriptFunctions(IScriptSystem& system, EngineManager& engine, HttpScriptFunctions& http,
                                    IScriptGroupListener* listener) {
    // Each title is announced immediately before its register call, so a listener can file every
    // function that follows under it until the next title.
    group(listener, "Entities, XML files and general functions");
    registerCoreScriptFunctions(system);
    group(listener, "Scene graph");
    registerScenegraphScriptFunctions(system);
    group(listener, "Animation");
    registerCharacterSetScriptFunctions(system);
    group(listener, "Curves");
    registerSplineScriptFunctions(system);
    group(listener, "Navigation");
    registerNavigationScriptFunctions(system);
    group(listener, "Particle systems and precipitation");
    registerEffectsScriptFunctions(system);
    group(listener, "Scene files");
    registerSceneLoaderScriptFunctions(system, engine);
    group(listener, "Physics");
    registerPhysicsScriptFunctions(system, engine);
    group(listener, "Sound");
    registerAudioScriptFunctions(system, engine);
    group(listener, "Scene sounds");
    registerAudioSourceScriptFunctions(system, engine);
    group(listener, "Terrain");
    registerTerrainScriptFunctions(system);
    group(listener, "Foliage");
    registerFoliageScriptFunctions(system, engine);
    group(listener, "Text and overlays");
    registerTextScriptFunctions(system, engine);
    group(listener, "Materials");
    registerShaderScriptFunctions(system);
    group(listener, "Rendering");
    registerRendererScriptFunctions(system, engine);
    group(listener, "Settings, timers and files");
    registerEngineScriptFunctions(system);
    group(listener, "Input");
    registerInputScriptFunctions(system, engine);
    group(listener, "HTTP");
    // HTTP functions come from the object passed in, not from a free function like the other
    // groups.
    http.registerWith(system);
}

void registerApplicationLevelScriptFunctions(IScriptSystem& system, EngineManager& engine, Console* console,
                                             IScriptGroupListener* listener) {
    group(listener, "Application and display");
    registerApplicationScriptFunctions(system);
    group(listener, "Console");
    // The console pointer is passed on unchanged, null included.
    registerConsoleScriptFunctions(system, console);
    group(listener, "Screenshots");
    registerImageScriptFunctions(system, engine);
}
