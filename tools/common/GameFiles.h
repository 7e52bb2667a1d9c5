#pragma once
#include <string>
#include <vector>

// The files of a game folder, for the tools that read whole games.
namespace gamefiles {

// Every file below `folder` (a host path ending in "/"), as paths relative
// to it, sorted, so reports do not depend on the host's listing order.
// Folder links that loop stop at a fixed depth.
std::vector<std::string> list(const std::string& folder);

// The lower-case extension with its dot ("" without one).
std::string extensionOf(const std::string& name);

// `path` as an absolute host path (relative paths against the working
// folder: the engine's file system would resolve them against the
// program folder).
std::string absolute(const std::string& path);

}  // namespace gamefiles
