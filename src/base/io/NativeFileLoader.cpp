#include "base/io/NativeFileLoader.h"

#include "base/io/CaseInsensitivePathResolver.h"
#include "base/io/NativeFile.h"
#include "base/io/PathUtil.h"

NativeFileLoader::NativeFileLoader(const std::string& basePath, unsigned priority)
    : m_basePath(basePath), m_priority(priority) {}

bool NativeFileLoader::resolveExisting(const std::string& path, bool isAbsolute, std::string& hostPath) const {
    const std::string normalized = pathutil::normalizePath(path);
    return CaseInsensitivePathResolver::instance().resolve(isAbsolute ? normalized : m_basePath + normalized,
                                                           hostPath);
}

File* NativeFileLoader::openFile(const std::string& path, int mode, bool isAbsolute) {
    if (path.empty()) return nullptr;
    const std::string normalized = pathutil::normalizePath(path);
    const std::string wanted = isAbsolute ? normalized : m_basePath + normalized;
    auto& resolver = CaseInsensitivePathResolver::instance();
    std::string hostPath;
    const bool found = (mode & File::Write) != 0 ? resolver.resolveForWriting(wanted, hostPath)
                                                 : resolver.resolve(wanted, hostPath);
    if (!found) return nullptr;
    auto* file = new NativeFile(hostPath, mode);
    if (file->isOpen()) return file;
    delete file;
    return nullptr;
}
