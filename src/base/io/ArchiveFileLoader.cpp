/*
 * Opens read-only files stored inside archives. openFile splits a path into an archive candidate
 * and an inner entry name, asks getArchive for each candidate, and then asks the root archives.
 * getArchive caches found archives by candidate and remembers absent ones. openOrReuse owns each
 * opened archive, keyed by its resolved host path, so different candidate spellings share one open
 * archive.
 */
#include "base/io/ArchiveFileLoader.h"

#include "base/io/CaseInsensitivePathResolver.h"
#include "base/io/CryptoFileArchive.h"
#include "base/io/File.h"
#include "base/io/PathUtil.h"
#include "base/io/ZIPFileArchive.h"
#include "base/util/StringUtil.h"
#include "platform/Platform.h"

ArchiveFileLoader::ArchiveFileLoader(const std::string& basePath, unsigned priority, const ArchiveKey::Bytes& key)
    : m_basePath(basePath), m_priority(priority), m_key(key) {}

ArchiveFileLoader::~ArchiveFileLoader() = default;

// A cached candidate answers without touching the disk, whether it was found earlier or remembered
// as missing.
FileArchive* ArchiveFileLoader::getArchive(const std::string& candidate) {
    auto found = m_archives.find(candidate);
    if (found != m_archives.end()) return found->second;
    if (m_missing.count(candidate)) return nullptr;

    auto& resolver = CaseInsensitivePathResolver::instance();
    FileArchive* archive = nullptr;
    std::string hostPath;
    // A .tva archive is opened as a CryptoFileArchive with the loader's key; .zip is tried only
    // when that fails.
    if (resolver.resolve(candidate + ".tva", hostPath) && platform::getFileType(hostPath) == 1)
        archive = openOrReuse(hostPath, true);
    if (!archive && resolver.resolve(candidate + ".zip", hostPath) && platform::getFileType(hostPath) == 1)
        archive = openOrReuse(hostPath, false);
    if (!archive) {
        m_missing.insert(candidate);
        return nullptr;
    }
    m_archives[candidate] = archive;
    return archive;
}

// Keyed by the resolved host path, not the candidate.
FileArchive* ArchiveFileLoader::openOrReuse(const std::string& hostPath, bool enciphered) {
    // Two spellings of one path must not open the file twice.
    auto it = m_openArchives.find(hostPath);
    if (it != m_openArchives.end()) return it->second.get();
    std::unique_ptr<FileArchive> archive;
    if (enciphered)
        archive.reset(new CryptoFileArchive(hostPath, m_key));
    else
        archive.reset(new ZIPFileArchive(hostPath));
    // An archive that fails to open is not stored, so getArchive can record the candidate as
    // missing.
    if (!archive->isOpen()) return nullptr;
    FileArchive* result = archive.get();
    m_openArchives[hostPath] = std::move(archive);
    return result;
}

// The candidate is base-relative; mounting an archive a second time keeps its first place in the
// list.
bool ArchiveFileLoader::mountRootArchive(const std::string& candidate) {
    FileArchive* archive = getArchive(m_basePath + candidate);
    if (!archive) return false;
    for (FileArchive* mounted : m_rootArchives)
        if (mounted == archive) return true;
    m_rootArchives.push_back(archive);
    return true;
}

File* ArchiveFileLoader::openFile(const std::string& path, int mode, bool isAbsolute) {
    if ((mode & File::Write) != 0) return nullptr;
    const std::string normalized = pathutil::normalizePath(path);
    const std::vector<std::string> segments = stringutil::split(normalized, '/');
    const size_t count = segments.size();
    if (count >= 2) {
        std::string prefix;
        // Prefixes are tried shortest first: for a/b/c.png, "a" with entry "b/c.png", then "a/b"
        // with entry "c.png".
        for (size_t i = 0; i + 1 < count; ++i) {
            if (i > 0) prefix += '/';
            prefix += segments[i];
            // For an absolute "/x/y" the first segment is empty; the next prefix is "/x".
            if (prefix.empty()) continue;  // an absolute path's leading "/"
            FileArchive* archive = getArchive(isAbsolute ? prefix : m_basePath + prefix);
            if (!archive) continue;
            std::string inner = segments[i + 1];
            for (size_t k = i + 2; k < count; ++k) inner += "/" + segments[k];
            // An archive that lacks the entry does not end the search; longer prefixes are tried
            // next.
            if (File* file = archive->openEntry(inner)) return file;
        }
    }
    // Root archives are asked only for relative paths, with the whole normalized path.
    if (!isAbsolute)
        for (FileArchive* archive : m_rootArchives)
            if (File* file = archive->openEntry(normalized)) return file;
    return nullptr;
}
