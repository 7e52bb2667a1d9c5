/*
 * Implements the reload, reloadAll and listResources console commands on top of a ResourceManager.
 * Each command receives the split command words, calls into the manager and builds the reply text.
 * A wrong word count returns the command's help string instead. describeType formats a type number
 * together with its name when resourcetype knows one.
 */
#include "resource/ResourceConsoleCommands.h"

#include "resource/Resource.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"

#include <algorithm>

namespace resourcecommands {

const char* const kReloadName = "reload";
const char* const kReloadHelp = "Reloads resource with given name";
const char* const kReloadAllName = "reloadAll";
const char* const kReloadAllHelp = "Reload all resources with given type";
const char* const kListResourcesName = "listResources";
const char* const kListResourcesHelp = "Print detailed resource list";

namespace {

// Type 0 gives "0 (texture)"; a number without a name, such as 7, gives just "7".
std::string describeType(int type) {
    const char* name = resourcetype::getName(type);
    return std::to_string(type) + (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

std::string reload(ResourceManager& manager, const std::vector<std::string>& words) {
    // Only the form "reload <name>" is accepted.
    if (words.size() != 2) return kReloadHelp;
    const std::string& name = words[1];
    switch (manager.reload(name)) {
        case ResourceManager::ReloadResult::Reloaded:
            return name + " reloaded";
        case ResourceManager::ReloadResult::Failed:
            return name + " could not be reloaded, see the log";
        case ResourceManager::ReloadResult::NotFound:
            break;
    }
    // NotFound breaks out of the switch and ends here.
    return name + " not found. Execute listResources for a list of all used resources.";
}

std::string reloadAll(ResourceManager& manager, const std::vector<std::string>& words) {
    if (words.size() != 2) return kReloadAllHelp;
    const std::string& argument = words[1];
    const int type = resourcetype::parse(argument.c_str());
    std::vector<Resource*> resources;
    manager.collectAll(resources);
    // A type counts as in use when some resource in the name map carries it, even if no loader is
    // registered for it.
    const bool inUse = std::any_of(resources.begin(), resources.end(),
                                   [type](Resource* r) { return r->getResourceType() == type; });
    // Example: "reloadAll texture" parses to 0 and proceeds. "reloadAll 42" is refused when there
    // is no loader and no resource of type 42, and so is any text that parse rejects with -1.
    if (type < 0 || (!manager.getLoader(type) && !inUse))
        return "Resource type " + argument +
               " not found. Execute listResources for a list of all known resource types.\n";
    int reloaded = 0;
    int failed = 0;
    manager.reloadAll(type, reloaded, failed);
    std::string reply = "Reloaded " + std::to_string(reloaded) + " resources of type " + describeType(type);
    if (failed > 0) reply += ", " + std::to_string(failed) + " failed (see the log)";
    return reply + "\n";
}

std::string listResources(ResourceManager& manager, const std::vector<std::string>&) {
    std::vector<Resource*> resources;
    manager.collectAll(resources);
    std::string reply = "Resource List\n";
    for (Resource* resource : resources) {
        // A line reads like "name (type 0 (texture), references 2)"; ", not ready" is added before
        // the closing bracket when the resource is not ready.
        reply += resource->getName() + " (type " + describeType(resource->getResourceType()) + ", references " +
                 std::to_string(resource->getRefCount()) + (resource->isReady() ? "" : ", not ready") + ")\n";
    }
    reply += "Resource types:";
    for (int type : manager.getLoaderTypes()) reply += " " + describeType(type);
    return reply + "\n";
}

}  // namespace resourcecommands
