/*
 * Serves reads from an owned byte vector through a position that seek and read keep within its
 * size.
 */
#include "base/io/MemoryBufferedFile.h"

#include <algorithm>
#include <cstring>

MemoryBufferedFile::MemoryBufferedFile(std::vector<uint8_t> data) : m_data(std::move(data)) {
    m_open = true;
    m_mode = Read;
}

int64_t MemoryBufferedFile::read(void* buffer, int64_t count) {
    if (!m_open) return -1;
    if (count <= 0) return 0;
    // Reads stop at the end: with 10 bytes and the position at 8, any count above 2 gives 2.
    size_t n = std::min(static_cast<size_t>(count), m_data.size() - m_position);
    if (n > 0) std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return static_cast<int64_t>(n);
}

// Archived files are read-only: a write is refused, never silently dropped.
int64_t MemoryBufferedFile::write(const void*, int64_t) { return -1; }

int64_t MemoryBufferedFile::seek(int64_t position) {
    // The position is clamped to 0 and the size, and the new position is returned.
    m_position = position < 0 ? 0 : std::min(static_cast<size_t>(position), m_data.size());
    return static_cast<int64_t>(m_position);
}
