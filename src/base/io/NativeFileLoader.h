#pragma once
#include "base/io/IFileLoader.h"

// Opens files of the host file system below a base folder. Backslashes in a
// path are folder separators, and every component is matched without regard
// to letter case (CaseInsensitivePathResolver).
class NativeFileLoader : public IFileLoader {
public:
    NativeFileLoader(const std::string& basePath, unsigned priority);

    File* openFile(const std::string& path, int mode, bool isAbsolute) override;
    unsigned getPriority() const override { return m_priority; }
    const std::string& getBasePath() const { return m_basePath; }

    // The host path `path` names below this loader's base (or as given when
    // absolute), when such a file or folder exists.
    bool resolveExisting(const std::string& path, bool isAbsolute, std::string& hostPath) const;

    // The host path a write of `path` through this loader goes to; false
    // when its folder does not exist.
    bool resolveForWriting(const std::string& path, bool isAbsolute, std::string& hostPath) const;

private:
    std::string m_basePath;
    unsigned m_priority;
};
