/*
 * Collects named byte blobs in memory and turns them into one enciphered archive. addFolder walks
 * a host folder in name order and passes each file to addFile, which reads it whole into the list
 * kept by addData. Nothing is written until build checks every name, sorts the entries, lays out
 * header, directory and contents in one buffer and enciphers each part with the stored key; write
 * runs build and stores the result atomically.
 */
#include "TvaPacker.h"

#include "base/io/AesCbcCipher.h"
#include "base/io/NativeFile.h"
#include "base/io/TvaFormat.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {
// Guards against folder links that loop.
constexpr int kMaxFolderDepth = 64;
}

bool TvaPacker::addFolder(const std::string& folder, const std::string& prefix, std::string& error) {
    if (platform::getFileType(folder) != 2) {
        error = "'" + folder + "' is not a folder";
        return false;
    }
    return addFolderRecursive(folder, prefix, 0, error);
}

bool TvaPacker::addFolderRecursive(const std::string& folder, const std::string& prefix, int depth,
                                   std::string& error) {
    // The root folder is depth 0, so a walk fails once it goes more than 64 levels down.
    if (depth > kMaxFolderDepth) {
        error = "folders nested too deeply below '" + folder + "'";
        return false;
    }
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(folder, entries)) {
        error = "cannot list '" + folder + "'";
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) { return a.name < b.name; });
    for (const auto& entry : entries) {
        const std::string hostPath = folder + "/" + entry.name;
        // Names join with "/": under prefix "data", file a.png in subfolder sub becomes
        // "data/sub/a.png". Entries of other types are skipped without error.
        const std::string name = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        if (entry.isDirectory) {
            if (!addFolderRecursive(hostPath, name, depth + 1, error)) return false;
        } else if (platform::getFileType(hostPath) == 1) {
            if (!addFile(name, hostPath, error)) return false;
        }
    }
    return true;
}

bool TvaPacker::addFile(const std::string& name, const std::string& hostPath, std::string& error) {
    NativeFile file(hostPath, File::Read);
    // A file that cannot be opened counts as size −1; an empty file skips the read and is added
    // with no bytes.
    const int64_t size = file.isOpen() ? file.getSize() : -1;
    if (size < 0) {
        error = "cannot read '" + hostPath + "'";
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && file.read(data.data(), size) != size) {
        error = "cannot read '" + hostPath + "'";
        return false;
    }
    addData(name, std::move(data));
    return true;
}

void TvaPacker::addData(const std::string& name, std::vector<uint8_t> data) {
    m_entries.push_back({name, std::move(data)});
}

bool TvaPacker::build(std::vector<uint8_t>& archive, std::string& error) const {
    std::vector<const Entry*> entries;
    std::set<std::string> names;
    for (const Entry& entry : m_entries) {
        // A name must leave room in the fixed record field, so one of exactly kNameCapacity bytes
        // is rejected, and it may contain no NUL byte.
        if (entry.name.empty() || entry.name.size() >= tva::kNameCapacity ||
            entry.name.find('\0') != std::string::npos) {
            error = "entry name '" + entry.name + "' is empty or longer than " +
                    std::to_string(tva::kNameCapacity - 1) + " bytes";
            return false;
        }
        // A repeated name fails the build even when both contents match.
        if (!names.insert(entry.name).second) {
            error = "entry name '" + entry.name + "' occurs twice";
            return false;
        }
        entries.push_back(&entry);
    }
    // Sorting by name fixes the directory and data order whatever order the entries were added in.
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });

    const uint64_t count = entries.size();
    // Summed in 64 bits so the size check below sees the true total before anything is allocated.
    uint64_t total = tva::kHeaderSize + count * tva::kRecordSize;
    for (const Entry* entry : entries) total += tva::storedSizeFor(entry->data.size());
    // Every offset and size is a 32-bit word.
    if (total > 0xffffffffULL) {
        error = "the archive would exceed 4 GiB";
        return false;
    }

    // The buffer starts all zero, which the key-check field, the name fields and the padding after
    // each content rely on.
    archive.assign(static_cast<size_t>(total), 0);
    std::memcpy(archive.data(), tva::kMagic, sizeof(tva::kMagic));
    tva::writeU32(archive.data() + 4, tva::kVersion);
    tva::writeU32(archive.data() + tva::kEntryCountOffset, static_cast<uint32_t>(count));

    AesCbcCipher cipher(m_key);
    uint8_t* keyCheck = archive.data() + tva::kKeyCheckOffset;
    if (!cipher.encrypt(keyCheck, tva::kBlockSize, keyCheck)) {  // a zero block
        error = "enciphering failed";
        return false;
    }
    uint8_t* directory = archive.data() + tva::kHeaderSize;
    uint64_t offset = tva::kHeaderSize + count * tva::kRecordSize;
    // Each entry's data follows the previous one's stored bytes: offset starts just past the
    // directory and grows by stored, while the record also keeps the plain size.
    for (uint64_t i = 0; i < count; ++i) {
        const Entry& entry = *entries[i];
        const uint64_t stored = tva::storedSizeFor(entry.data.size());
        uint8_t* record = directory + i * tva::kRecordSize;
        tva::writeU32(record + tva::kStoredSizeOffset, static_cast<uint32_t>(stored));
        tva::writeU32(record + tva::kPlainSizeOffset, static_cast<uint32_t>(entry.data.size()));
        tva::writeU32(record + tva::kDataOffsetOffset, static_cast<uint32_t>(offset));
        std::memcpy(record + tva::kNameOffset, entry.name.data(), entry.name.size());
        // The padding after the content stays zero before enciphering.
        uint8_t* data = archive.data() + offset;
        if (!entry.data.empty()) std::memcpy(data, entry.data.data(), entry.data.size());
        if (!cipher.encrypt(data, static_cast<size_t>(stored), data)) {
            error = "enciphering failed";
            return false;
        }
        offset += stored;
    }
    // The directory is enciphered only after every record has been filled in; with no entries
    // there is nothing to encipher.
    if (count > 0 && !cipher.encrypt(directory, static_cast<size_t>(count * tva::kRecordSize), directory)) {
        error = "enciphering failed";
        return false;
    }
    return true;
}

bool TvaPacker::write(const std::string& path, std::string& error) const {
    std::vector<uint8_t> archive;
    if (!build(archive, error)) return false;
    // The archive is built whole in memory first, so a failed build returns before the file at
    // path is touched.
    if (!platform::writeFileAtomically(path, std::string(archive.begin(), archive.end()))) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
