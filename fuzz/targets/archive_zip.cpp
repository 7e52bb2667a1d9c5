// A ZIP archive on disk: opened, and a few entries read by name.
#include "FuzzSupport.h"
#include "base/io/ZIPFileArchive.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    const std::string path = fuzzsupport::writeScratchFile("archive.zip", data, size);
    ZIPFileArchive archive(path);
    if (archive.isOpen()) {
        for (const char* name : {"a.txt", "A.TXT", "shared/x.lua", "scene.i3d", "dir/", ""})
            std::unique_ptr<File> file(archive.openEntry(name));
    }
    return 0;
}
