// DDS images from memory, with and without the row flip and a skipped mip.
#include "FuzzSupport.h"
#include "resource/image/ImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    ImageData image;
    const bool flip = size > 0 && (data[size - 1] & 1);
    const int skip = size > 1 ? data[size - 2] % 3 : 0;
    imageio::readDds("fuzz.dds", size ? data : nullptr, size, flip, skip, image);
    return 0;
}
