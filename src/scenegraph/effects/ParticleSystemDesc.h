#pragma once
#include "base/3d/Vector3.h"

#include <string>

class Shape;

// What a particle system is made from (scene files, copies). Times are
// milliseconds, lengths scene units, speeds units per millisecond.
struct ParticleSystemDesc {
    // Emission from the triangles of the emitter shape's mesh: the kind
    // every system uses.
    static constexpr int kEmitterMesh = 3;
    // The most particles one system keeps; larger counts are clamped.
    static constexpr unsigned kMaxCountLimit = 1000000;

    int emitterKind = 0;
    std::string name = "unnamed";
    unsigned maxCount = 1000;
    float rate = 0.1f;  // particles per millisecond
    float lifespan = 1000.0f;
    bool lifespanInfinite = false;
    float spriteScaleX = 0.5f;
    float spriteScaleY = 0.5f;
    float speed = 0.001f;
    float speedRandom = 0.0f;
    Vector3 gravity;  // applied as gravity x dt / 100000 per step
    Vector3 air;      // velocity added every step; the system keeps it x 10^-6
    bool depthSort = false;
    bool buildTangents = false;
    float blendFactor = 0.35f;
    float blendInFactor = 0.2f;   // fade-in as a fraction of the life span
    float blendOutFactor = 0.8f;  // fade-out start as a fraction of the life span
    float spriteScaleXGain = 0.0f;  // growth per millisecond
    float spriteScaleYGain = 0.0f;
    float emitterShapeVelocityScale = 0.0f;
    float normalSpeed = 1.0f;
    float tangentSpeed = 0.0f;
    Shape* emitterShape = nullptr;  // not owned

    // Negative or non-finite rate, lifespan and sprite sizes become 0, other
    // non-finite values 0 and a maxCount above the limit the limit, each
    // with a warning naming the system and the attribute.
    void sanitize();
};
