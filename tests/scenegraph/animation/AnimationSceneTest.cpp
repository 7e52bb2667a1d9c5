// Character sets read from scene files: binding by id and by name, track
// order, units, and what the loader makes of broken animation sections.
#include "scenegraph/I3DLoader.h"
#include "scenegraph/SceneLoadServices.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/animation/CharacterSet.h"
#include "scenegraph/animation/CharacterSetDebug.h"
#include "support/FolderFileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each load() writes rig.i3d into a fresh temp folder and loads it through the loader. LogCapture
// collects the loader's messages for the assertions.
class AnimationSceneTest : public ::testing::Test {
protected:

    // A two-bone skeleton and an animation section.
    std::unique_ptr<TransformGroup> load(const std::string& animation) {
        // hips is nodeId 1 at (0,1,0), spine is nodeId 2 as its child, and the caller's text
        // becomes the whole Animation section.
        const std::string xml =
            "<i3D name='rig' version='1.6'><Scene>"
            "<TransformGroup name='hips' nodeId='1' translation='0 1 0'>"
            "<TransformGroup name='spine' nodeId='2'/></TransformGroup>"
            "</Scene><Animation>" + animation + "</Animation></i3D>";
        writeTextFile(dir.file("rig.i3d"), xml);
        // The caller owns the loaded root. The second argument to load is false here.
        return std::unique_ptr<TransformGroup>(loader.load("rig.i3d", false));
    }
    static TransformGroup* node(TransformGroup* root, const char* name) {
        for (Node* c : root->getChildren()) {
            if (c->getName() == name) return asTransformGroup(c);
            if (auto* tg = asTransformGroup(c))
                if (TransformGroup* found = node(tg, name)) return found;
        }
        return nullptr;
    }
    static CharacterSet* setOf(TransformGroup* tg) {
        return tg ? static_cast<CharacterSet*>(tg->getCharacterSet()) : nullptr;
    }

    // Members are initialized in declaration order, and this order is needed: files uses dir, log
    // refers into capture, and loader takes services.
    TempDir dir;
    FolderFileSystem files{dir.path()};
    LogCapture capture;
    const std::string& log = capture.text();
    SceneLoadServices services{nullptr, nullptr, nullptr};
    I3DLoader loader{services};
};

// Both nodes share one set. Track order comes from the first clip, so wave listing node 2 first
// does not change the order. At 500 of 1000 ms, hips moves linearly from y=1 to y=3 and reaches 2,
// and spine's yaw from 0 to 90 degrees reaches 45 degrees, which is pi/4 radians.
TEST_F(AnimationSceneTest, ClipsBindByFirstMentionAndAnimateTheNodesTheyName) {
    auto root = load(
        "<CharacterSets><CharacterSet name='body'>"
        "<Clip name='walk' duration='1000'>"
        "<Keyframes nodeId='1'><Keyframe time='0' translation='0 1 0'/>"
        "<Keyframe time='1000' translation='0 3 0' iptin='linear' iptout='linear'/></Keyframes>"
        "<Keyframes nodeId='2'><Keyframe time='0' rotation='0 0 0' iprout='linear'/>"
        "<Keyframe time='1000' rotation='0 90 0' iprin='linear'/></Keyframes>"
        "</Clip>"
        // Listed in the other order: still spine first for node 2.
        "<Clip name='wave' duration='500'>"
        "<Keyframes nodeId='2'><Keyframe time='0' rotation='0 0 45'/></Keyframes>"
        "<Keyframes nodeId='1'><Keyframe time='0' translation='0 1 0'/></Keyframes>"
        "</Clip></CharacterSet></CharacterSets>");
    ASSERT_NE(root, nullptr) << log;
    TransformGroup* hips = node(root.get(), "hips");
    TransformGroup* spine = node(root.get(), "spine");
    CharacterSet* set = setOf(hips);
    ASSERT_NE(set, nullptr) << log;
    EXPECT_EQ(setOf(spine), set);
    EXPECT_TRUE(set->isReady());
    EXPECT_EQ(set->getNumClips(), 2);
    EXPECT_EQ(set->findClip("wave"), 1);
    EXPECT_FLOAT_EQ(set->getClip(1)->getDuration(), 500.0f);  // milliseconds

    CharacterSet::Track& track = *set->getTrack(0);
    set->assignClip(track, 0);
    set->setEnabled(track, true);
    set->setTime(track, 500);
    // update(0) applies the pose at the set time without advancing it.
    set->update(0);
    EXPECT_FLOAT_EQ(hips->getTranslation().y, 2.0f);
    EXPECT_NEAR(spine->getRotation().y, 3.14159265f / 4, 1e-5);  // degrees in the file, radians here

    // Wave has single keys at time 0, so its pose does not depend on the track time that carries
    // over: spine is at z 45 degrees and hips at y 1.
    set->assignClip(track, 1);
    set->update(0);
    EXPECT_NEAR(spine->getRotation().z, 3.14159265f / 4, 1e-5);
    EXPECT_FLOAT_EQ(hips->getTranslation().y, 1.0f);
}

TEST_F(AnimationSceneTest, BrokenSectionsAreLoggedAndDropped) {
    struct Case {
        const char* name;
        const char* animation;
        const char* message;
        // Spine is never bound in any case. In the bad-keys case only node 1 is animated, so only
        // hips keeps a set.
        bool bound;  // whether the set is still bound afterwards
    } cases[] = {
        {"unknown id",
         "<CharacterSets><CharacterSet name='s'><Clip name='c' duration='10'>"
         "<Keyframes nodeId='9'><Keyframe time='0' translation='1 2 3'/></Keyframes></Clip></CharacterSet></CharacterSets>",
         "CharacterSet s: skipped transform group id 9 not found\n", false},
        {"unknown name",
         "<CharacterSets><CharacterSet name='s'><Clip name='c' duration='10'>"
         "<Keyframes node='tail'><Keyframe time='0' translation='1 2 3'/></Keyframes></Clip></CharacterSet></CharacterSets>",
         "CharacterSet s: skipped transform group tail not found\n", false},
        {"clip lacking a node",
         "<CharacterSets><CharacterSet name='s'><Clip name='a' duration='10'>"
         "<Keyframes nodeId='1'><Keyframe time='0' translation='1 2 3'/></Keyframes>"
         "<Keyframes nodeId='2'><Keyframe time='0' translation='1 2 3'/></Keyframes></Clip>"
         "<Clip name='b' duration='10'><Keyframes nodeId='2'><Keyframe time='0' translation='0 0 0'/></Keyframes>"
         "</Clip><Clip name='empty' duration='10'/></CharacterSet></CharacterSets>",
         "CharacterSet clip failure. All clips must contain the same number of transformations.\n", false},
        {"bad keys",
         "<CharacterSets><CharacterSet name='s'><Clip name='c' duration='10'>"
         "<Keyframes nodeId='1'><Keyframe translation='1 2 3'/><Keyframe time='nan' translation='1 2 3'/>"
         "<Keyframe time='0' translation='inf 0 0'/><Keyframe time='5' translation='1 1 1'/>"
         "<Keyframe time='5' translation='2 2 2'/><Keyframe time='7' rotation='0 0 0'/></Keyframes>"
         "</Clip></CharacterSet></CharacterSets>",
         "Warning: keyframe skipped in clip 'c': it has no time\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so after the loop it holds only the bad-keys load,
        // which the three checks below rely on.
        capture.clear();
        auto root = load(c.animation);
        ASSERT_NE(root, nullptr) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(setOf(node(root.get(), "hips")) != nullptr, c.bound) << log;
        EXPECT_EQ(setOf(node(root.get(), "spine")), nullptr);
    }
    // The bad keys: each reason once, the good key kept.
    EXPECT_NE(log.find("Warning: keyframe skipped in clip 'c': a value is not a finite number\n"), std::string::npos);
    EXPECT_NE(log.find("Error: Can't add keyframe. Time is not strictly monotonic increasing\n"), std::string::npos);
    EXPECT_NE(log.find("Error: Can't add keyframe. Keyframe controls not the same attributes.\n"), std::string::npos);
}

// The console's view of the sets: the listing and the skeleton lines.
TEST_F(AnimationSceneTest, ConsoleListsSetsAndDrawsTheirBones) {
    auto root = load(
        "<CharacterSets><CharacterSet name='body'><Clip name='walk' duration='1000'>"
        "<Keyframes nodeId='1'><Keyframe time='0' translation='0 1 0'/></Keyframes>"
        "<Keyframes nodeId='2'><Keyframe time='0' translation='0 0.5 0'/></Keyframes>"
        "</Clip></CharacterSet></CharacterSets>");
    ASSERT_NE(root, nullptr) << log;
    CharacterSet* set = setOf(node(root.get(), "hips"));
    ASSERT_NE(set, nullptr) << log;
    // Only track 2 gets a clip, and the listing leaves out tracks that have none, such as track 0.
    CharacterSet::Track& track = *set->getTrack(2);
    set->assignClip(track, 0);
    set->setEnabled(track, true);
    track.loop = true;
    set->setTime(track, 250);
    set->update(0);

    const std::string listing = charactersetdebug::describeAll();
    EXPECT_NE(listing.find("\"body\" ready, 2 nodes, 1 clips\n"
                           "  track 2: clip 0 \"walk\", time 250 ms, speed 1, weight 1, loop, enabled"),
              std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("track 0"), std::string::npos) << listing;

    // One bone: hips (0 1 0) to spine half a unit above it.
    DebugLineList lines;
    // The bone runs from hips' world position (0,1,0) to spine, which the pose places 0.5 above it
    // at y 1.5.
    charactersetdebug::addBoneLines(lines);
    ASSERT_EQ(lines.getLineCount(), 1u);
    EXPECT_FLOAT_EQ(lines.getPoints()[0].y, 1.0f);
    EXPECT_FLOAT_EQ(lines.getPoints()[1].y, 1.5f);
}

}  // namespace
