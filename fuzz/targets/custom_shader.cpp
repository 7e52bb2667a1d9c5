// A custom shader file: levels, textures, parameters and code injections.
#include "FuzzSupport.h"
#include "render/shader/CustomShader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    fuzzsupport::memoryFiles().files["shaders/custom.xml"].assign(data, data + size);
    if (CustomShader* shader = CustomShader::load("shaders/custom.xml", nullptr)) shader->release();
    return 0;
}
