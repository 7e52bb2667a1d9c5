// A settings file and key paths: the bytes before the first zero byte are
// the document, each line after it a key read, tested and then written.
#include "FuzzSupport.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/XMLConfigFile.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t documentSize = zero ? static_cast<size_t>(zero - data) : size;
    const std::string path = fuzzsupport::writeScratchFile("settings.xml", data, documentSize);
    fuzzsupport::memoryFiles().files[path].assign(data, data + documentSize);
    XMLConfigFile file(path, "fuzz", false);
    if (zero) {
        const std::string keys(reinterpret_cast<const char*>(zero + 1), size - documentSize - 1);
        size_t start = 0;
        while (start <= keys.size()) {
            size_t end = keys.find('\n', start);
            if (end == std::string::npos) end = keys.size();
            const std::string key = keys.substr(start, end - start);
            file.getString(key);
            file.hasProperty(key);
            file.setString(key, "v");
            start = end + 1;
        }
    }
    file.save();
    return 0;
}
