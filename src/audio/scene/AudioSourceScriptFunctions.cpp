/*
 * Exposes audio sources to scripts. The AudioSource script class constructs nodes through
 * createAudioSource, which reads the audio services from the class context set at registration.
 * getAudioSourceSample is added to TransformGroup, so any transform group can be asked for its
 * sample id.
 */
#include "audio/scene/AudioSourceScriptFunctions.h"

#include "audio/IAudioServices.h"
#include "audio/Sample.h"
#include "audio/scene/AudioSource.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"

namespace {

Entity* createAudioSource(ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    const char* file = frame.getString(1);
    const float range = frame.getFloat(2, AudioSource::kDefaultRange);
    const float innerRange = frame.getFloat(3, range * AudioSource::kDefaultInnerRangeFactor);
    // A null name or file becomes an empty string. The services come from the context that
    // registerAudioSourceScriptFunctions stores on the class.
    auto* node = new AudioSource(name ? name : "", *frame.contextAs<IAudioServices>());
    node->setUp(file ? file : "", range, innerRange, frame.getFloat(4, 1.0f), frame.getInt(5));
    // Unlinked: destroyed at shutdown unless linked or deleted.
    adoptScenegraphScriptNode(node);
    return node;
}

void getAudioSourceSample(Entity* self, ScriptCallFrame& frame) {
    // The Node class bit is checked before the cast, so entities that are not nodes also answer 0.
    AudioSource* source = self && self->hasClassBits(Node::kClassBit) ? asAudioSource(static_cast<Node*>(self)) : nullptr;
    Sample* sample = source ? source->getSample() : nullptr;
    frame.setInt(0, sample ? sample->getId() : 0);
}

}  // namespace

void registerAudioSourceScriptFunctions(IScriptSystem& system, IAudioServices& services) {
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();
    // Every transform group answers, audio sources with their sample.
    ScriptClass* transformGroup = classes.define("TransformGroup", "RawTransformGroup");
    transformGroup->addMethod(Method("getAudioSourceSample", getAudioSourceSample, {}, {ScriptInteger}).doc("", "The id of an audio source's sample; 0 for other nodes."));
    system.registerClass(transformGroup);

    // Defined after TransformGroup, its parent class, which is defined just above.
    ScriptClass* audioSource = classes.define("AudioSource", "TransformGroup", createAudioSource);
    // createAudioSource reads this back through contextAs, so it must be set before scripts
    // construct the class.
    audioSource->context = &services;
    audioSource->constructorArguments = "name file range innerRange volume loops";
    audioSource->description = "A node that plays a 3-D sound where it stands, heard within its range (metres); "
                               "createAudioSource makes an unlinked one.";
    system.registerClass(audioSource);
}
