#pragma once
#include <string>

class File;

// Turns a path into an open file, or declines with null.
class IFileLoader {
public:
    virtual ~IFileLoader() = default;
    virtual File* openFile(const std::string& path, int mode, bool isAbsolute) = 0;
    virtual unsigned getPriority() const = 0;
};
