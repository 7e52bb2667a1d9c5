/*
 * Binds the script classes Sample and StreamedSample to the audio system.
 * registerAudioScriptFunctions defines each class with a factory, a context pointing at the audio
 * services and its documented methods. Each method is a free function that receives the object and
 * the call frame. Every method first casts the object to its expected class and does nothing when
 * the cast fails, and setters also ignore non-numeric arguments. Getters write their results back
 * into the frame with setFloat, and the effect and filter calls act on the sample's source, doing
 * nothing when the sample has none.
 */
#include "audio/AudioScriptFunctions.h"

#include "audio/FilterParameters.h"
#include "audio/IAudioServices.h"
#include "audio/IAudioSource.h"
#include "audio/Sample.h"
#include "audio/StreamedSample.h"
#include "script/CoreScriptFunctions.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"

namespace {

// Dereferences the frame's context as the audio services without a check, so it relies on
// registration having set that context on the class.
IAudioServices& services(const ScriptCallFrame& frame) { return *frame.contextAs<IAudioServices>(); }

// The binding found the method by class name; the cast guards against
// another class of that name.
Sample* asSample(Entity* self) { return dynamic_cast<Sample*>(self); }
// Returns null for any other entity, and every method treats null as a call that does nothing.
StreamedSample* asStreamed(Entity* self) { return dynamic_cast<StreamedSample*>(self); }

// Reads three consecutive numeric arguments starting at `first`. If any of them is not a number,
// `out` is left untouched and the result is false.
bool readVector(const ScriptCallFrame& frame, int first, Vector3& out) {
    if (!frame.isNumber(first) || !frame.isNumber(first + 1) || !frame.isNumber(first + 2)) return false;
    out = Vector3(frame.getFloat(first), frame.getFloat(first + 1), frame.getFloat(first + 2));
    return true;
}

// A sample or streamed sample named by the first argument; destroyed at
// shutdown unless the script deletes it first.
template <typename T>
Entity* createSound(ScriptCallFrame& frame) {
    // A missing name argument becomes an empty name.
    const char* name = frame.getString(0);
    auto* sound = new T(name ? name : "", services(frame));
    adoptScriptObject(sound);
    return sound;
}

// ---- Sample ----------------------------------------------------------------------------------

void loadSample(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    const char* file = frame.getString(0);
    // Needs both a matching object and a file argument; the second argument selects 3-D playback.
    if (sample && file) sample->load(file, frame.getBool(1));
}

void playSample(Entity* self, ScriptCallFrame& frame) {
    // Volume defaults to 1 when it is absent. The offset arrives in milliseconds and is passed on
    // in seconds, so 1500 becomes 1.5.
    if (Sample* sample = asSample(self))
        sample->play(frame.getInt(0), frame.getFloat(1, 1.0f), frame.getFloat(2) / 1000.0f);
}

void stopSample(Entity* self, ScriptCallFrame&) {
    if (Sample* sample = asSample(self)) sample->stop();
}

void setSamplePitch(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    // A non-numeric argument leaves the current pitch as it is.
    if (sample && frame.isNumber(0)) sample->setPitch(frame.getFloat(0));
}

void getSamplePitch(Entity* self, ScriptCallFrame& frame) {
    if (Sample* sample = asSample(self)) frame.setFloat(0, sample->getPitch());
}

void setSampleVolume(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    // A non-numeric argument leaves the current volume as it is.
    if (sample && frame.isNumber(0)) sample->setVolume(frame.getFloat(0));
}

void getSampleVolume(Entity* self, ScriptCallFrame& frame) {
    if (Sample* sample = asSample(self)) frame.setFloat(0, sample->getVolume());
}

void getSampleDuration(Entity* self, ScriptCallFrame& frame) {
    if (Sample* sample = asSample(self)) frame.setFloat(0, sample->getDuration());
}

void setSampleVelocity(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    Vector3 v;
    // The velocity changes only when all three components are numbers.
    if (sample && readVector(frame, 0, v)) sample->setVelocity(v);
}

void getSampleVelocity(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    if (!sample) return;
    // The x, y and z components go to result slots 0, 1 and 2, matching the three floats of the
    // `vec` result list.
    frame.setFloat(0, sample->getVelocity().x);
    frame.setFloat(1, sample->getVelocity().y);
    frame.setFloat(2, sample->getVelocity().z);
}

void enableSampleFX(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    // Without a source, or without a numeric preset, the call is ignored.
    if (sample && sample->getSource() && frame.isNumber(0)) sample->getSource()->enableFX(frame.getInt(0));
}

void disableSampleFX(Entity* self, ScriptCallFrame&) {
    Sample* sample = asSample(self);
    // Like every source call here, this does nothing for a sample without a source.
    if (sample && sample->getSource()) sample->getSource()->disableFX();
}

void enableSampleFilter(Entity* self, ScriptCallFrame& frame) {
    Sample* sample = asSample(self);
    if (!sample || !sample->getSource()) return;
    FilterParameters filter;
    // The type is taken as given, and any gain missing from the call defaults to 1.
    filter.type = frame.getInt(0);
    filter.gain = frame.getFloat(1, 1.0f);
    filter.gainLF = frame.getFloat(2, 1.0f);
    filter.gainHF = frame.getFloat(3, 1.0f);
    sample->getSource()->enableFilter(filter);
}

void disableSampleFilter(Entity* self, ScriptCallFrame&) {
    Sample* sample = asSample(self);
    if (sample && sample->getSource()) sample->getSource()->disableFilter();
}

// ---- StreamedSample --------------------------------------------------------------------------

void loadStreamedSample(Entity* self, ScriptCallFrame& frame) {
    StreamedSample* sample = asStreamed(self);
    const char* file = frame.getString(0);
    if (sample && file) sample->load(file);
}

void playStreamedSample(Entity* self, ScriptCallFrame& frame) {
    // The loop count is passed through unchanged; the registration text below states how it is
    // counted.
    if (StreamedSample* sample = asStreamed(self)) sample->play(frame.getInt(0));
}

void pauseStreamedSample(Entity* self, ScriptCallFrame&) {
    if (StreamedSample* sample = asStreamed(self)) sample->pause();
}

void resumeStreamedSample(Entity* self, ScriptCallFrame&) {
    if (StreamedSample* sample = asStreamed(self)) sample->resume();
}

void stopStreamedSample(Entity* self, ScriptCallFrame&) {
    if (StreamedSample* sample = asStreamed(self)) sample->stop();
}

void setStreamedSampleVolume(Entity* self, ScriptCallFrame& frame) {
    StreamedSample* sample = asStreamed(self);
    // A non-numeric argument leaves the stream's volume unchanged.
    if (sample && frame.isNumber(0)) sample->setVolume(frame.getFloat(0));
}

void getStreamedSampleVolume(Entity* self, ScriptCallFrame& frame) {
    if (StreamedSample* sample = asStreamed(self)) frame.setFloat(0, sample->getVolume());
}

}  // namespace

void registerAudioScriptFunctions(IScriptSystem& system, IAudioServices& audio) {
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();
    // These lists are reused type signatures: the first list given to Method holds the argument
    // types, the second the result types.
    const std::initializer_list<ScriptType> none = {};
    const std::initializer_list<ScriptType> oneFloat = {ScriptFloat};
    const std::initializer_list<ScriptType> vec = {ScriptFloat, ScriptFloat, ScriptFloat};

    // The factory createSound<Sample> runs whenever a script creates one, and the context set next
    // is what services() reads back from the frame.
    ScriptClass* sample = classes.define("Sample", "Entity", createSound<Sample>);
    sample->context = &audio;
    // Names the single argument that createSound reads from slot 0.
    sample->constructorArguments = "name";
    sample->description = "A sound loaded whole into memory; createSample(name) makes one.";
    sample->addMethod(Method("loadSample", loadSample, {ScriptString, ScriptBoolean}, none).doc("file is3D", "Loads a WAV or Ogg Vorbis file; is3D makes it a positioned sound (mono) heard from its place."));
    sample->addMethod(Method("playSample", playSample, {ScriptInteger, ScriptFloat, ScriptFloat}, none).doc("loops volume offset", "Plays the sample: loops 0 repeats forever, any other value plays once; volume 0..1; offset in milliseconds."));
    sample->addMethod(Method("stopSample", stopSample, none, none).doc("", "Stops the sample."));
    sample->addMethod(Method("setSamplePitch", setSamplePitch, oneFloat, none).doc("pitch", "Playback speed factor (1 = as recorded)."));
    sample->addMethod(Method("getSamplePitch", getSamplePitch, none, oneFloat).doc("", "The playback speed factor; 0 when the sample has no voice."));
    sample->addMethod(Method("setSampleVolume", setSampleVolume, oneFloat, none).doc("volume", "Volume 0..1."));
    sample->addMethod(Method("getSampleVolume", getSampleVolume, none, oneFloat).doc("", "The volume; 0 when the sample has no voice."));
    sample->addMethod(Method("getSampleDuration", getSampleDuration, none, oneFloat).doc("", "The length in milliseconds; 0 when nothing is loaded."));
    sample->addMethod(Method("setSampleVelocity", setSampleVelocity, vec, none).doc("x y z", "Velocity in units per second, for the Doppler effect of a 3-D sample."));
    sample->addMethod(Method("getSampleVelocity", getSampleVelocity, none, vec).doc("", "The stored velocity (x, y, z)."));
    sample->addMethod(Method("enableSampleFX", enableSampleFX, {ScriptInteger}, none).doc("preset", "Sends the sample through a reverb preset (1..68, e.g. 3 room, 9 cave, 16 forest)."));
    sample->addMethod(Method("disableSampleFX", disableSampleFX, none, none).doc("", "Removes the reverb."));
    sample->addMethod(Method("enableSampleFilter", enableSampleFilter,
                             {ScriptInteger, ScriptFloat, ScriptFloat, ScriptFloat}, none).doc("type gain gainLF gainHF", "Filters the sample: type 1 low-pass, 2 high-pass, 3 band-pass, with gains 0..1."));
    sample->addMethod(Method("disableSampleFilter", disableSampleFilter, none, none).doc("", "Removes the filter."));
    // The class is registered only after all of its methods have been added.
    system.registerClass(sample);

    // Streamed music follows the same pattern: its own factory, the same context, and seven
    // methods.
    ScriptClass* streamed = classes.define("StreamedSample", "Entity", createSound<StreamedSample>);
    streamed->context = &audio;
    streamed->constructorArguments = "name";
    streamed->description = "Music decoded while it plays; createStreamedSample(name) makes one.";
    streamed->addMethod(Method("loadStreamedSample", loadStreamedSample, {ScriptString}, none).doc("file", "Opens an Ogg Vorbis file to stream (music); nothing is decoded yet."));
    streamed->addMethod(Method("playStreamedSample", playStreamedSample, {ScriptInteger}, none).doc("loops", "Plays the stream: loops 0 repeats forever, n plays it n + 1 times."));
    streamed->addMethod(Method("pauseStreamedSample", pauseStreamedSample, none, none).doc("", "Pauses the stream."));
    streamed->addMethod(Method("resumeStreamedSample", resumeStreamedSample, none, none).doc("", "Goes on from where the stream was paused."));
    streamed->addMethod(Method("stopStreamedSample", stopStreamedSample, none, none).doc("", "Stops the stream; playing again starts from the beginning."));
    streamed->addMethod(Method("setStreamedSampleVolume", setStreamedSampleVolume, oneFloat, none).doc("volume", "Volume 0..1."));
    streamed->addMethod(Method("getStreamedSampleVolume", getStreamedSampleVolume, none, oneFloat).doc("", "The volume; 0 without a voice."));
    system.registerClass(streamed);
}
