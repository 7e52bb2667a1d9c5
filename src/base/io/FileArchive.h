#pragma once
#include <string>

class File;

// An open archive; files opened from it are read whole into memory and are
// independent of the archive afterwards.
class FileArchive {
public:
    virtual ~FileArchive() = default;
    virtual bool isOpen() const = 0;
    // Null when the entry is absent or cannot be read completely.
    virtual File* openEntry(const std::string& innerPath) = 0;
    // The host path of the archive file.
    virtual const std::string& getPath() const = 0;
};
