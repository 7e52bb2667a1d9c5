#pragma once
#include <string>
#include <vector>

class ResourceManager;

// The console commands of the resource manager. Each takes the command's
// words (the command name first) and returns the reply text; the
// application registers them under these names and help texts.
namespace resourcecommands {

extern const char* const kReloadName;         // "reload"
extern const char* const kReloadHelp;         // "Reloads resource with given name"
extern const char* const kReloadAllName;      // "reloadAll"
extern const char* const kReloadAllHelp;      // "Reload all resources with given type"
extern const char* const kListResourcesName;  // "listResources"
extern const char* const kListResourcesHelp;  // "Print detailed resource list"

std::string reload(ResourceManager& manager, const std::vector<std::string>& words);
// The type is a number or a name ("texture", "script", ...).
std::string reloadAll(ResourceManager& manager, const std::vector<std::string>& words);
// Every resource with its type and reference count, then the known types.
std::string listResources(ResourceManager& manager, const std::vector<std::string>& words);

}  // namespace resourcecommands
