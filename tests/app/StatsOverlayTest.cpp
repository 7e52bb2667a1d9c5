// The statistics pages' texts for fixed counters, and F8's order.
#include "app/FrameGraph.h"
#include "app/stats/AnimationStats.h"
#include "app/stats/EffectsStats.h"
#include "app/stats/PhysicsStatsPage.h"
#include "physics/PhysicsStats.h"
#include "app/stats/RenderStats.h"
#include "app/stats/StatsOverlayStack.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"
#include "scenegraph/effects/ParticleSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(StatsOverlay, RenderPageText) {
    RenderStatistics s;
    s.objects = 3;
    s.materials = 2;
    s.lights = 4;
    s.vertexBuffers = 5;
    s.triangles = 1200;
    s.vertices = 3600;
    s.detailCellsUploaded = 1;
    s.detailCellsTotal = 9;
    s.shadowMaps = 2;
    s.shadowDrawCalls = 14;
    RenderStats::Memory memory;
    // A megabyte here is 1048576 bytes, so the page shows 3.00, 0.50 and 0.25 MB with two decimals
    // and a total of 3.75.
    memory.textures = 3 * 1048576;
    memory.vertexBuffers = 1048576 / 2;
    memory.indexBuffers = 1048576 / 4;
    RenderDeviceCounters device;
    device.drawCalls = 11;
    device.stateChanges = 40;
    device.shaderBinds = 6;
    device.textureBinds = 9;
    // Lights/Object is 4 / 3 shown with one decimal as 1.3; the foliage counts are 0 because those
    // fields are left unset.
    EXPECT_EQ(RenderStats::text(s, memory, 7, device),
              "Render stats\n\nObjects   3\nMaterials 2\nLights    4\nLights/Object 1.3\n"
              "Rendered VBs       5\nRendered triangles 1200\nRendered vertices  3600\n\n"
              "Textures          3.00 MB\nVertex buffers    0.50 MB\nIndex buffers     0.25 MB\n"
              "Total VRAM        3.75 MB\n\nShaders built: 7\n\n"
              "Uploaded detail cells  1  Total 9\nUploaded foliage cells 0  Total 0\n"
              "Shadow maps 2  Draw calls 14\n"
              "\nDraw calls 11\nState changes 40\nShader binds 6\nTexture binds 9\n");
    // No objects: the ratio is 0, not a division.
    EXPECT_NE(RenderStats::text(RenderStatistics(), RenderStats::Memory(), 0, device).find("Lights/Object 0\n"),
              std::string::npos);
}

TEST(StatsOverlay, AnimationAndEffectsPages) {
    // With no character sets or particle systems alive, these pages show only their headers and a
    // zero count.
    EXPECT_EQ(AnimationStats::text(), "Animation stats\n\n");
    EXPECT_EQ(EffectsStats::text(), "Effects stats\n\nParticle systems: 0\n\n");
    {
        // Only the name, the infinite lifespan and the gravity are set; the other figures in the
        // expected text come from the desc's defaults.
        ParticleSystemDesc d;
        d.name = "smoke";
        d.lifespanInfinite = true;
        d.gravity = Vector3(0, -2, 0);
        RefPtr<ParticleSystem> smoke(new ParticleSystem(d, nullptr));
        EXPECT_EQ(EffectsStats::text(),
                  "Effects stats\n\nParticle systems: 1\n\n"
                  "Particles: 0/1000 Rate: 0.1 (particles/ms) LifeSpan: Infinite Z-Sort: false\n"
                  "Speed: 0.001 NormalSpeed: 1 TangentSpeed: 0 Gravity: 0 -2 0 Air: 0 0 0\n");
        // The listing starts each line with the system's id, so the expected text is built from
        // getId().
        EXPECT_EQ(EffectsStats::listParticleSystems(),
                  "Particle systems: 1\n" + std::to_string(smoke->getId()) +
                      " 'smoke' particles 0/1000 emitter 0 emitting true\n");
    }

    // Eight nodes, and each clip has one track per node holding a single translation keyframe.
    TransformGroup root("root");
    std::vector<TransformGroup*> nodes;
    for (int i = 0; i < 8; ++i) {
        auto* node = new TransformGroup("n" + std::to_string(i));
        root.addChild(node);
        nodes.push_back(node);
    }
    RefPtr<CharacterSet> set(new CharacterSet("walker"));
    for (const char* name : {"walk", "run"}) {
        auto clip = std::make_unique<Clip>(name, 1500.0f);
        for (int i = 0; i < 8; ++i) {
            ClipTrack track(i);
            Keyframe key;
            key.flags = Keyframe::TRANSLATION;
            track.addKeyframe(key);
            track.finish();
            clip->addTrack(std::move(track));
        }
        set->addClip(std::move(clip));
    }
    ASSERT_TRUE(set->bindNodes(nodes));
    set->assignClip(*set->getTrack(0), 1);
    // The transform list breaks after seven names, and n7 continues on the next line after ", ".
    EXPECT_EQ(AnimationStats::text(),
              "Animation stats\n\nwalker (active2/2)\n"
              " Transforms: n0, n1, n2, n3, n4, n5, n6\n , n7\n"
              " Clips: walk (1500 ms)\n, run (1500 ms)\n");
    set->unbindAll();
}

TEST(StatsOverlay, F8StepsThroughThePagesAndBackToNone) {
    // Position 0 means no page, 1 the render page and 2 the physics page; each nextOverlay moves
    // one step and wraps from the last page back to 0.
    StatsOverlayStack stack;
    PhysicsStats physicsStats;
    auto physics = std::make_unique<PhysicsStatsPage>(&physicsStats);
    PhysicsStatsPage* page = physics.get();
    stack.addOverlay(std::make_unique<RenderStats>());
    stack.addOverlay(std::move(physics));
    StatsContext context;  // no font: texts are only recorded
    std::vector<int> seen;
    for (int press = 0; press < 3; ++press) {
        stack.nextOverlay();
        seen.push_back(stack.getPosition());
        stack.drawCurrent(context);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
    // The physics page asked for data and shows nothing until they come.
    EXPECT_TRUE(physicsStats.requested);
    EXPECT_TRUE(page->getDrawnTexts().empty());
    physicsStats.available = true;
    physicsStats.summaryText = "Bodies 3";
    // Two presses from 0 lead back to position 2, the physics page, which now has data to draw.
    stack.nextOverlay();
    stack.nextOverlay();
    stack.drawCurrent(context);
    // The summary text is the second of the physics page's four drawn texts.
    ASSERT_EQ(page->getDrawnTexts().size(), 4u);
    EXPECT_EQ(page->getDrawnTexts()[1], "Bodies 3");
    stack.clear();
    EXPECT_EQ(stack.getNumOverlays(), 0);
    EXPECT_EQ(stack.getPosition(), 2);  // only F8 moves it
    stack.drawCurrent(context);          // nothing there: nothing drawn
}

TEST(FrameGraph, BarsStackTheFramePartsOldestLeft) {
    FrameGraph graph;
    // The arguments are update, render, swap and limiter times in milliseconds; the first bar
    // makes 3 lines and the 100 ms bar 1, and the 2 marks make 6 lines in all.
    graph.record(5.0f, 10.0f, 0.0f, 1.0f);  // no swap time: no swap segment
    graph.record(100.0f, 0.0f, 0.0f, 0.0f);  // clipped at the top
    graph.build();
    ASSERT_EQ(graph.getLineCount(), 3 + 1 + 2);
    const std::vector<float>& p = graph.getPositions();
    const float perMs = FrameGraph::kHeight / FrameGraph::kTopMs;
    // First bar: update 0..5, render 5..15, limiter 15..16 (ms), at the
    // second-to-last slot.
    EXPECT_FLOAT_EQ(p[0], (FrameGraph::kFrames - 2 + 0.5f) / FrameGraph::kFrames);
    EXPECT_FLOAT_EQ(p[4], 5.0f * perMs);
    EXPECT_FLOAT_EQ(p[6 + 4], 15.0f * perMs);
    EXPECT_FLOAT_EQ(p[12 + 4], 16.0f * perMs);
    // 100 ms exceeds kTopMs, so the bar is cut at kHeight.
    EXPECT_FLOAT_EQ(p[18 + 4], FrameGraph::kHeight);  // 100 ms stops at the top
    EXPECT_FLOAT_EQ(p[24 + 1], 16.7f * perMs);         // the marks
}

}  // namespace
