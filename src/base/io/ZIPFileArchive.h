#pragma once
#include "base/io/FileArchive.h"

#include <cstdint>
#include <unordered_map>

// A ZIP archive read through minizip. Entry names match without regard to
// ASCII letter case; an index of the names is built once, at open, so a
// lookup does not scan the central directory.
class ZIPFileArchive : public FileArchive {
public:
    explicit ZIPFileArchive(const std::string& path);
    ~ZIPFileArchive() override;

    bool isOpen() const override { return m_handle != nullptr; }
    // Encrypted entries, entries whose announced size their data cannot
    // hold, and entries that fail to inflate completely do not open.
    File* openEntry(const std::string& innerPath) override;

    const std::string& getPath() const override { return m_path; }
    size_t getEntryCount() const { return m_entries.size(); }

private:
    struct Position {
        uint64_t directoryOffset;
        uint64_t fileNumber;
    };

    bool buildIndex();

    std::string m_path;
    void* m_handle = nullptr;  // unzFile
    uint64_t m_fileSize = 0;
    std::unordered_map<std::string, Position> m_entries;  // lower-case name
};
