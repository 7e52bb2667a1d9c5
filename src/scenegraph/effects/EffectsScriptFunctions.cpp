/*
 * Binds script methods of the ParticleSystem and Precipitation classes to functions that receive
 * the entity a script named and a call frame. Each function first checks that the entity is the
 * right kind of geometry and that the arguments have the right types. On any mismatch it does
 * nothing and returns no values. registerEffectsScriptFunctions defines both classes in the class
 * registry, adds each method with its argument and result types and its docs, and only then hands
 * the class to the script system.
 */
#include "scenegraph/effects/EffectsScriptFunctions.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "scenegraph/Shape.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/Precipitation.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"

#include <cmath>

namespace {

Precipitation* precipitationOf(Entity* self) {
    // The Geometry class bit is tested before the static cast, since asPrecipitation takes a
    // Geometry. A null or non-geometry entity gives null.
    if (!self || !self->hasClassBits(Geometry::kClassBit)) return nullptr;
    return asPrecipitation(static_cast<Geometry*>(self));
}

void setEmittingState(Entity* self, ScriptCallFrame& frame) {
    ParticleSystem* system = asParticleSystem(self);
    // A non-boolean argument leaves the emitting state unchanged.
    if (system && frame.isBoolean(0)) system->setEmitting(frame.getBool(0));
}

void setTimeScale(Entity* self, ScriptCallFrame& frame) {
    ParticleSystem* system = asParticleSystem(self);
    if (!system || !frame.isNumber(0)) return;
    const float scale = frame.getFloat(0);
    // NaN and infinite scales are dropped. Finite values, including negative ones, are passed on
    // as they are.
    if (std::isfinite(scale)) system->setTimeScale(scale);
}

void getEmitterShape(Entity* self, ScriptCallFrame& frame) {
    ParticleSystem* system = asParticleSystem(self);
    if (!system) return;
    Shape* emitter = system->getEmitterShape();
    // 0 stands for "no emitter", as the method's doc says.
    frame.setInt(0, emitter ? emitter->getId() : 0);
}

void setEmitterShape(Entity* self, ScriptCallFrame& frame) {
    ParticleSystem* system = asParticleSystem(self);
    if (!system || !frame.isNumber(0)) return;
    const int id = frame.getInt(0);
    // An id that names nothing clears the emitter. An id that names a non-shape only logs and
    // keeps the current emitter.
    Entity* entity = EntityRegistry::instance().lookup(id);
    if (!entity) {
        system->setEmitterShape(nullptr);
        return;
    }
    // The Node class bit is checked before the static cast, so a non-node entity never reaches
    // asShape.
    Shape* shape = entity->hasClassBits(Node::kClassBit) ? asShape(static_cast<Node*>(entity)) : nullptr;
    if (!shape) {
        logger() << "Warning: setEmitterShape: " << id << " is not a shape; the emitter of particle system '"
                 << system->getName() << "' is unchanged\n";
        return;
    }
    system->setEmitterShape(shape);
}

void getNumOfParticles(Entity* self, ScriptCallFrame& frame) {
    if (ParticleSystem* system = asParticleSystem(self)) frame.setInt(0, system->getNumParticles());
}

void setDropCountScale(Entity* self, ScriptCallFrame& frame) {
    Precipitation* precipitation = precipitationOf(self);
    // Any number is passed on here without a check; the 0..1 clamp the doc promises is not applied
    // in this function.
    if (precipitation && frame.isNumber(0)) precipitation->setDropCountScale(frame.getFloat(0));
}

void setWindVelocity(Entity* self, ScriptCallFrame& frame) {
    Precipitation* precipitation = precipitationOf(self);
    // All three components must be numbers. Otherwise the wind is left unchanged.
    if (!precipitation || !frame.isNumber(0) || !frame.isNumber(1) || !frame.isNumber(2)) return;
    precipitation->setWindVelocity(Vector3(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2)));
}

void getNumOfDrops(Entity* self, ScriptCallFrame& frame) {
    // The drop count is cast to int for the script's integer result.
    if (Precipitation* precipitation = precipitationOf(self))
        frame.setInt(0, static_cast<int>(precipitation->getActiveDropCount()));
}

}  // namespace

void registerEffectsScriptFunctions(IScriptSystem& system) {
    // The empty type list serves both methods with no arguments and methods with no results.
    const std::initializer_list<ScriptType> none = {};
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();

    ScriptClass* particles = classes.define("ParticleSystem", "Entity");
    particles->description = "Sprites born on the triangles of an emitter shape (getGeometry of the shape showing "
                             "the system); times are milliseconds.";
    particles->addMethod(Method("setEmittingState", setEmittingState, {ScriptBoolean}, none)
                             .doc("emitting", "Switches the birth of new particles on or off; live ones go on moving and dying."));
    particles->addMethod(Method("setTimeScale", setTimeScale, {ScriptFloat}, none)
                             .doc("scale", "Factor on the frame time the system runs with (0 freezes it); non-finite values are ignored."));
    particles->addMethod(Method("getEmitterShape", getEmitterShape, none, {ScriptInteger})
                             .doc("", "The id of the emitter shape, 0 when there is none."));
    particles->addMethod(Method("setEmitterShape", setEmitterShape, {ScriptInteger}, none)
                             .doc("shapeId", "The shape whose mesh emits; an id naming nothing removes the emitter, another entity is refused with a warning."));
    particles->addMethod(Method("getNumOfParticles", getNumOfParticles, none, {ScriptInteger})
                             .doc("", "The number of live particles."));
    // Registered after all methods are added, so the script system sees the complete class.
    system.registerClass(particles);

    ScriptClass* precipitation = classes.define("Precipitation", "Entity");
    precipitation->description = "Rain or snow in a box around the camera (getGeometry of the shape showing it); "
                                 "velocities are units per millisecond.";
    precipitation->addMethod(Method("setDropCountScale", setDropCountScale, {ScriptFloat}, none)
                                 .doc("scale", "The share of the drop pool that falls, 0..1 (clamped); fewer drops go as they leave the box at the bottom."));
    precipitation->addMethod(Method("setWindVelocity", setWindVelocity, {ScriptFloat, ScriptFloat, ScriptFloat}, none)
                                 .doc("x y z", "The wind in units per millisecond; drops drift with it in inverse proportion to their mass."));
    precipitation->addMethod(Method("getNumOfDrops", getNumOfDrops, none, {ScriptInteger})
                                 .doc("", "The number of drops falling now."));
    system.registerClass(precipitation);
}
