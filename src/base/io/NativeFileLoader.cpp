/*
 * Opens host files below a base folder or at absolute paths. Each path is normalised, then matched
 * case-blind through the shared resolver. Writes go through resolveForWriting, so an existing file
 * of another case is overwritten.
 */
#include "base/io/NativeFileLoader.h"

#include "base/io/CaseInsensitivePathResolver.h"
#include "base/io/NativeFile.h"
#include "base/io/PathUtil.h"

#include <memory>

NativeFileLoader::NativeFileLoader(const std::string& basePath, unsigned priority)
    : m_basePath(basePath), m_priority(priority) {}

bool NativeFileLoader::resolveExisting(const std::string& path, bool isAbsolute, std::string& hostPath) const {
    const std::string normalized = pathutil::normalizePath(path);
    auto& resolver = CaseInsensitivePathResolver::instance();
    return isAbsolute ? resolver.resolve(normalized, hostPath) : resolver.resolve(m_basePath, normalized, hostPath);
}

bool NativeFileLoader::resolveForWriting(const std::string& path, bool isAbsolute, std::string& hostPath) const {
    if (path.empty()) return false;
    const std::string normalized = pathutil::normalizePath(path);
    // The base is prepended as text, so its folders are matched case-blind as well when the exact
    // path is missing.
    return CaseInsensitivePathResolver::instance().resolveForWriting(isAbsolute ? normalized : m_basePath + normalized,
                                                                     hostPath);
}

File* NativeFileLoader::openFile(const std::string& path, int mode, bool isAbsolute) {
    if (path.empty()) return nullptr;
    const std::string normalized = pathutil::normalizePath(path);
    auto& resolver = CaseInsensitivePathResolver::instance();
    std::string hostPath;
    bool found;
    // Write mode wins when both bits are set, so the target may be a file that does not exist yet.
    if ((mode & File::Write) != 0)
        found = resolveForWriting(path, isAbsolute, hostPath);
    else if (isAbsolute)
        found = resolver.resolve(normalized, hostPath);
    else
        found = resolver.resolve(m_basePath, normalized, hostPath);
    if (!found) return nullptr;
    auto file = std::make_unique<NativeFile>(hostPath, mode);
    // A host file that matched but cannot be opened yields null, and the unique_ptr deletes it.
    return file->isOpen() ? file.release() : nullptr;
}
