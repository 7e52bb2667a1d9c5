/*
 * Declares a file on the host file system, kept as a path and a stdio handle.
 */
#pragma once
#include "base/io/File.h"

#include <cstdio>
#include <string>

// A file of the host file system, opened in binary mode.
class NativeFile : public File {
public:
    NativeFile(const std::string& path, int mode);
    ~NativeFile() override;

    int64_t read(void* buffer, int64_t count) override;
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t position) override;
    int64_t getSize() override;
    bool isEof() override;
    uint64_t getModificationTime() override;
    bool hasError() override;

    const std::string& getPath() const { return m_path; }

private:
    std::string m_path;
    // Null when the open failed or was never tried; the destructor closes it when set.
    FILE* m_handle = nullptr;
};
