// Audio sources in scenes: the scene element with its defaults, the script
// functions, clone, and the pass that plays them while the camera is in
// range, on the loopback device.
#include "audio/AudioTestSupport.h"
#include "audio/AudioScriptFunctions.h"
#include "audio/IAudioSource.h"
#include "audio/OpenALAudioBaseSource.h"
#include "audio/Sample.h"
#include "audio/scene/AudioSource.h"
#include "audio/scene/AudioSourceElements.h"
#include "audio/scene/AudioSourcePass.h"
#include "audio/scene/AudioSourceScriptFunctions.h"
#include "base/util/EntityRegistry.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "script/CoreScriptFunctions.h"
#include "script/LuaScriptSystem.h"

#include <AL/al.h>
#include <lua.hpp>

namespace {

// Fixture for scene audio sources. It writes two tone files, gives the scene loader a builder for
// audio source elements and keeps a root group that holds the nodes made by makeSource.
class AudioSources : public AudioTest {
protected:
    // chime.wav is written half a second long, which is what the 500 ms duration check on the
    // 'set' element measures.
    void SetUp() override {
        AudioTest::SetUp();
        testsound::WavLayout layout;
        writeWav("hum.wav", layout, testsound::tone(1, 16, 22050, 1.0, 220.0));
        writeWav("chime.wav", layout, testsound::tone(1, 16, 22050, 0.5, 880.0));
        // The handler factory captures this fixture, so each audio source element the loader meets
        // is built with the fixture's audio services.
        loader.setHandler({i3d::K_AUDIOSOURCE}, [this] { return makeAudioSourceElementHandler(services()); });
    }
    void TearDown() override {
        // The root is released before the base fixture's own teardown runs, so the nodes added by
        // makeSource are destroyed first.
        root.reset();
        AudioTest::TearDown();
    }
    // Searches direct children only and returns the first with that name, or nullptr; a grandchild
    // such as 'inside' needs a second call on its parent.
    static Node* child(Node* n, const std::string& name) {
        for (Node* c : n->getChildren())
            if (c->getName() == name) return c;
        return nullptr;
    }
    // Yields 0 when the node is null, has no sample, or its source is not an OpenAL base source.
    static ALuint voiceOf(AudioSource* node) {
        auto* source = node && node->getSample() ? dynamic_cast<OpenALAudioBaseSource*>(node->getSample()->getSource())
                                                 : nullptr;
        return source ? source->getVoice() : 0;
    }
    static float secOffset(AudioSource* node) {
        // Starts at -1 so that a query which leaves the value untouched shows up as -1 rather than
        // as a plausible position.
        ALfloat offset = -1.0f;
        alGetSourcef(voiceOf(node), AL_SEC_OFFSET, &offset);
        return offset;
    }
    AudioSource* makeSource(const std::string& name, const Vector3& at, float range) {
        auto* node = new AudioSource(name, services());
        // The inner range is 0.33 of the range, e.g. 10 gives 3.3, the same as the element
        // defaults; volume is 1 and loop count 0.
        node->setUp(path("hum.wav"), range, range * 0.33f, 1.0f, 0);
        node->setTranslation(at);
        root->addChild(node);
        return node;
    }

    // Declared before loader so that it is constructed first, since members are built in
    // declaration order and the loader takes it in its initialiser.
    SceneLoadServices sceneServices;
    I3DLoader loader{sceneServices};
    std::unique_ptr<TransformGroup> root = std::make_unique<TransformGroup>("root");
};

TEST_F(AudioSources, SceneElementsWithTheirDefaults) {
    writeTextFile(path("scene.i3d"),
                  "<i3D name='t' version='1.6'><Files><File fileId='1' filename='hum.wav'/>"
                  "<File name='bell' filename='chime.wav'/></Files><Scene>"
                  "<AudioSource name='defaults' fileId='1' translation='1 2 3'><TransformGroup name='inside'/>"
                  "</AudioSource>"
                  "<AudioSource name='set' file='bell' range='20' innerRange='5' volume='0.5' loops='2'/>"
                  "<AudioSource name='lost' fileId='9'><TransformGroup name='kept'/></AudioSource>"
                  "</Scene></i3D>");
    std::unique_ptr<TransformGroup> scene(loader.load("scene.i3d", false));
    ASSERT_TRUE(scene) << log.text();
    auto* defaults = asAudioSource(child(scene.get(), "defaults"));
    auto* set = asAudioSource(child(scene.get(), "set"));
    ASSERT_TRUE(defaults && set) << log.text();
    EXPECT_STREQ(defaults->getClassName(), "AudioSource");
    // With no range attribute the range is 10 and the inner range 3.3, that is 10 times the 0.33
    // also used by makeSource.
    EXPECT_FLOAT_EQ(defaults->getRange(), 10.0f);
    EXPECT_FLOAT_EQ(defaults->getInnerRange(), 3.3f);
    EXPECT_FLOAT_EQ(defaults->getVolume(), 1.0f);
    EXPECT_EQ(defaults->getLoops(), 0);
    EXPECT_NE(child(defaults, "inside"), nullptr);
    ASSERT_TRUE(defaults->getSample() && defaults->getSample()->isLoaded());
    // The sample is named after the node with a Sample_ prefix, and its 3D source carries the
    // node's range and inner range.
    EXPECT_EQ(defaults->getSample()->getName(), "Sample_defaults");
    EXPECT_TRUE(defaults->getSample()->is3D());
    EXPECT_FLOAT_EQ(defaults->getSample()->getSource()->getRange(), 10.0f);
    EXPECT_FLOAT_EQ(defaults->getSample()->getSource()->getInnerRange(), 3.3f);
    EXPECT_FALSE(defaults->getSample()->getSource()->isPlaying());
    // The audio bounds are a sphere at the node's translation with the range as radius: centre (1,
    // 2, 3), radius 10.
    const BoundingSphere& sphere = defaults->getWorldBounds(BOUNDS_AUDIO);
    EXPECT_EQ(sphere.center(), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(sphere.radius(), 10.0f);

    EXPECT_FLOAT_EQ(set->getRange(), 20.0f);
    EXPECT_FLOAT_EQ(set->getInnerRange(), 5.0f);
    EXPECT_FLOAT_EQ(set->getVolume(), 0.5f);
    EXPECT_EQ(set->getLoops(), 2);
    // Duration is in milliseconds, so chime.wav's half second reads as 500.
    EXPECT_NEAR(set->getSample()->getDuration(), 500.0f, 0.1f);

    // An unresolved file makes no node; what it held stays in the scene.
    EXPECT_EQ(child(scene.get(), "lost"), nullptr);
    EXPECT_NE(child(scene.get(), "kept"), nullptr);
    EXPECT_EQ(log.count("Warning: AudioSource lost file not found.\n"), 1u) << log.text();
    EXPECT_FALSE(log.contains("Error")) << log.text();
}

// update takes the scene root, the camera position and a time in milliseconds; a source plays
// while the camera is within its range and stops when the camera leaves it.
TEST_F(AudioSources, PlayWhileTheCameraIsInRangeAndRestartOnReturn) {
    AudioSource* near = makeSource("near", Vector3(0, 0, 0), 10.0f);
    AudioSource* hidden = makeSource("hidden", Vector3(0, 0, 0), 10.0f);
    hidden->setVisible(false);
    AudioSource* far = makeSource("far", Vector3(100, 0, 0), 10.0f);
    AudioSourcePass pass;

    // The camera is 20 units from a source of range 10, so nothing starts and nothing is audible.
    pass.update(*root, Vector3(20, 0, 0), 0.0);
    EXPECT_FALSE(near->isStarted());
    EXPECT_TRUE(pass.getAudibleIds().empty());

    // At 5 units near starts; hidden is in range but invisible, and far is 95 units away, beyond
    // its range of 10.
    pass.update(*root, Vector3(5, 0, 0), 100.0);
    EXPECT_TRUE(near->isStarted());
    EXPECT_TRUE(near->getSample()->getSource()->isPlaying());
    EXPECT_FALSE(hidden->isStarted());
    EXPECT_FALSE(far->isStarted());
    EXPECT_EQ(pass.getAudibleIds(), std::vector<int>{near->getId()});
    render(0.4);
    // After 0.4 s of mixing, the voice has advanced that far into hum.wav.
    EXPECT_NEAR(secOffset(near), 0.4f, 0.05f);

    // Moving 1 unit in 100 ms is 10 units per second.
    near->setTranslation(Vector3(1, 0, 0));
    pass.update(*root, Vector3(5, 0, 0), 200.0);
    EXPECT_EQ(near->getSample()->getVelocity(), Vector3(10, 0, 0));
    // The source position follows the node's new translation.
    EXPECT_EQ(near->getSample()->getSource()->getPosition(), Vector3(1, 0, 0));

    // A jump faster than sound is a cut, not motion.
    near->setTranslation(Vector3(-49, 0, 0));
    // 50 units in 50 ms is 1000 units per second; the camera moves along with the node, so the
    // source stays in range at 4 units.
    pass.update(*root, Vector3(-45, 0, 0), 250.0);
    EXPECT_EQ(near->getSample()->getVelocity(), Vector3());
    near->setTranslation(Vector3(1, 0, 0));

    // The camera is 29 units away, beyond the range of 10, so the source is stopped.
    pass.update(*root, Vector3(30, 0, 0), 300.0);
    EXPECT_FALSE(near->isStarted());
    EXPECT_FALSE(near->getSample()->getSource()->isPlaying());

    // Moved while out of range: coming back is no motion.
    near->setTranslation(Vector3(20, 0, 0));
    // The node now sits 5 units from the camera and is in range again, though it moved 19 units
    // since the last audible pass.
    pass.update(*root, Vector3(25, 0, 0), 400.0);
    EXPECT_TRUE(near->getSample()->getSource()->isPlaying());
    EXPECT_NEAR(secOffset(near), 0.0f, 0.01f) << "starts from its beginning again";
    EXPECT_EQ(near->getSample()->getVelocity(), Vector3()) << "no velocity from the time away";

    // Gone between passes: nothing is left behind.
    destroyEntity(near);
    pass.update(*root, Vector3(30, 0, 0), 500.0);
    EXPECT_TRUE(pass.getAudibleIds().empty());
    EXPECT_FALSE(log.contains("AL: error")) << log.text();
}

// run takes a frame time in milliseconds and updates the sources once the frames add up to the 100
// ms step, e.g. 60 then 60; debug spheres for audible sources are drawn on each call that gets a
// line list.
TEST_F(AudioSources, TheRendererStepRunsEveryHundredMillisecondsAndDrawsDebugSpheres) {
    makeSource("near", Vector3(0, 0, 0), 10.0f);
    // run reads the scene from the render context singleton rather than taking a root, so the root
    // is set here and cleared at the end.
    RenderContext::instance().setRootNode(root.get());
    AudioSourcePass pass;
    DebugLineList lines;
    // 60 ms is below the step: there is no update, so nothing is audible and no sphere is drawn.
    pass.run(60.0f, Vector3(1, 0, 0), &lines);
    EXPECT_TRUE(pass.getAudibleIds().empty());
    EXPECT_EQ(lines.getLineCount(), 0u);
    pass.run(60.0f, Vector3(1, 0, 0), &lines);
    EXPECT_EQ(pass.getAudibleIds().size(), 1u);
    EXPECT_GT(lines.getLineCount(), 0u);
    lines.clear();
    // A null line list is accepted, and the next frame draws the sphere again.
    pass.run(16.0f, Vector3(1, 0, 0), nullptr);
    pass.run(16.0f, Vector3(1, 0, 0), &lines);
    EXPECT_GT(lines.getLineCount(), 0u) << "a sphere per audible source on every frame";
    // Resetting the singleton keeps later tests from reaching this root after TearDown has deleted
    // it.
    RenderContext::instance().reset();
}

// Script globals hold entity ids as Lua numbers, with 0 for none. The script makes a node, reads
// its sample, clones the node and then deletes the original's sample.
TEST_F(AudioSources, ScriptFunctionsAndClone) {
    LuaScriptSystem scripts(false);
    registerCoreScriptFunctions(scripts);
    registerScenegraphScriptFunctions(scripts);
    registerAudioScriptFunctions(scripts, services());
    registerAudioSourceScriptFunctions(scripts, services());
    // createAudioSource takes name, file, range, inner range, volume and loop count, here 15, 2,
    // 0.7 and 1, which the clone's checks read back.
    const std::string code =
        "node = createAudioSource('n', '" + path("chime.wav") + "', 15, 2, 0.7, 1)\n"
        "sample = getAudioSourceSample(node)\n"
        "className = getClassName(sample)\n"
        "group = createTransformGroup('g')\n"
        "none = getAudioSourceSample(group)\n"
        "setSampleVolume(sample, 0.4)\n"
        "copy = clone(node, false, false)\n"
        "copySample = getAudioSourceSample(copy)\n"
        "copyVolume = getSampleVolume(copySample)\n"
        "delete(sample)\n"
        "afterDelete = getAudioSourceSample(node)\n";
    scripts.loadBuffer(code.data(), code.size(), "test.lua", nullptr);
    lua_State* L = scripts.getLuaState();
    // lua_tonumber gives 0 for nil or a non-number, so a missing global reads the same as a
    // returned 0.
    auto global = [&](const char* name) {
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    };
    lua_getglobal(L, "className");
    EXPECT_STREQ(lua_tostring(L, -1), "Sample");
    lua_pop(L, 1);
    EXPECT_GT(global("sample"), 0.0);
    EXPECT_EQ(global("none"), 0.0);
    EXPECT_GT(global("copySample"), 0.0);
    // The clone has a sample of its own, with a different id, which still carries the 0.4 volume
    // set on the original's sample.
    EXPECT_NE(global("copySample"), global("sample"));
    EXPECT_FLOAT_EQ(static_cast<float>(global("copyVolume")), 0.4f);
    EXPECT_EQ(global("afterDelete"), 0.0) << "a deleted sample is no longer the node's";
    // Ids from scripts resolve through the entity registry; the entity is taken as a Node and then
    // narrowed to an audio source.
    auto* copy = asAudioSource(static_cast<Node*>(EntityRegistry::instance().lookup(static_cast<int>(global("copy")))));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->getRange(), 15.0f);
    EXPECT_FLOAT_EQ(copy->getInnerRange(), 2.0f);
    EXPECT_EQ(copy->getLoops(), 1);
    EXPECT_FLOAT_EQ(copy->getVolume(), 0.7f);
    // The clone's sample keeps the name derived from the original node 'n'.
    EXPECT_EQ(copy->getSample()->getName(), "Sample_n");
    EXPECT_TRUE(copy->getSample()->isLoaded());
    EXPECT_FLOAT_EQ(copy->getWorldBounds(BOUNDS_AUDIO).radius(), 15.0f);
    EXPECT_FALSE(log.contains("Error")) << log.text();
    // Script-made nodes and objects are destroyed here, and no OpenAL source may be left on the
    // device after them.
    destroyScenegraphScriptNodes();
    destroyScriptObjects();
    EXPECT_EQ(device->getNumSources(), 0);
}

}  // namespace
