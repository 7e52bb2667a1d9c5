#pragma once
#include "base/io/ArchiveKey.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes ".tva" archives: the header, the directory enciphered as one
// stream and every entry enciphered as its own stream (layout in
// base/io/TvaFormat.h). Entries are written in name order and the header
// carries no time, so packing the same folder twice gives the same bytes.
class TvaPacker {
public:
    explicit TvaPacker(const ArchiveKey::Bytes& key) : m_key(key) {}

    // Adds every file below `folder`, named by its path relative to the
    // folder ("/" separators), preceded by `prefix` + "/" when a prefix is
    // given. False (with `error` set) when the folder cannot be read.
    bool addFolder(const std::string& folder, const std::string& prefix, std::string& error);
    bool addFile(const std::string& name, const std::string& hostPath, std::string& error);
    void addData(const std::string& name, std::vector<uint8_t> data);

    // Builds the archive bytes; false (with `error`) when a name or size
    // does not fit the format.
    bool build(std::vector<uint8_t>& archive, std::string& error) const;
    // Builds and writes atomically.
    bool write(const std::string& path, std::string& error) const;

    size_t getEntryCount() const { return m_entries.size(); }

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
    };

    bool addFolderRecursive(const std::string& folder, const std::string& prefix, int depth, std::string& error);

    ArchiveKey::Bytes m_key;
    std::vector<Entry> m_entries;
};
