// An enciphered archive on disk with the default key: opened, and a few
// entries read by name.
#include "FuzzSupport.h"
#include "base/io/ArchiveKey.h"
#include "base/io/CryptoFileArchive.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    const std::string path = fuzzsupport::writeScratchFile("archive.tva", data, size);
    CryptoFileArchive archive(path, ArchiveKey::defaultKey());
    if (archive.isOpen()) {
        for (const char* name : {"a.txt", "shared/x.lua", "shared/shader/shared.cg", ""})
            std::unique_ptr<File> file(archive.openEntry(name));
    }
    return 0;
}
