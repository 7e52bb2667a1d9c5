/*
 * Resolves paths without regard to case on a host file system that honours case. A path that
 * already exists is returned unchanged. Otherwise walk matches it one component at a time through
 * findEntry, which reads per-folder listings that getListing caches in m_listings and keeps only
 * while the folder's modification time is unchanged. resolveForWriting matches only the folder and
 * reuses an existing case variant of the file name.
 */
#include "base/io/CaseInsensitivePathResolver.h"

#include "base/util/StringUtil.h"
#include "platform/Platform.h"

#include <vector>

namespace {

// Bounds the cache on programs that touch very many folders.
constexpr size_t kMaxCachedListings = 4096;

// Joins with one slash; an empty directory means the current folder, so the name stands alone.
std::string join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

}  // namespace

CaseInsensitivePathResolver& CaseInsensitivePathResolver::instance() {
    static CaseInsensitivePathResolver resolver;
    return resolver;
}

void CaseInsensitivePathResolver::clear() { m_listings.clear(); }

const CaseInsensitivePathResolver::Listing* CaseInsensitivePathResolver::getListing(const std::string& directory) {
    const std::string hostDirectory = directory.empty() ? "." : directory;
    const uint64_t time = platform::getModificationTime(hostDirectory);
    auto it = m_listings.find(hostDirectory);
    // A zero time never counts as current, so such a folder is listed again on every call.
    if (it != m_listings.end() && it->second.modificationTime == time && time != 0) return &it->second;

    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(hostDirectory, entries)) {
        // A folder that can no longer be listed drops its stale listing.
        if (it != m_listings.end()) m_listings.erase(it);
        return nullptr;
    }
    // Only a new folder can overflow the cache, and the cache is then emptied whole rather than
    // trimmed.
    if (it == m_listings.end() && m_listings.size() >= kMaxCachedListings) m_listings.clear();
    Listing& listing = m_listings[hostDirectory];
    listing.modificationTime = time;
    listing.names.clear();
    listing.exactNames.clear();
    for (const auto& entry : entries) {
        listing.exactNames.insert(entry.name);
        auto inserted = listing.names.emplace(stringutil::toLower(entry.name), entry.name);
        // Of names that differ only in case, the smaller wins: "README" beats "Readme" because 'E'
        // sorts before 'e'.
        if (!inserted.second && entry.name < inserted.first->second) inserted.first->second = entry.name;
    }
    return &listing;
}

bool CaseInsensitivePathResolver::findEntry(const std::string& directory, const std::string& name,
                                            std::string& hostName) {
    const Listing* listing = getListing(directory);
    if (!listing) return false;
    // An exact name wins over a case-blind one, so "a.txt" next to "A.txt" stays itself.
    if (listing->exactNames.count(name)) {
        hostName = name;
        return true;
    }
    auto it = listing->names.find(stringutil::toLower(name));
    if (it == listing->names.end()) return false;
    hostName = it->second;
    return true;
}

bool CaseInsensitivePathResolver::resolve(const std::string& path, std::string& resolved) {
    if (path.empty()) return false;
    if (platform::getFileType(path) != 0) {
        resolved = path;
        return true;
    }
    return walk(path[0] == '/' ? "/" : "", path, resolved);
}

bool CaseInsensitivePathResolver::resolve(const std::string& base, const std::string& relative,
                                          std::string& resolved) {
    const std::string path = base + relative;
    if (path.empty()) return false;
    if (platform::getFileType(path) != 0) {
        resolved = path;
        return true;
    }
    // A base that is not an existing folder is matched case-blind too, as part of the whole path.
    if (base.empty() || platform::getFileType(base) != 2) return resolve(path, resolved);
    return walk(base, relative, resolved);
}

bool CaseInsensitivePathResolver::walk(std::string current, const std::string& path, std::string& resolved) {
    const std::vector<std::string> parts = stringutil::split(path, '/');
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." is passed on literally and left to the host to resolve.
            current = join(current, part);
            continue;
        }
        // Listings tell exact and case-blind matches apart alike; each
        // costs one stat of its folder to know it is current.
        std::string hostName;
        if (!findEntry(current, part, hostName)) return false;
        current = join(current, hostName);
    }
    if (current.empty() || platform::getFileType(current) == 0) return false;
    resolved = current;
    return true;
}

bool CaseInsensitivePathResolver::resolveForWriting(const std::string& path, std::string& resolved) {
    if (path.empty() || path.back() == '/') return false;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string directory;
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        if (!resolve(folder, directory) || platform::getFileType(directory) != 2) return false;
    }
    std::string hostName = name;
    // findEntry writes hostName only on a match, so without one the given name is kept:
    // "save/Slot1.DAT" becomes "save/slot1.dat" only if that file exists.
    if (platform::getFileType(join(directory, name)) == 0) findEntry(directory, name, hostName);
    resolved = join(directory, hostName);
    return true;
}
