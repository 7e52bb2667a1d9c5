/*
 * Tests entity ids, the registry that resolves them, delete listeners, and reference counting
 * combined with Entity. Ids come from a process-wide counter, so the tests read Entity::peekNextId
 * first and compare offsets from it. Only entities built with true as the second argument are
 * expected to resolve through lookup and appear in describe.
 */
#include "base/util/ActionListener.h"
#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"
#include "base/util/RefCounted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder : ActionListener {
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    // Only EntityDeleted is recorded; any other event is ignored.
    void actionPerformed(Entity* source, ActionEvent event, int, int) override {
        if (event == ActionEvent::EntityDeleted) {
            log.push_back(name);
            // The entity is on its way out: its id no longer resolves.
            stillRegistered = EntityRegistry::instance().lookup(source->getId()) != nullptr;
        }
    }
    std::vector<std::string>& log;
    std::string name;
    // Starts true, so a false afterwards proves the callback ran when the source's id no longer
    // resolved.
    bool stillRegistered = true;
};

struct Shared : RefCounted, Entity {
    explicit Shared(bool* destroyed) : Entity("shared", true), destroyed(destroyed) {}
    // The flag lets the test see that the destructor ran without touching the freed object.
    ~Shared() override { *destroyed = true; }
    bool* destroyed;
};

TEST(Entity, IdsAreNeverReusedAndOnlyRegisteredOnesResolve) {
    const int first = Entity::peekNextId();
    Entity* a = new Entity("a", true);
    Entity* hidden = new Entity("hidden", false);
    Entity* b = new Entity("a", true);  // names need not be unique
    EXPECT_EQ(a->getId(), first);
    // An unregistered entity still takes the next id, so b gets first + 2.
    EXPECT_EQ(hidden->getId(), first + 1);
    EXPECT_EQ(b->getId(), first + 2);
    EXPECT_EQ(EntityRegistry::instance().lookup(a->getId()), a);
    EXPECT_EQ(EntityRegistry::instance().lookup(hidden->getId()), nullptr);

    const std::string listing = EntityRegistry::instance().describe();
    // rfind with position 0 only matches at the start, so this checks the listing's heading.
    EXPECT_EQ(listing.rfind("Registered Entity List\n\n", 0), 0u);
    size_t count = 0;
    for (size_t pos = 0; (pos = listing.find("a (class=Entity)\n", pos)) != std::string::npos; ++pos) ++count;
    EXPECT_EQ(count, 2u);

    const int aId = a->getId();
    delete a;
    delete hidden;
    delete b;
    EXPECT_EQ(EntityRegistry::instance().lookup(aId), nullptr);
    Entity c("c", true);
    // After three deletions the next id is first + 3, so ids of deleted entities are not handed
    // out again.
    EXPECT_EQ(c.getId(), first + 3);
}

TEST(Entity, DeleteListenersRunLastAddedFirstAfterTheIdIsGone) {
    std::vector<std::string> log;
    Recorder a(log, "A"), b(log, "B"), removed(log, "removed");
    Entity* entity = new Entity("e", true);
    entity->addDeleteListener(&a);
    entity->addDeleteListener(&removed);
    entity->addDeleteListener(&b);
    EXPECT_TRUE(entity->removeDeleteListener(&removed));
    // The second removal finds nothing and returns false.
    EXPECT_FALSE(entity->removeDeleteListener(&removed));
    delete entity;
    // Listeners run in the reverse of the order they were added, and the removed one is not
    // called.
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
    EXPECT_FALSE(a.stillRegistered);
}

TEST(Entity, ReleasingTheLastReferenceDestroysTheEntityToo) {
    bool destroyed = false;
    Shared* shared = new Shared(&destroyed);
    const int id = shared->getId();
    // Two addRef calls balanced by two release calls destroy the object, so the test expects a new
    // object to start with no counted references.
    shared->addRef();
    shared->addRef();
    EXPECT_FALSE(shared->release());
    EXPECT_EQ(EntityRegistry::instance().lookup(id), shared);
    EXPECT_TRUE(shared->release());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(EntityRegistry::instance().lookup(id), nullptr);
}

}  // namespace
