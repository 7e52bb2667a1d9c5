/*
 * Keeps named resources in one map and creates missing ones through per-type loaders. load looks
 * up the name and either brings an existing entry to ready or has the loader create, load and
 * realize a new one; it then gives the caller a reference. release takes a reference back and, on
 * the last one, unrealizes the resource and removes it from the maps before the count drops.
 * m_names maps each entry back to its name, and the manager listens for each entry's deletion, so
 * an object destroyed outside release leaves no stale pointer. Kept resources hold a reference
 * until shutdown.
 */
#include "resource/ResourceManager.h"

#include "base/util/Log.h"
#include "resource/Resource.h"
#include "resource/ResourceLoader.h"

#include <algorithm>

ResourceManager& ResourceManager::instance() {
    static ResourceManager manager;
    return manager;
}

bool ResourceManager::registerLoader(int type, std::unique_ptr<ResourceLoader> owned) {
    if (!owned) return false;
    // The first loader registered for a type wins; the refused loader is destroyed along with its
    // unique_ptr.
    if (m_loaders.count(type)) {
        logger() << "Warning: A loader for resource type " << type << " is already registered\n";
        return false;
    }
    m_loaders[type] = std::move(owned);
    return true;
}

ResourceLoader* ResourceManager::getLoader(int type) const {
    auto it = m_loaders.find(type);
    return it == m_loaders.end() ? nullptr : it->second.get();
}

std::vector<int> ResourceManager::getLoaderTypes() const {
    std::vector<int> types;
    for (const auto& entry : m_loaders) types.push_back(entry.first);
    return types;
}

// Skips load when the resource is already loaded, and skips realize when load already made it
// ready.
bool ResourceManager::bringToReady(Resource* resource) {
    if (resource->isReady()) return true;
    if (!resource->isLoaded() && !resource->load()) return false;
    return resource->isReady() || resource->realize();
}

Resource* ResourceManager::load(const std::string& name, int type, const void* descriptor, bool reportErrors) {
    Resource* result = nullptr;
    auto it = m_resources.find(name);
    if (it != m_resources.end()) {
        Resource* resource = it->second;
        // A name is never shared between types: the existing object stays in place and the caller
        // gets null.
        if (resource->getResourceType() != type) {
            logger() << "Error: Can't load resource: " << name << " with same name but different type\n";
        } else if (bringToReady(resource)) {
            result = resource;
        }
    } else if (m_loading.count(name)) {
        // A resource whose load asks for itself (a script sourcing itself)
        // would otherwise recurse without end.
        logger() << "Error: Can't load resource: " << name << " while it is being loaded\n";
    } else if (ResourceLoader* loader = getLoader(type)) {
        Resource* resource = loader->create(name, descriptor);
        if (resource) {
            m_loading.insert(name);
            // realize only runs if load did not already set ready.
            const bool ready = resource->load() && (resource->isReady() || resource->realize());
            m_loading.erase(name);
            if (ready) {
                // Only a ready resource is entered, so the maps never hold one that failed. The
                // delete listener lets actionPerformed clear the entries if something else
                // destroys the object.
                m_resources[name] = resource;
                m_names[resource] = name;
                resource->addDeleteListener(this);
                result = resource;
            } else {
                // Created but never usable: discarded, so the next load
                // starts again from scratch.
                if (resource->isLoaded()) resource->unload();
                delete resource;
            }
        }
    } else {
        logger() << "No loader found to load resource: " << name << "\n";
    }
    if (!result) {
        if (reportErrors) logger() << "Error: Can't load resource: " << name << "\n";
        return nullptr;
    }
    // A fresh resource starts at count 0 under the loader contract, so this is its first
    // reference.
    result->addRef();
    return result;
}

void ResourceManager::forget(Resource* resource) {
    auto named = m_names.find(resource);
    if (named != m_names.end()) {
        // Uses the stored name, not the entity's current one, and erases the map entry only if it
        // still points to this object.
        auto it = m_resources.find(named->second);
        if (it != m_resources.end() && it->second == resource) m_resources.erase(it);
        m_names.erase(named);
    }
    m_keptResources.erase(std::remove(m_keptResources.begin(), m_keptResources.end(), resource),
                          m_keptResources.end());
    // From here on, no deletion callback reaches the manager for this object.
    resource->removeDeleteListener(this);
}

void ResourceManager::release(Resource* resource) {
    if (!resource) return;
    if (resource->getRefCount() <= 0) {
        logger() << "Error: Resource " << resource->getName() << " released more often than it was loaded\n";
        return;
    }
    // unrealize and forget run while the object certainly still exists, before the final count
    // drop.
    if (resource->getRefCount() == 1) {
        resource->unrealize();
        // The last reference goes now: the name must not outlive the object,
        // whatever unrealize left behind.
        forget(resource);
    }
    resource->release();
}

ResourceManager::ReloadResult ResourceManager::reload(const std::string& name) {
    Resource* resource = find(name);
    if (!resource) return ReloadResult::NotFound;
    // Hold it while it reloads: its loaders may take and give back
    // references of their own.
    resource->addRef();
    bool ok;
    // A custom reloader replaces the whole unrealize, unload, load, realize sequence.
    if (Resource::CustomResourceReloader* reloader = resource->getReloader()) {
        ok = reloader->reload(resource);
    } else {
        resource->unrealize();
        resource->unload();
        ok = resource->load() && (resource->isReady() || resource->realize());
    }
    if (!ok) logger() << "Error: Can't reload resource: " << name << "\n";
    // Goes through the manager's release. If every other holder let go during the reload, this
    // drops the last reference and takes the resource out of the maps.
    release(resource);
    return ok ? ReloadResult::Reloaded : ReloadResult::Failed;
}

void ResourceManager::reloadAll(int type, int& reloaded, int& failed) {
    reloaded = 0;
    failed = 0;
    // Names are gathered first because each reload can change m_resources (loaders may load or
    // release resources), which would invalidate an iterator that is still in use.
    std::vector<std::string> names;
    for (const auto& entry : m_resources)
        if (entry.second->getResourceType() == type) names.push_back(entry.first);
    for (const std::string& name : names) {
        ReloadResult result = reload(name);
        if (result == ReloadResult::Reloaded) ++reloaded;
        if (result == ReloadResult::Failed) ++failed;
    }
}

Resource* ResourceManager::find(const std::string& name) const {
    auto it = m_resources.find(name);
    return it == m_resources.end() ? nullptr : it->second;
}

void ResourceManager::collectAll(std::vector<Resource*>& out) const {
    for (const auto& entry : m_resources) out.push_back(entry.second);
}

void ResourceManager::keep(Resource* resource) {
    if (resource) m_keptResources.push_back(resource);
}

Resource* ResourceManager::loadAndKeep(const std::string& name, int type, const void* descriptor,
                                       bool reportErrors) {
    Resource* resource = load(name, type, descriptor, reportErrors);
    if (!resource) return nullptr;
    const bool kept = std::find(m_keptResources.begin(), m_keptResources.end(), resource) != m_keptResources.end();
    // Example: the first loadAndKeep of a script leaves count 1, held by the kept list; a second
    // call raises it to 2 and gives the extra back, leaving 1. A resource that is held elsewhere
    // but not yet kept keeps the new reference in the list.
    if (kept && resource->getRefCount() > 1)
        resource->release();  // cannot be the last: the kept reference remains
    else
        keep(resource);
    return resource;
}

bool ResourceManager::mayScriptDelete(Entity* entity) const {
    auto* resource = dynamic_cast<Resource*>(entity);
    if (!resource) return true;
    // Only a resource with no references that is also outside the name map may be deleted by a
    // script; every other resource is refused.
    if (resource->getRefCount() == 0 && m_names.count(resource) == 0) return true;
    logger() << "Error: Can't delete resource " << resource->getName()
             << ", it is shared and goes away when its last user releases it\n";
    return false;
}

void ResourceManager::shutdown() {
    std::vector<Resource*> kept;
    // The list is swapped out first because release calls forget, which erases from
    // m_keptResources; that would disturb a loop over the member itself.
    kept.swap(m_keptResources);
    for (Resource* resource : kept) release(resource);
    // What is left has holders that did not give it back; end it anyway.
    while (!m_resources.empty()) {
        Resource* resource = m_resources.begin()->second;
        // forget removes the delete listener first, so delete does not call back into
        // actionPerformed while the map is being emptied.
        forget(resource);
        resource->unrealize();
        if (resource->isLoaded()) resource->unload();
        delete resource;
    }
    // The loaders are destroyed only after the name map is empty.
    m_loaders.clear();
}

void ResourceManager::actionPerformed(Entity* source, ActionEvent event, int, int) {
    if (event != ActionEvent::EntityDeleted) return;
    // Destroyed by another path than release (a holder deleting it): drop
    // every trace so the map never hands out a dead object. Only pointers
    // are compared: the object is half destroyed already.
    auto named = m_names.find(source);
    if (named == m_names.end()) return;
    // The name is looked up here, before m_names loses it.
    auto it = m_resources.find(named->second);
    m_names.erase(named);
    if (it == m_resources.end()) return;
    Resource* resource = it->second;
    m_resources.erase(it);
    // The kept list loses the pointer too, so shutdown will not release it again.
    m_keptResources.erase(std::remove(m_keptResources.begin(), m_keptResources.end(), resource),
                          m_keptResources.end());
}
