// JPEG images from memory.
#include "FuzzSupport.h"
#include "resource/image/ImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    ImageData image;
    // Empty input passes a null pointer with size zero instead of the data pointer.
    imageio::readJpeg("fuzz.jpg", size ? data : nullptr, size, image);
    return 0;
}
