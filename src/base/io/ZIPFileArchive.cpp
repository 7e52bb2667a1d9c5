/*
 * Reads entries of a ZIP archive through minizip. The constructor measures the file, opens it and
 * builds a map from lower-case, slash-separated entry names to their directory positions. If any
 * step fails, the handle stays null and isOpen reports false. openEntry looks a name up in that
 * map and jumps straight to the stored position. It checks the entry's flags and announced sizes,
 * inflates the entry whole into memory and hands it out as a MemoryBufferedFile. Every failure
 * after the lookup is logged and returns null.
 */
#include "base/io/ZIPFileArchive.h"

#include "base/io/MemoryBufferedFile.h"
#include "base/io/NativeFile.h"
#include "base/util/Log.h"
#include "base/util/StringUtil.h"

#include <algorithm>
#include <unzip.h>
#include <vector>

namespace {

// Deflate never expands data by more than about 1032:1; an entry that
// announces more is damaged or hostile.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kZipFlagEncrypted = 1;

unzFile handleOf(void* handle) { return static_cast<unzFile>(handle); }

}  // namespace

ZIPFileArchive::ZIPFileArchive(const std::string& path) : m_path(path) {
    {
        // The file's size later bounds the compressed size an entry may claim. A file that cannot
        // be opened leaves m_handle null, with nothing logged.
        NativeFile probe(path, File::Read);
        if (!probe.isOpen()) return;
        m_fileSize = static_cast<uint64_t>(probe.getSize());
    }
    m_handle = unzOpen64(path.c_str());
    if (!m_handle) {
        logger() << "Error: Archive '" << m_path << "' is not a readable ZIP archive\n";
        return;
    }
    if (!buildIndex()) {
        logger() << "Error: Archive '" << m_path << "' is damaged: its directory cannot be read\n";
        // The partial index is dropped together with the handle, so a damaged archive opens no
        // entries at all.
        unzClose(handleOf(m_handle));
        m_handle = nullptr;
        m_entries.clear();
    }
}

ZIPFileArchive::~ZIPFileArchive() {
    if (m_handle) unzClose(handleOf(m_handle));
}

bool ZIPFileArchive::buildIndex() {
    unzFile zip = handleOf(m_handle);
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        char name[1024];
        unz_file_info64 info;
        // Any failure while walking the directory fails the whole index.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        unz64_file_pos position;
        if (unzGetFilePos64(zip, &position) != UNZ_OK) return false;
        // Names longer than the buffer come back cut; they cannot be asked
        // for by a path of the engine anyway.
        if (info.size_filename < sizeof(name)) {
            // Some Windows tools store "\\" as the separator.
            std::string key = stringutil::toLower(name);
            for (char& c : key)
                if (c == '\\') c = '/';
            m_entries.emplace(key, Position{position.pos_in_zip_directory, position.num_of_file});
        }
        status = unzGoToNextFile(zip);
    }
    // The loop stops on the first status other than UNZ_OK; only reaching the end of the list
    // counts as success.
    return status == UNZ_END_OF_LIST_OF_FILE;
}

File* ZIPFileArchive::openEntry(const std::string& innerPath) {
    if (!m_handle) return nullptr;
    // Keys were lower-cased and given '/' in buildIndex; here only the case is folded, so
    // innerPath must already use '/'.
    auto it = m_entries.find(stringutil::toLower(innerPath));
    if (it == m_entries.end()) return nullptr;
    unzFile zip = handleOf(m_handle);
    unz64_file_pos position{it->second.directoryOffset, it->second.fileNumber};
    unz_file_info64 info;
    if (unzGoToFilePos64(zip, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        logger() << "Error: Archive '" << m_path << "': entry '" << innerPath << "' cannot be read\n";
        return nullptr;
    }
    if (info.flag & kZipFlagEncrypted) {
        logger() << "Warning: Archive '" << m_path << "': entry '" << innerPath
                 << "' is encrypted; encrypted ZIP entries are not supported\n";
        return nullptr;
    }
    const uint64_t size = info.uncompressed_size;
    // A stored entry (method 0) must announce equal sizes. Otherwise, 1000 compressed bytes may
    // inflate to at most 1000 * 1032 + 1024 = 1033024 bytes, and no entry may claim more
    // compressed bytes than the archive file holds.
    const bool plausible = info.compressed_size <= m_fileSize &&
                           (info.compression_method == 0 ? size == info.compressed_size
                                                         : size <= info.compressed_size * kMaxDeflateRatio + 1024);
    if (!plausible) {
        logger() << "Error: Archive '" << m_path << "' is damaged: entry '" << innerPath
                 << "' announces more data than the file holds\n";
        return nullptr;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        logger() << "Error: Archive '" << m_path << "': entry '" << innerPath << "' cannot be opened\n";
        return nullptr;
    }
    // The buffer is allocated only after the size has passed the plausibility check.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    uint64_t done = 0;
    while (done < size) {
        // unzReadCurrentFile takes an unsigned length and returns an int, so reads go in chunks of
        // at most 1 << 30 bytes. A zero or negative result ends the loop early.
        const unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(size - done, 1u << 30));
        const int got = unzReadCurrentFile(zip, data.data() + done, chunk);
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    // Closing reports a checksum mismatch once the entry was read whole.
    const int closed = unzCloseCurrentFile(zip);
    // A short read or a failed close both reject the entry, and the buffer is discarded.
    if (done != size || closed != UNZ_OK) {
        logger() << "Error: Archive '" << m_path << "' is damaged: entry '" << innerPath
                 << "' does not inflate to its announced size\n";
        return nullptr;
    }
    return new MemoryBufferedFile(std::move(data));
}
