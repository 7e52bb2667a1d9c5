#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

// Game data is written for a file system that ignores letter case; the host's
// does not. The resolver maps a path onto the host path whose components
// match it without regard to ASCII case. An exact match costs one stat; only
// a miss walks the components, through directory listings that are cached
// and re-read when a directory's modification time changes.
class CaseInsensitivePathResolver {
public:
    static CaseInsensitivePathResolver& instance();

    // The existing host path matching `path`; false when none matches.
    bool resolve(const std::string& path, std::string& resolved);
    // The same for `base` + `relative`, where `base` (ending in "/") is a
    // host folder taken as it is: only the relative part is matched.
    bool resolve(const std::string& base, const std::string& relative, std::string& resolved);
    // The host path to create or overwrite for `path`: its folder must exist
    // (matched without case); an existing file of another case is reused,
    // otherwise the name is kept as given. False when the folder is missing.
    bool resolveForWriting(const std::string& path, std::string& resolved);

    // Drops every cached listing.
    void clear();
    size_t getCachedDirectoryCount() const { return m_listings.size(); }

private:
    struct Listing {
        uint64_t modificationTime = 0;
        // Lower-case name -> host name (the smallest when several differ
        // only in case, so the choice does not depend on listing order).
        std::unordered_map<std::string, std::string> names;
        std::unordered_set<std::string> exactNames;
    };

    CaseInsensitivePathResolver() = default;
    // Host name of `name` inside `directory`, matched without case.
    bool findEntry(const std::string& directory, const std::string& name, std::string& hostName);
    const Listing* getListing(const std::string& directory);
    // Walks the components of `path` from the host folder `start`.
    bool walk(std::string current, const std::string& path, std::string& resolved);

    std::unordered_map<std::string, Listing> m_listings;
};
