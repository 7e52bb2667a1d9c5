// Density map files (TRLE) from memory, read as maps of 1, 8, 12 and 16
// channels, and written back when they load.
#include "FuzzSupport.h"
#include "base/util/BitVector.h"
#include "terrain/TrleFormat.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    for (int channels : {1, 8, 12, 16}) {
        DensityMapDesc desc;
        desc.numChannels = channels;
        int mapSize = 0;
        BitVector bits;
        std::string reason;
        if (!trle::read(size ? data : nullptr, size, desc, mapSize, bits, reason)) continue;
        std::string written;
        trle::write(bits, mapSize, desc, written);
    }
    return 0;
}
