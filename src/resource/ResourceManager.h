#pragma once
#include "base/util/ActionListener.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Entity;
class Resource;
class ResourceLoader;

// The single place where resources are requested by name. A known name
// returns the existing object (after checking its type); otherwise the
// loader registered for the type creates it and brings it to ready. The
// manager holds no reference of its own: the last release takes the
// resource out of the name map and destroys it. Main thread only.
class ResourceManager : private ActionListener {
public:
    enum class ReloadResult { NotFound, Reloaded, Failed };

    static ResourceManager& instance();

    // Takes ownership. A second loader for a type is refused (and
    // destroyed): the first stays.
    bool registerLoader(int type, std::unique_ptr<ResourceLoader> loader);
    ResourceLoader* getLoader(int type) const;
    std::vector<int> getLoaderTypes() const;

    // On success the caller owns one reference. Logs, and returns null, when
    // the name is in use with another type, no loader exists for the type or
    // the resource cannot be brought to ready (the generic "Can't load"
    // line only with reportErrors).
    Resource* load(const std::string& name, int type, const void* descriptor, bool reportErrors);
    // Gives one reference back; null is ignored.
    void release(Resource* resource);
    // Reloads in place: every holder keeps the same object. A failed
    // reload is logged and reported.
    ReloadResult reload(const std::string& name);
    // Reloads every resource of a type; counts what was reloaded and what
    // failed.
    void reloadAll(int type, int& reloaded, int& failed);

    Resource* find(const std::string& name) const;
    // Every resource of the name map, in name order.
    void collectAll(std::vector<Resource*>& out) const;
    size_t getResourceCount() const { return m_resources.size(); }

    // Holds the caller's reference until shutdown (start-up scripts and
    // scripts loaded by `source`).
    void keep(Resource* resource);
    const std::vector<Resource*>& getKeptResources() const { return m_keptResources; }
    // Loads and holds for the whole run (start-up scripts, `source`): the
    // reference is kept when this load brought the resource in; a resource
    // kept already gives the extra reference back at once. The result must
    // not be released by the caller.
    Resource* loadAndKeep(const std::string& name, int type, const void* descriptor, bool reportErrors);

    // The script layer asks this before a script `delete` destroys an
    // entity. A resource that has holders belongs to them: deleting it
    // would free it under their feet, so the answer is false (with a log
    // line) and the script must release it through its owner instead.
    bool mayScriptDelete(Entity* entity) const;

    // Releases the kept resources, destroys those still in the map and the
    // loaders. Call at tear-down while the subsystems the resources use
    // still exist.
    void shutdown();

private:
    ResourceManager() = default;
    ~ResourceManager() override = default;

    bool bringToReady(Resource* resource);
    void forget(Resource* resource);
    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    std::map<std::string, Resource*> m_resources;
    // The name each resource of the map was entered under, keyed by its
    // entity part: found again even when it is being destroyed or renamed.
    std::map<const Entity*, std::string> m_names;
    std::map<int, std::unique_ptr<ResourceLoader>> m_loaders;
    std::vector<Resource*> m_keptResources;
    std::set<std::string> m_loading;  // names whose first load is under way
};
