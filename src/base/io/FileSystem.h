#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class File;
class IFileLoader;

// The ordered list of file loaders, lowest priority first. The first loader
// that opens a path wins.
class FileSystem {
public:
    static FileSystem& instance();

    void addFileLoader(std::unique_ptr<IFileLoader> loader);
    void clearFileLoaders();
    const std::vector<std::unique_ptr<IFileLoader>>& getFileLoaders() const { return m_loaders; }

    // Null when no loader opens the path. Logs nothing: callers report.
    // Archives only ever serve reading: a write that no host folder can
    // take yields null.
    File* openFile(const std::string& path, int mode);
    // Reads a whole file through the loaders; false when it cannot be opened.
    bool readFile(const std::string& path, std::vector<char>& contents);
    // Replaces a file with `data` atomically (a temporary file renamed over
    // it), in the host folder a write through openFile would use. False,
    // leaving any old file as it was, when no folder takes it.
    bool writeFileAtomically(const std::string& path, const std::string& data);

    // Lists a host folder (never an archive) and calls `callback` with each
    // entry's name and whether it is a folder, in host order. A relative
    // path is taken below the host folders of the loaders, in priority
    // order; the first that holds it is listed. Returns the number of calls;
    // 0 when the folder cannot be listed.
    using FileCallback = std::function<void(const std::string& name, bool isDirectory)>;
    int getFiles(const std::string& path, const FileCallback& callback);

private:
    FileSystem() = default;
    std::vector<std::unique_ptr<IFileLoader>> m_loaders;
};
