#pragma once

class DebugLineList;
class IRenderDevice;
class TerrainShaders;

// What terrains and their detail layers need of the engine (EngineManager
// implements it; tests hand in their own).
class ITerrainServices {
public:
    virtual ~ITerrainServices() = default;
    // Null without a window (tools, tests): nothing gets buffers.
    virtual IRenderDevice* getRenderDevice() const = 0;
    // The shared terrain shaders; null before the renderer exists.
    virtual TerrainShaders* getTerrainShaders() = 0;
    // Scales every terrain's max LOD distance (1 by default).
    virtual float getTerrainLodDistanceCoeff() const = 0;
    // Scales the detail and foliage layers' view distances, read when a
    // layer is made (1 by default).
    virtual float getFoliageViewDistanceCoeff() const = 0;
    // The clock dynamic LOD colour textures are uploaded by (milliseconds).
    virtual float getTerrainClockMs() const = 0;
    // The renderer's frame number (a terrain does its per-frame work once
    // however many views reach it).
    virtual unsigned getRenderFrame() const = 0;
    // The debug lines patch outlines go to; null while the terrain debug
    // view is off.
    virtual DebugLineList* getTerrainDebugLines() = 0;
    // The engine-wide switch of foliage growth (on unless turned off).
    virtual bool isFoliageGrowthOn() const { return true; }
    // The debug lines foliage cell bounds go to; null while that view is off.
    virtual DebugLineList* getFoliageDebugLines() { return nullptr; }
};
