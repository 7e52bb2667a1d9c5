/*
 * Wraps a C stdio stream for one host path, opened in binary mode according to the Read and Write
 * bits. Reads and writes report byte counts, or -1 when the file is not open.
 */
#include "base/io/NativeFile.h"

#include "platform/Platform.h"

NativeFile::NativeFile(const std::string& path, int mode) : m_path(path) {
    m_mode = mode;
    const bool reading = (mode & Read) != 0;
    const bool writing = (mode & Write) != 0;
    // Read|Write maps to "w+b", which, like "wb", creates or truncates the file.
    const char* hostMode = reading && writing ? "w+b" : writing ? "wb" : "rb";
    // Only regular files open: a directory would "open" for reading on Linux.
    if (!writing && platform::getFileType(path) != 1) return;
    m_handle = std::fopen(path.c_str(), hostMode);
    m_open = m_handle != nullptr;
}

NativeFile::~NativeFile() {
    if (m_handle) std::fclose(m_handle);
}

int64_t NativeFile::read(void* buffer, int64_t count) {
    if (!m_open) return -1;
    // A non-positive count reads nothing and returns 0.
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_handle));
}

int64_t NativeFile::write(const void* buffer, int64_t count) {
    if (!m_open) return -1;
    if (count <= 0) return 0;
    size_t written = std::fwrite(buffer, 1, static_cast<size_t>(count), m_handle);
    // Each write is flushed at once.
    std::fflush(m_handle);
    return static_cast<int64_t>(written);
}

int64_t NativeFile::seek(int64_t position) {
    if (!m_open) return -1;
    // Returns 0 on success, not the new position.
    return fseeko(m_handle, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : -1;
}

int64_t NativeFile::getSize() {
    if (!m_open) return -1;
    off_t current = ftello(m_handle);
    if (fseeko(m_handle, 0, SEEK_END) != 0) return -1;
    off_t size = ftello(m_handle);
    // The caller's position is restored after measuring.
    fseeko(m_handle, current, SEEK_SET);
    return static_cast<int64_t>(size);
}

bool NativeFile::isEof() { return m_open && std::feof(m_handle) != 0; }

// Taken from the path, not from the open stream.
uint64_t NativeFile::getModificationTime() { return platform::getModificationTime(m_path); }

bool NativeFile::hasError() { return !m_open || std::ferror(m_handle) != 0; }
