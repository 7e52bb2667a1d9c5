/*
 * Helpers that turn engine paths into host form and query the host file system. normalizePath
 * gives every path forward slashes. The queries pass that result through the case-insensitive
 * resolver before they ask the platform layer, so a path whose components differ from the disk
 * only in letter case still finds the file.
 */
#include "base/io/PathUtil.h"

#include "base/io/CaseInsensitivePathResolver.h"
#include "platform/Platform.h"

namespace pathutil {

std::string normalizePath(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '\\') c = '/';
    // A path that began with two separators keeps them as backslashes, so "\\srv\x" becomes
    // "\\srv/x" and isAbsolutePath still sees a network path.
    if (result.size() >= 2 && result[0] == '/' && result[1] == '/') {
        result[0] = '\\';
        result[1] = '\\';
    }
    return result;
}

std::string getDirectory(const std::string& path) {
    size_t slash = path.rfind('/');
    // The slash is kept: "a/b/c.txt" gives "a/b/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isAbsolutePath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
    return !path.empty() && path[0] == '/';
}

int getFileType(const std::string& path) {
    std::string resolved;
    // A path the resolver cannot match counts as missing (0), and the platform is never asked.
    if (!CaseInsensitivePathResolver::instance().resolve(normalizePath(path), resolved)) return 0;
    return platform::getFileType(resolved);
}

bool fileExists(const std::string& path) { return getFileType(path) != 0; }

uint64_t getModificationTime(const std::string& path) {
    std::string resolved;
    if (!CaseInsensitivePathResolver::instance().resolve(normalizePath(path), resolved)) return 0;
    return platform::getModificationTime(resolved);
}

}  // namespace pathutil
