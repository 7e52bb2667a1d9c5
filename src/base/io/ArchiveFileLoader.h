#pragma once
#include "base/io/ArchiveKey.h"
#include "base/io/IFileLoader.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class FileArchive;

// Finds files inside archives below a base folder. The path a/b/c.png is
// looked for as b/c.png in a.tva or a.zip, then as c.png in a/b.tva or
// a/b.zip; ".tva" wins over ".zip". Every candidate archive is probed on
// disk once: found archives stay open, absent ones are remembered.
//
// Archives mounted at the root (the engine's base archive) are asked last,
// with the whole path.
class ArchiveFileLoader : public IFileLoader {
public:
    static constexpr unsigned kDefaultPriority = 25;

    ArchiveFileLoader(const std::string& basePath, unsigned priority = kDefaultPriority,
                      const ArchiveKey::Bytes& key = ArchiveKey::current());
    ~ArchiveFileLoader() override;

    // Archived files are read-only memory files: a request with the write
    // bit is declined.
    File* openFile(const std::string& path, int mode, bool isAbsolute) override;
    unsigned getPriority() const override { return m_priority; }
    const std::string& getBasePath() const { return m_basePath; }

    // Mounts `candidate` (base-relative, without extension) at the root.
    // False when no archive opens there.
    bool mountRootArchive(const std::string& candidate);

    // The open archive for a candidate path without extension: ".tva"
    // first, then ".zip", file names matched without letter case. Probed
    // on disk once; null when neither opens.
    FileArchive* getArchive(const std::string& candidate);

private:
    FileArchive* openOrReuse(const std::string& hostPath, bool enciphered);

    std::string m_basePath;
    unsigned m_priority;
    ArchiveKey::Bytes m_key;
    std::map<std::string, FileArchive*> m_archives;            // candidate -> archive
    std::set<std::string> m_missing;                           // candidates without archive
    std::map<std::string, std::unique_ptr<FileArchive>> m_openArchives;  // by host path, owned
    std::vector<FileArchive*> m_rootArchives;
};
