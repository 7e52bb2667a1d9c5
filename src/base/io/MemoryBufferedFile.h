/*
 * Declares a read-only file over a byte vector it owns, opened at construction.
 */
#pragma once
#include "base/io/File.h"

#include <cstdint>
#include <cstddef>
#include <vector>

// A read-only file held completely in memory (archive entries).
class MemoryBufferedFile : public File {
public:
    explicit MemoryBufferedFile(std::vector<uint8_t> data);

    int64_t read(void* buffer, int64_t count) override;
    int64_t write(const void* buffer, int64_t count) override;  // always -1
    int64_t seek(int64_t position) override;
    int64_t getSize() override { return static_cast<int64_t>(m_data.size()); }
    // True once the position reaches the size, and at once for empty data.
    bool isEof() override { return m_position >= m_data.size(); }
    uint64_t getModificationTime() override { return 0; }
    // False while open; the constructor opens it.
    bool hasError() override { return !m_open; }

    // The whole content, whatever the position.
    const std::vector<uint8_t>& getData() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
    size_t m_position = 0;
};
