// Shader source through the preprocessor; an include may name the source
// itself (served from memory), so include depth limits are reached too.
#include "FuzzSupport.h"
#include "render/shader/Preprocessor.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    fuzzsupport::memoryFiles().files["shared/shader/self.cg"].assign(data, data + size);
    std::string output;
    PreprocessorSettings settings;
    settings.inputText = reinterpret_cast<const char*>(data);
    settings.inputLength = size;
    settings.inputName = "shared/shader/self.cg";
    settings.output = &output;
    preprocess(settings);
    return 0;
}
