#pragma once
// Shared helpers of the shader tests: a log capture and a scratch game-data
// folder served through the file loaders.

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class ScopedLogCapture : public ILogSink {
public:
    ScopedLogCapture() { Log::instance().addSink(this); }
    ~ScopedLogCapture() override { Log::instance().removeSink(this); }
    void write(const std::string& text) override { text_ += text; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// A fresh folder below /tmp, made the only file loader while it lives.
class ScratchDataFolder {
public:
    ScratchDataFolder() {
        char pattern[] = "/tmp/tolvex_shader_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? std::string(made) + "/" : std::string("/tmp/");
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(path_, 0));
    }
    ~ScratchDataFolder() {
        FileSystem::instance().clearFileLoaders();
        const std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) {
        }
    }
    const std::string& path() const { return path_; }
    // Writes a file below the folder, making its folders.
    void put(const std::string& relative, const std::string& contents) const {
        std::string dir;
        for (size_t i = 0; i < relative.size(); ++i) {
            if (relative[i] != '/') continue;
            dir = path_ + relative.substr(0, i);
            mkdir(dir.c_str(), 0755);
        }
        std::ofstream(path_ + relative, std::ios::binary) << contents;
    }
    // Adds a second loader (for example the engine's own data folder)
    // behind this one.
    void addFolder(const std::string& folder) const {
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder, 1));
    }

private:
    std::string path_;
};
