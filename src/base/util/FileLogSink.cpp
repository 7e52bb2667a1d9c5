#include "base/util/FileLogSink.h"

FileLogSink::FileLogSink(const std::string& path) : m_path(path) {}

FileLogSink::~FileLogSink() {
    if (m_file) std::fclose(m_file);
}

void FileLogSink::write(const std::string& text) {
    // Kept open between fragments, flushed after each one: the file is up
    // to date after every call without an open/close per fragment.
    if (!m_file) {
        m_file = std::fopen(m_path.c_str(), m_openedBefore ? "a" : "w");
        if (!m_file) return;
        m_openedBefore = true;
    }
    std::fwrite(text.data(), 1, text.size(), m_file);
    std::fflush(m_file);
}
