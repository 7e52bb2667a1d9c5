#pragma once
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"

#include <memory>
#include <string>

// For a test: the engine's file system reads one folder, and nothing else
// once the test is over.
class FolderFileSystem {
public:
    explicit FolderFileSystem(const std::string& folder) {
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder + "/", 10));
    }
    ~FolderFileSystem() { FileSystem::instance().clearFileLoaders(); }
};
