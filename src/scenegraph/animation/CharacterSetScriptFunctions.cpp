/*
 * Script bindings of the CharacterSet class. Each function reads its arguments from the call
 * frame, finds the set and usually a track, then either changes the set or writes a result into
 * slot 0. Changes go through the set's dirty-tracking setters, except speed and loop, which are
 * written directly. A non-set self, a non-number argument or a track outside 0..3 changes nothing,
 * and getters then report false, 0 or -1. registerCharacterSetScriptFunctions declares each
 * method's argument and result types and hands the class to the script system.
 */
#include "scenegraph/animation/CharacterSetScriptFunctions.h"

#include "scenegraph/animation/CharacterSet.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"

namespace {

// The set and the track of the first argument; null for a track outside
// 0..3 (nothing is done, the result stays nil).
CharacterSet::Track* track(Entity* self, const ScriptCallFrame& frame, CharacterSet*& set) {
    // `set` is written on every path, even when no track comes back.
    set = asCharacterSet(self);
    if (!set || !frame.isNumber(0)) return nullptr;
    // getTrack's range check rejects any index outside 0..3.
    return set->getTrack(frame.getInt(0));
}

void enableAnimTrack(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    // Through setEnabled, so the pose re-evaluates on the next update only when the state actually
    // flips.
    if (CharacterSet::Track* t = track(self, frame, set)) set->setEnabled(*t, true);
}

void disableAnimTrack(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    if (CharacterSet::Track* t = track(self, frame, set)) set->setEnabled(*t, false);
}

void isAnimTrackEnabled(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    frame.setBool(0, t && t->enabled);
}

void setAnimTrackSpeedScale(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    // Assigned directly, with no dirty flag: the speed only shows in the time step of the next
    // update. 0 freezes the time; a negative value runs it backwards.
    if (t && frame.isNumber(1)) t->speedScale = frame.getFloat(1);
}

void setAnimTrackLoopState(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    // Direct as well. With loop on, every later update of the track re-evaluates.
    if (t && frame.isBoolean(1)) t->loop = frame.getBool(1);
}

void setAnimTrackTime(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    if (!t || !frame.isNumber(1)) return;
    set->setTime(*t, frame.getFloat(1));
    // update(0) adds nothing to the time, and evaluates at once when the set is ready and dirty,
    // as a changed time makes it.
    if (frame.getBool(2)) set->update(0.0f);
}

void getAnimTrackTime(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    // The stored time is never wrapped: a looping track 2500 ms into a 1000 ms clip reports 2500.
    frame.setFloat(0, t ? t->time : 0.0f);
}

void getAnimClipDuration(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set = asCharacterSet(self);
    const Clip* clip = set && frame.isNumber(0) ? set->getClip(frame.getInt(0)) : nullptr;
    frame.setFloat(0, clip ? clip->getDuration() : 0.0f);
}

void setAnimTrackBlendWeight(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    if (t && frame.isNumber(1)) set->setBlendWeight(*t, frame.getFloat(1));
}

void getAnimTrackBlendWeight(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    frame.setFloat(0, t ? t->blendWeight : 0.0f);
}

void getAnimClipIndex(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set = asCharacterSet(self);
    const char* name = frame.getString(0);
    // -1 when getString yields null or no clip has the name.
    frame.setInt(0, set && name ? set->findClip(name) : -1);
}

void assignAnimTrackClip(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    if (!t || !frame.isNumber(1)) return;
    const int clip = frame.getInt(1);
    // An index naming no clip is ignored, so the track keeps whatever clip it had.
    if (set->getClip(clip)) set->assignClip(*t, clip);
}

void isAnimTrackClipAssigned(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    frame.setBool(0, t && t->clipAssigned);
}

void getAnimTrackAssignedClip(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    CharacterSet::Track* t = track(self, frame, set);
    // The 0 for a bad track can't be told apart from clip 0. After clearAnimTrackClip this still
    // reports the cleared index.
    frame.setInt(0, t ? t->clip : 0);
}

void clearAnimTrackClip(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set;
    if (CharacterSet::Track* t = track(self, frame, set)) set->clearClip(*t);
}

void getAnimNumOfClips(Entity* self, ScriptCallFrame& frame) {
    CharacterSet* set = asCharacterSet(self);
    frame.setInt(0, set ? set->getNumClips() : 0);
}

}  // namespace

void registerCharacterSetScriptFunctions(IScriptSystem& system) {
    // The empty type list for methods that take or return nothing.
    const std::initializer_list<ScriptType> none = {};
    // Defined with Entity as its base, then filled with methods before the script system receives
    // it.
    ScriptClass* c = ScriptClassRegistry::instance().define("CharacterSet", "Entity");
    c->description = "Plays up to four clips on tracks 0..3 over the nodes it animates (getAnimCharacterSet of an "
                     "animated node); times are milliseconds.";
    // Each Method pairs a script name with its function, argument types and result types; doc
    // names the arguments and describes the method.
    c->addMethod(Method("enableAnimTrack", enableAnimTrack, {ScriptInteger}, none).doc("track", "Lets the track play."));
    c->addMethod(Method("disableAnimTrack", disableAnimTrack, {ScriptInteger}, none).doc("track", "Stops the track from playing (its pose no longer counts)."));
    c->addMethod(Method("isAnimTrackEnabled", isAnimTrackEnabled, {ScriptInteger}, {ScriptBoolean}).doc("track", "Whether the track plays."));
    c->addMethod(Method("setAnimTrackSpeedScale", setAnimTrackSpeedScale, {ScriptInteger, ScriptFloat}, none).doc("track scale", "Playback speed (1 as recorded; negative plays backwards)."));
    c->addMethod(Method("setAnimTrackLoopState", setAnimTrackLoopState, {ScriptInteger, ScriptBoolean}, none).doc("track loop", "Whether the track wraps at the clip's ends."));
    c->addMethod(Method("setAnimTrackTime", setAnimTrackTime, {ScriptInteger, ScriptFloat, ScriptBoolean}, none).doc("track time updateNow", "The track's time in milliseconds; with updateNow the pose is applied at once."));
    c->addMethod(Method("getAnimTrackTime", getAnimTrackTime, {ScriptInteger}, {ScriptFloat}).doc("track", "The track's time in milliseconds."));
    c->addMethod(Method("getAnimClipDuration", getAnimClipDuration, {ScriptInteger}, {ScriptFloat}).doc("clip", "The clip's duration in milliseconds."));
    c->addMethod(Method("setAnimTrackBlendWeight", setAnimTrackBlendWeight, {ScriptInteger, ScriptFloat}, none).doc("track weight", "How much of the clip's pose the track adds (weights need not sum to 1)."));
    c->addMethod(Method("getAnimTrackBlendWeight", getAnimTrackBlendWeight, {ScriptInteger}, {ScriptFloat}).doc("track", "The track's blend weight."));
    c->addMethod(Method("getAnimClipIndex", getAnimClipIndex, {ScriptString}, {ScriptInteger}).doc("name", "The index of the first clip of that name, -1 when none."));
    c->addMethod(Method("assignAnimTrackClip", assignAnimTrackClip, {ScriptInteger, ScriptInteger}, none).doc("track clip", "Puts a clip (by index) on the track."));
    c->addMethod(Method("isAnimTrackClipAssigned", isAnimTrackClipAssigned, {ScriptInteger}, {ScriptBoolean}).doc("track", "Whether the track has a clip."));
    c->addMethod(Method("getAnimTrackAssignedClip", getAnimTrackAssignedClip, {ScriptInteger}, {ScriptInteger}).doc("track", "The index of the track's clip."));
    c->addMethod(Method("clearAnimTrackClip", clearAnimTrackClip, {ScriptInteger}, none).doc("track", "Takes the clip off the track."));
    c->addMethod(Method("getAnimNumOfClips", getAnimNumOfClips, none, {ScriptInteger}).doc("", "The number of clips of the set."));
    // Registered last, once every method has been added.
    system.registerClass(c);
}
