/*
 * Lists a game folder's files recursively as sorted paths relative to that folder, and offers two
 * helpers: a name's lower-case extension, and a path made absolute against the working folder.
 */
#include "GameFiles.h"

#include "base/io/PathUtil.h"
#include "base/util/StringUtil.h"
#include "platform/Platform.h"

#include <algorithm>

namespace gamefiles {
namespace {

// Caps recursion so that folder links that loop end.
constexpr int kMaxDepth = 32;

// folder always starts with root and ends in "/", so cutting root's length gives the relative
// path: root "g/" and "g/a/b.png" give "a/b.png". A folder that can't be listed is skipped
// silently.
void walk(const std::string& root, const std::string& folder, int depth, std::vector<std::string>& out) {
    if (depth > kMaxDepth) return;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(folder, entries)) return;
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string path = folder + entry.name;
        if (entry.isDirectory) walk(root, path + "/", depth + 1, out);
        else out.push_back(path.substr(root.size()));
    }
}

}  // namespace

std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> files;
    walk(folder, folder, 0, files);
    std::sort(files.begin(), files.end());
    return files;
}

std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder name: "a.b/c" gives "", while "x.PNG" gives
    // ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return stringutil::toLower(name.substr(dot));
}

std::string absolute(const std::string& path) {
    return pathutil::isAbsolutePath(path) ? path : platform::getCurrentDirectory() + path;
}

}  // namespace gamefiles
