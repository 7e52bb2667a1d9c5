#pragma once
// What the fuzz targets share: files served from memory through the
// engine's file loaders, a scratch folder for inputs that must be files on
// disk (archives), and a log that swallows the messages.

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/io/IFileLoader.h"
#include "base/io/MemoryBufferedFile.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

// Serves named byte strings as read-only files.
class MemoryFileLoader : public IFileLoader {
public:
    File* openFile(const std::string& path, int mode, bool) override {
        if ((mode & File::Write) != 0) return nullptr;
        auto it = files.find(path);
        return it == files.end() ? nullptr : new MemoryBufferedFile(it->second);
    }
    unsigned getPriority() const override { return 0; }
    std::map<std::string, std::vector<uint8_t>> files;
};

// Installs one memory loader as the only file loader and returns it.
inline MemoryFileLoader& memoryFiles() {
    static MemoryFileLoader* loader = [] {
        auto owned = std::make_unique<MemoryFileLoader>();
        MemoryFileLoader* raw = owned.get();
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::move(owned));
        return raw;
    }();
    return *loader;
}

// The log goes nowhere: a fuzz run writes millions of messages.
class QuietLog : public ILogSink {
public:
    QuietLog() { logger().addSink(this); }
    void write(const std::string&) override {}
};

inline void quiet() { static QuietLog log; }

// A file of this process under /tmp holding `data`; its host path.
inline std::string writeScratchFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = "/tmp/tolvex-fuzz-" + std::to_string(getpid()) + "-" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace fuzzsupport
