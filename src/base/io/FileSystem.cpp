/*
 * Keeps a process-wide list of file loaders sorted by priority and tries them in order when
 * opening. Writing whole files and listing folders go past the loader interface: they pick out the
 * native loaders and work on host paths through the case-blind resolver.
 */
#include "base/io/FileSystem.h"

#include "base/io/CaseInsensitivePathResolver.h"
#include "base/io/File.h"
#include "base/io/IFileLoader.h"
#include "base/io/NativeFileLoader.h"
#include "base/io/PathUtil.h"
#include "platform/Platform.h"

#include <algorithm>

FileSystem& FileSystem::instance() {
    static FileSystem fileSystem;
    return fileSystem;
}

void FileSystem::addFileLoader(std::unique_ptr<IFileLoader> loader) {
    if (!loader) return;
    m_loaders.push_back(std::move(loader));
    // stable_sort keeps loaders of equal priority in the order they were added.
    std::stable_sort(m_loaders.begin(), m_loaders.end(),
                     [](const auto& a, const auto& b) { return a->getPriority() < b->getPriority(); });
}

void FileSystem::clearFileLoaders() { m_loaders.clear(); }

File* FileSystem::openFile(const std::string& path, int mode) {
    const bool absolute = pathutil::isAbsolutePath(path);
    for (const auto& loader : m_loaders)
        if (File* file = loader->openFile(path, mode, absolute)) return file;
    return nullptr;
}

bool FileSystem::readFile(const std::string& path, std::vector<char>& contents) {
    std::unique_ptr<File> file(openFile(path, File::Read));
    // Ownership of the file is taken here, so it is closed on every return.
    if (!file || !file->isOpen()) return false;
    int64_t size = file->getSize();
    if (size < 0) return false;
    contents.resize(static_cast<size_t>(size));
    file->seek(0);
    // An empty file reads nothing and yields empty contents; a short read shrinks contents to what
    // arrived.
    int64_t got = size > 0 ? file->read(contents.data(), size) : 0;
    if (got < 0) return false;
    contents.resize(static_cast<size_t>(got));
    return true;
}

bool FileSystem::writeFileAtomically(const std::string& path, const std::string& data) {
    const bool absolute = pathutil::isAbsolutePath(path);
    for (const auto& loader : m_loaders) {
        // Only native loaders can place a write; the first one that resolves a target is used even
        // if the write then fails.
        const auto* native = dynamic_cast<const NativeFileLoader*>(loader.get());
        std::string hostPath;
        if (native && native->resolveForWriting(path, absolute, hostPath))
            return platform::writeFileAtomically(hostPath, data);
    }
    return false;
}

int FileSystem::getFiles(const std::string& path, const FileCallback& callback) {
    if (!callback) return 0;
    std::string hostPath;
    bool found = false;
    if (pathutil::isAbsolutePath(path)) {
        // An absolute path is resolved without the loaders and must name a folder.
        found = CaseInsensitivePathResolver::instance().resolve(pathutil::normalizePath(path), hostPath) &&
                platform::getFileType(hostPath) == 2;
    } else {
        for (const auto& loader : m_loaders) {
            const auto* native = dynamic_cast<const NativeFileLoader*>(loader.get());
            if (native && native->resolveExisting(path, false, hostPath) && platform::getFileType(hostPath) == 2) {
                found = true;
                break;
            }
        }
    }
    if (!found) return 0;
    // The whole listing is taken first: a callback may change the folder.
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(hostPath, entries)) return 0;
    for (const auto& entry : entries) callback(entry.name, entry.isDirectory);
    // The count is of the entries listed, whatever the callback did.
    return static_cast<int>(entries.size());
}
