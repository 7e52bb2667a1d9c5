/*
 * Computes a CRC-64 of a host file by streaming it through a fixed buffer, and compares it with an
 * expected value, logging either a read failure or a mismatch.
 */
#include "base/io/BaseArchive.h"

#include "base/io/Crc64.h"
#include "base/io/NativeFile.h"
#include "base/util/Log.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

bool computeFileChecksum(const std::string& path, uint64_t& checksum) {
    NativeFile file(path, File::Read);
    if (!file.isOpen()) return false;
    const int64_t size = file.getSize();
    if (size < 0) return false;
    // Read in slices: the archive may be large.
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t crc = crc64::kInitial;
    int64_t done = 0;
    while (done < size) {
        const int64_t got = file.read(buffer.data(), static_cast<int64_t>(buffer.size()));
        // A read that returns nothing before size bytes have arrived counts as unreadable rather
        // than ending the loop early.
        if (got <= 0) return false;
        crc = crc64::update(crc, buffer.data(), static_cast<size_t>(got));
        done += got;
    }
    if (file.hasError()) return false;
    checksum = crc;
    return true;
}

bool verifyArchiveChecksum(const std::string& path, uint64_t expected) {
    uint64_t actual = 0;
    if (!computeFileChecksum(path, actual)) {
        logger() << "Error: Base archive '" << path << "' cannot be read\n";
        return false;
    }
    if (actual != expected) {
        char text[96];
        // Both values are printed as 16 lower-case hex digits, zero-padded.
        std::snprintf(text, sizeof(text), "expected %016" PRIx64 ", found %016" PRIx64, expected, actual);
        logger() << "Error: Base archive '" << path << "' is altered (" << text << ")\n";
        return false;
    }
    return true;
}
