#pragma once
#include <cstdint>
#include <string>

// Start-up integrity test of the engine's base archive (dataS.tva in the
// program folder): its CRC-64 (Crc64.h) must equal the value compiled in
// from the archive the build packed.

constexpr const char* kBaseArchiveFileName = "dataS.tva";
// Where the base archive is mounted at the root of the archive loader
// (ArchiveFileLoader::mountRootArchive): its file name without extension.
constexpr const char* kBaseArchiveCandidate = "dataS";

// CRC-64 of a whole host file; false when it cannot be read.
bool computeFileChecksum(const std::string& path, uint64_t& checksum);
// True when the file can be read and its checksum equals `expected`; logs
// why not otherwise.
bool verifyArchiveChecksum(const std::string& path, uint64_t expected);

// The checksum of the shipped base archive. Defined by the generated source
// of the `tolvex_base_archive` target: programs that call it link that.
uint64_t expectedBaseArchiveChecksum();

inline bool verifyBaseArchive(const std::string& path) {
    return verifyArchiveChecksum(path, expectedBaseArchiveChecksum());
}
