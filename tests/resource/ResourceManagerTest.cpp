/*
 * Tests ResourceManager's naming, sharing, reference counting, reload, keep and shutdown rules
 * against scripted fake resources. On every lifecycle call, each TestResource looks up the Script
 * entry under its own name in g_scripts, both to count the call and to decide whether load or
 * realize fails. A test therefore steers a resource by editing that entry before the manager
 * reaches it. SetUp clears the map and registers a loader for the texture and script types;
 * TearDown's shutdown frees whatever a test left loaded. LogCapture gathers the manager's log so
 * that steps can compare exact messages.
 */
#include "base/util/EntityRegistry.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "resource/Resource.h"
#include "resource/ResourceConsoleCommands.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

class LogCapture : public ILogSink {
public:
    LogCapture() { Log::instance().addSink(this); }
    ~LogCapture() override { Log::instance().removeSink(this); }
    void write(const std::string& text) override { text_ += text; }
    // Swapping hands back only the text written since the last take and leaves the buffer empty
    // for the next step.
    std::string take() {
        std::string t;
        t.swap(text_);
        return t;
    }

private:
    std::string text_;
};

// How the test resource of a name behaves, and what happened to it.
struct Script {
    bool loadFails = false;
    bool realizeFails = false;
    // Lets unrealize leave the resource ready, to show that a last release destroys it regardless
    // of readiness.
    bool unrealizeKeepsReady = false;
    // Runs inside load before the result is set, so a test can re-enter the manager while the
    // resource is mid-load.
    std::function<void()> duringLoad;
    int loads = 0, realizes = 0, unrealizes = 0, unloads = 0, destroyed = 0;
};
// operator[] makes a default Script on first use, so a name nobody set up loads and realizes
// successfully.
std::map<std::string, Script> g_scripts;

class TestResource : public Resource {
public:
    TestResource(const std::string& name, int type) : Resource(name, type, true) {}
    // Counting under the name lets a test check that an object was destroyed exactly once, even
    // after its pointer is gone.
    ~TestResource() override { ++g_scripts[getName()].destroyed; }
    bool load() override {
        Script& s = g_scripts[getName()];
        ++s.loads;
        if (s.duringLoad) s.duringLoad();
        m_loaded = !s.loadFails;
        return m_loaded;
    }
    bool realize() override {
        Script& s = g_scripts[getName()];
        ++s.realizes;
        m_ready = !s.realizeFails;
        return m_ready;
    }
    void unrealize() override {
        Script& s = g_scripts[getName()];
        ++s.unrealizes;
        if (!s.unrealizeKeepsReady) m_ready = false;
    }
    void unload() override {
        ++g_scripts[getName()].unloads;
        m_loaded = false;
    }
};

struct Environment {
    std::string name;
};
class DescResource : public TestResource {
public:
    DescResource(const std::string& name, int type, const Environment& environment)
        : TestResource(name, type), environment(environment.name) {}
    std::string environment;
};

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_scripts.clear();
        // resourcetype::Texture is type 0 and resourcetype::Script is type 3, as listResources
        // prints below; the tests pass these raw numbers.
        manager.registerLoader(resourcetype::Texture,
                               std::make_unique<GenericResourceLoader<TestResource>>(resourcetype::Texture));
        manager.registerLoader(resourcetype::Script,
                               std::make_unique<GenericResourceDescLoader<DescResource, Environment>>(resourcetype::Script));
    }
    void TearDown() override { manager.shutdown(); }

    // The manager is a process-wide singleton whose state outlives each test, so SetUp and
    // TearDown must reset it.
    ResourceManager& manager = ResourceManager::instance();
    // Members are built at fixture construction, so the log sink is registered before SetUp runs.
    LogCapture log;
};

TEST_F(ResourceManagerTest, SharingReleaseAndTypeConflicts) {
    enum Op { Load, Release, Break, Mend };
    struct Step {
        Op op;
        const char* name;
        int type;
        int slot;            // Load: where the result goes; Release: what is released
        int sameAs;          // Load: the slot the result must equal (-1: a new object or null)
        bool null;           // Load: expects null
        int refCount;        // of the object under the name afterwards (-1: none)
        const char* logged;  // exact log text of the step
    };
    // Rows run in order against one manager. For example, row 2 asks for "a" as type 3 while "a"
    // exists as type 0: it gets null and two errors, and the count of "a" stays 2. Type 7 has no
    // loader. After Break, realize of "c" fails, so the load returns null and the name is dropped
    // (-1).
    const Step steps[] = {
        {Load, "a", 0, 0, -1, false, 1, ""},
        {Load, "a", 0, 1, 0, false, 2, ""},
        {Load, "a", 3, 2, -1, true, 2,
         "Error: Can't load resource: a with same name but different type\nError: Can't load resource: a\n"},
        {Release, "a", 0, 1, -1, false, 1, ""},
        {Release, "a", 0, 0, -1, false, -1, ""},
        {Load, "a", 0, 3, -1, false, 1, ""},  // a fresh object
        {Load, "b", 7, 4, -1, true, -1, "No loader found to load resource: b\nError: Can't load resource: b\n"},
        {Break, "c", 0, 0, -1, false, 0, ""},
        {Load, "c", 0, 5, -1, true, -1, "Error: Can't load resource: c\n"},
        {Mend, "c", 0, 0, -1, false, 0, ""},
        {Load, "c", 0, 6, -1, false, 1, ""},  // tried again from scratch
        {Release, "c", 0, 6, -1, false, -1, ""},
        {Release, "a", 0, 3, -1, false, -1, ""},
    };
    // Slots hold each load's result, even null; ids remember each result's id so later fresh
    // objects can be checked against them.
    Resource* slots[8] = {};
    int ids[8] = {};
    int row = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(row++));
        if (step.op == Break || step.op == Mend) {
            // Break and Mend only flip realizeFails, and they skip the refCount and log checks of
            // their row.
            g_scripts[step.name].realizeFails = step.op == Break;
            continue;
        }
        if (step.op == Load) {
            Resource* r = manager.load(step.name, step.type, nullptr, true);
            slots[step.slot] = r;
            EXPECT_EQ(step.null, r == nullptr);
            if (step.sameAs >= 0) {
                EXPECT_EQ(slots[step.sameAs], r);
            } else if (r) {
                // Unused entries of ids are 0, so a new object's id must also differ from 0.
                for (int id : ids) EXPECT_NE(id, r->getId());
            }
            if (r) {
                ids[step.slot] = r->getId();
                // Every non-null load result must already be realized.
                EXPECT_TRUE(r->isReady());
            }
        } else {
            Resource* r = slots[step.slot];
            const int id = r->getId();
            // Read before release, because after the last release the object is destroyed and
            // cannot be asked.
            const bool last = r->getRefCount() == 1;
            manager.release(r);
            if (last) {
                // The id must also be gone from the entity registry once the object is destroyed.
                EXPECT_EQ(nullptr, EntityRegistry::instance().lookup(id));
            }
        }
        // The count of the object the name stands for (-1: none).
        Resource* named = manager.find(step.name);
        EXPECT_EQ(step.refCount, named ? named->getRefCount() : -1);
        // take empties the log, so each row sees only its own messages.
        EXPECT_EQ(step.logged, log.take());
    }
    EXPECT_EQ(0u, manager.getResourceCount());
    // The object whose realize failed, then the one released at the end.
    EXPECT_EQ(2, g_scripts["c"].destroyed);
}

TEST_F(ResourceManagerTest, ReloadKeepsTheObjectAndReportsFailures) {
    using resourcecommands::reload;
    Resource* a = manager.load("a", 0, nullptr, true);
    Resource* memory = manager.load("memory", 0, nullptr, true);
    // With the empty reloader, reload reports success without calling load, as the load count of 1
    // below shows.
    memory->setReloader(std::make_unique<Resource::EmptyResourceReloader>());
    ASSERT_TRUE(a && memory);

    // Reload unloads and loads the same object in place: one unload, a second load, same pointer
    // and unchanged reference count.
    EXPECT_EQ("a reloaded", reload(manager, {"reload", "a"}));
    EXPECT_EQ(2, g_scripts["a"].loads);
    EXPECT_EQ(1, g_scripts["a"].unloads);
    EXPECT_TRUE(a->isReady());
    EXPECT_EQ(1, a->getRefCount());
    EXPECT_EQ(a, manager.find("a"));

    EXPECT_EQ("memory reloaded", reload(manager, {"reload", "memory"}));
    EXPECT_EQ(1, g_scripts["memory"].loads);

    g_scripts["a"].loadFails = true;
    EXPECT_EQ("a could not be reloaded, see the log", reload(manager, {"reload", "a"}));
    EXPECT_EQ("Error: Can't reload resource: a\n", log.take());
    // A failed reload leaves the object unready but still under its name.
    EXPECT_FALSE(a->isReady());
    // Still named; the next load brings it back once the file is mended.
    g_scripts["a"].loadFails = false;
    // This load adds a reference, which the release right after gives back; the first reference is
    // released at the end.
    EXPECT_EQ(a, manager.load("a", 0, nullptr, true));
    EXPECT_TRUE(a->isReady());
    manager.release(a);

    EXPECT_EQ("nothing not found. Execute listResources for a list of all used resources.",
              reload(manager, {"reload", "nothing"}));
    // The argument list includes the command name, so any count other than two gives the help
    // text.
    EXPECT_EQ("Reloads resource with given name", reload(manager, {"reload"}));
    EXPECT_EQ("Reloads resource with given name", reload(manager, {"reload", "a", "b"}));
    manager.release(a);
    manager.release(memory);
}

TEST_F(ResourceManagerTest, ReloadAllAndListResourcesReportWhatIsHeld) {
    Environment environment{"env"};
    Resource* b = manager.load("b", 0, nullptr, true);
    Resource* a = manager.load("a", 0, nullptr, true);
    Resource* s = manager.load("s.lua", 3, &environment, true);
    ASSERT_TRUE(a && b && s);
    EXPECT_EQ("env", static_cast<DescResource*>(s)->environment);
    // The second reference to "a" is not stored; shutdown ends it.
    manager.load("a", 0, nullptr, true);

    // The list is sorted by name, not by load order ("b" was loaded first).
    EXPECT_EQ("Resource List\n"
              "a (type 0 (texture), references 2)\n"
              "b (type 0 (texture), references 1)\n"
              "s.lua (type 3 (script), references 1)\n"
              "Resource types: 0 (texture) 3 (script)\n",
              resourcecommands::listResources(manager, {"listResources"}));

    // The type may be given by name, "Texture" matching the listed "texture", or by number as
    // below. "tex" is not found, so a partial name is not matched.
    EXPECT_EQ("Reloaded 2 resources of type 0 (texture)\n", resourcecommands::reloadAll(manager, {"reloadAll", "Texture"}));
    EXPECT_EQ(2, g_scripts["a"].loads);
    // The texture reload left the script untouched.
    EXPECT_EQ(1, g_scripts["s.lua"].loads);
    g_scripts["s.lua"].loadFails = true;
    EXPECT_EQ("Reloaded 0 resources of type 3 (script), 1 failed (see the log)\n",
              resourcecommands::reloadAll(manager, {"reloadAll", "3"}));
    EXPECT_EQ("Resource type 7 not found. Execute listResources for a list of all known resource types.\n",
              resourcecommands::reloadAll(manager, {"reloadAll", "7"}));
    EXPECT_EQ("Resource type tex not found. Execute listResources for a list of all known resource types.\n",
              resourcecommands::reloadAll(manager, {"reloadAll", "tex"}));
    EXPECT_EQ("Reload all resources with given type", resourcecommands::reloadAll(manager, {"reloadAll"}));
    // Left held on purpose: shutdown ends what holders did not give back.
}

TEST_F(ResourceManagerTest, NameMapNeverKeepsADestroyedResource) {
    // unrealize that leaves the resource ready: the last release still
    // takes the name away with the object.
    g_scripts["sticky"].unrealizeKeepsReady = true;
    Resource* sticky = manager.load("sticky", 0, nullptr, true);
    ASSERT_NE(nullptr, sticky);
    // A single reference, so this release destroys the object and removes its name.
    manager.release(sticky);
    EXPECT_EQ(1, g_scripts["sticky"].destroyed);
    EXPECT_EQ(nullptr, manager.find("sticky"));

    // Destroyed behind the manager's back (a holder deleting it): the map
    // and the kept list forget it at once.
    Resource* kept = manager.load("kept", 0, nullptr, true);
    manager.keep(kept);
    // Deleting directly must remove the object from both the name map and the kept list, as the
    // checks below show.
    delete kept;
    EXPECT_EQ(nullptr, manager.find("kept"));
    EXPECT_TRUE(manager.getKeptResources().empty());
    Resource* again = manager.load("kept", 0, nullptr, true);
    ASSERT_NE(nullptr, again);
    // A second load means the name was really forgotten and a new object was made.
    EXPECT_EQ(2, g_scripts["kept"].loads);
    manager.release(again);

    // A release too many is refused, not a double free.
    Resource* once = manager.load("once", 0, nullptr, true);
    manager.load("once", 0, nullptr, true);
    manager.release(once);
    manager.release(once);
    EXPECT_EQ(1, g_scripts["once"].destroyed);
}

TEST_F(ResourceManagerTest, ScriptDeleteOfASharedResourceIsRefused) {
    Resource* shared = manager.load("shared", 0, nullptr, true);
    ASSERT_NE(nullptr, shared);
    // A resource held through the manager is refused and the reason logged, while a plain Entity
    // that is not a resource may be deleted.
    EXPECT_FALSE(manager.mayScriptDelete(shared));
    EXPECT_EQ("Error: Can't delete resource shared, it is shared and goes away when its last user releases it\n",
              log.take());
    Entity plain("plain", true);
    EXPECT_TRUE(manager.mayScriptDelete(&plain));
    manager.release(shared);
}

TEST_F(ResourceManagerTest, KeepHoldsUntilShutdownAndSelfLoadsDoNotRecurse) {
    g_scripts["loop.lua"].duringLoad = [this] {
        // Loading the same name again from inside its own load returns null with an error; the
        // outer load still succeeds.
        EXPECT_EQ(nullptr, manager.load("loop.lua", 3, nullptr, true));
    };
    Resource* loop = manager.load("loop.lua", 3, nullptr, true);
    ASSERT_NE(nullptr, loop);
    EXPECT_EQ("Error: Can't load resource: loop.lua while it is being loaded\nError: Can't load resource: loop.lua\n",
              log.take());
    EXPECT_EQ(1, loop->getRefCount());
    manager.keep(loop);
    // Sourcing it again holds no further reference; a script that another
    // holder shares is kept as well.
    EXPECT_EQ(loop, manager.loadAndKeep("loop.lua", 3, nullptr, true));
    log.take();
    // loop.lua was already kept, so loadAndKeep adds no reference.
    EXPECT_EQ(1, loop->getRefCount());
    Resource* shared = manager.load("shared.lua", 3, nullptr, true);
    EXPECT_EQ(shared, manager.loadAndKeep("shared.lua", 3, nullptr, true));
    manager.release(shared);
    // loadAndKeep added a reference for the kept list, so releasing the holder's own reference
    // leaves 1.
    EXPECT_EQ(1, shared->getRefCount());
    EXPECT_EQ(2u, manager.getKeptResources().size());

    // A second loader for a type that already has one is refused; its log message is discarded.
    EXPECT_FALSE(manager.registerLoader(resourcetype::Script,
                                        std::make_unique<GenericResourceLoader<TestResource>>(resourcetype::Script)));
    log.take();

    // Shutdown destroys kept resources once each and drops every loader. TearDown calls shutdown
    // again, which must therefore cope with an empty manager.
    manager.shutdown();
    EXPECT_EQ(1, g_scripts["loop.lua"].destroyed);
    EXPECT_EQ(1, g_scripts["shared.lua"].destroyed);
    EXPECT_EQ(0u, manager.getResourceCount());
    EXPECT_EQ(nullptr, manager.getLoader(resourcetype::Texture));
}

}  // namespace
