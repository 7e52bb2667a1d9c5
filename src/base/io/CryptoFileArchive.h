#pragma once
#include "base/io/AesCbcCipher.h"
#include "base/io/FileArchive.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class NativeFile;

// An enciphered ".tva" archive (layout in TvaFormat.h). The directory is
// deciphered once, at construction; every size it holds is checked against
// the archive's real size before anything is allocated or read, and a
// damaged archive is refused with a log line.
class CryptoFileArchive : public FileArchive {
public:
    CryptoFileArchive(const std::string& path, const ArchiveKey::Bytes& key);
    ~CryptoFileArchive() override;

    bool isOpen() const override { return m_file != nullptr; }
    // Names match exactly (letter case included).
    File* openEntry(const std::string& innerPath) override;

    const std::string& getPath() const override { return m_path; }
    size_t getEntryCount() const { return m_entries.size(); }

private:
    struct Entry {
        uint32_t storedSize;
        uint32_t plainSize;
        uint32_t dataOffset;
    };

    bool readDirectory();

    std::string m_path;
    AesCbcCipher m_cipher;
    std::unique_ptr<NativeFile> m_file;
    uint64_t m_fileSize = 0;
    std::unordered_map<std::string, Entry> m_entries;
};
