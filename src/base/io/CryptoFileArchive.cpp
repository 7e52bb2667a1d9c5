/*
 * Opens an enciphered archive by deciphering its whole directory into a name-to-entry map at
 * construction. It then serves each entry by reading, deciphering and trimming its stored bytes
 * into a memory file. readDirectory runs once; if it fails, the host file is closed and the map
 * emptied, so isOpen is false and openEntry returns null. Each size or offset is checked against
 * the file's real size before the allocation or read it guards.
 */
#include "base/io/CryptoFileArchive.h"

#include "base/io/MemoryBufferedFile.h"
#include "base/io/NativeFile.h"
#include "base/io/TvaFormat.h"
#include "base/util/Log.h"

#include <algorithm>
#include <cstring>

CryptoFileArchive::CryptoFileArchive(const std::string& path, const ArchiveKey::Bytes& key)
    : m_path(path), m_cipher(key) {
    // A missing or unopenable file leaves m_file empty, which marks the archive as not open.
    m_file.reset(new NativeFile(path, File::Read));
    if (!m_file->isOpen()) {
        m_file.reset();
        return;
    }
    if (!readDirectory()) {
        m_file.reset();
        m_entries.clear();
    }
}

CryptoFileArchive::~CryptoFileArchive() = default;

bool CryptoFileArchive::readDirectory() {
    const int64_t size = m_file->getSize();
    if (size < static_cast<int64_t>(tva::kHeaderSize)) {
        logger() << "Error: Archive '" << m_path << "' is damaged: shorter than its header\n";
        return false;
    }
    m_fileSize = static_cast<uint64_t>(size);

    uint8_t header[tva::kHeaderSize];
    if (m_file->seek(0) != 0 || m_file->read(header, sizeof(header)) != static_cast<int64_t>(sizeof(header))) {
        logger() << "Error: Archive '" << m_path << "' cannot be read\n";
        return false;
    }
    // The key check runs only for headers that carry the magic; other headers go straight on to
    // the directory.
    if (std::memcmp(header, tva::kMagic, sizeof(tva::kMagic)) == 0) {
        // Written by our packer: it carries the cipher of a zero block.
        uint8_t check[tva::kBlockSize];
        std::memcpy(check, header + tva::kKeyCheckOffset, sizeof(check));
        if (!m_cipher.decrypt(check, sizeof(check), check) ||
            std::any_of(check, check + sizeof(check), [](uint8_t b) { return b != 0; })) {
            logger() << "Error: Archive '" << m_path << "' is enciphered with another key\n";
            return false;
        }
    }
    const uint64_t count = tva::readU32(header + tva::kEntryCountOffset);
    const uint64_t directorySize = count * tva::kRecordSize;
    // Checked before the directory buffer is allocated, so a huge count from a damaged header is
    // refused rather than allocated.
    if (tva::kHeaderSize + directorySize > m_fileSize) {
        logger() << "Error: Archive '" << m_path << "' is damaged: a directory of " << static_cast<unsigned long long>(count)
                 << " entries does not fit in the file\n";
        return false;
    }
    if (count == 0) return true;

    std::vector<uint8_t> directory(static_cast<size_t>(directorySize));
    // The directory is deciphered as one run, in place.
    if (m_file->seek(tva::kHeaderSize) != 0 ||
        m_file->read(directory.data(), static_cast<int64_t>(directorySize)) != static_cast<int64_t>(directorySize) ||
        !m_cipher.decrypt(directory.data(), directory.size(), directory.data())) {
        logger() << "Error: Archive '" << m_path << "' cannot be read\n";
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* record = directory.data() + i * tva::kRecordSize;
        const char* name = reinterpret_cast<const char*>(record + tva::kNameOffset);
        // The name must end within its fixed field; its length is the distance to the first zero
        // byte.
        const void* end = std::memchr(name, 0, tva::kNameCapacity);
        if (!end) {
            // Also what a directory deciphered with the wrong key looks like.
            logger() << "Error: Archive '" << m_path << "' is damaged or enciphered with another key: entry "
                     << static_cast<unsigned long long>(i) << " has no terminated name\n";
            return false;
        }
        Entry entry{tva::readU32(record + tva::kStoredSizeOffset), tva::readU32(record + tva::kPlainSizeOffset),
                    tva::readU32(record + tva::kDataOffsetOffset)};
        // A name that occurs twice resolves to its first record.
        m_entries.emplace(std::string(name, static_cast<const char*>(end) - name), entry);
    }
    return true;
}

File* CryptoFileArchive::openEntry(const std::string& innerPath) {
    if (!m_file) return nullptr;
    auto it = m_entries.find(innerPath);
    if (it == m_entries.end()) return nullptr;
    const Entry& entry = it->second;
    const char* fault = nullptr;
    // Stored data must be whole cipher blocks holding at least the plain size, so 20 plain bytes
    // need 32 stored. The offset is widened to 64 bits so that its sum with the stored size cannot
    // wrap.
    if (entry.storedSize == 0 || entry.storedSize % tva::kBlockSize != 0)
        fault = "its stored size is not a positive multiple of 16";
    else if (entry.plainSize > entry.storedSize)
        fault = "its size exceeds its stored size";
    else if (static_cast<uint64_t>(entry.dataOffset) + entry.storedSize > m_fileSize)
        fault = "its data lies beyond the end of the file";
    if (fault) {
        logger() << "Error: Archive '" << m_path << "' is damaged: entry '" << innerPath << "' cannot be read, "
                 << fault << "\n";
        return nullptr;
    }
    std::vector<uint8_t> data(entry.storedSize);
    if (m_file->seek(entry.dataOffset) != 0 ||
        m_file->read(data.data(), entry.storedSize) != static_cast<int64_t>(entry.storedSize)) {
        logger() << "Error: Archive '" << m_path << "': entry '" << innerPath << "' cannot be read\n";
        return nullptr;
    }
    // A failed decipher returns null without a log line.
    if (!m_cipher.decrypt(data.data(), data.size(), data.data())) return nullptr;
    // Dropping the bytes past plainSize removes the block padding, 12 bytes in the example above.
    data.resize(entry.plainSize);
    // The caller owns the returned file, which no longer depends on the archive.
    return new MemoryBufferedFile(std::move(data));
}
