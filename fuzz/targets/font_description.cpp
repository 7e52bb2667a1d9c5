// A font description over a fixed glyph image: maps, overrides and counts.
#include "FuzzSupport.h"
#include "render/TextureFontLoader.h"
#include "resource/image/ImageIO.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    auto& files = fuzzsupport::memoryFiles().files;
    // Runs once per process, so the encoded PNG stays among the memory files while font.xml is
    // replaced on every call.
    static const bool imageMade = [&files] {
        ImageData image;
        image.width = 32;
        image.height = 16;
        image.channels = 4;
        image.imageFormat = ImageData::FormatRGBA;
        image.data.assign(32 * 16 * 4, 0);
        // Starting at byte 3, the alpha of pixel 0, and stepping 12 bytes makes every third pixel
        // opaque: pixels 0, 3, 6 and so on, 171 of the 512.
        for (size_t i = 3; i < image.data.size(); i += 4 * 3) image.data[i] = 255;
        std::string png;
        imageio::writePng(image, png);
        files["fonts/cells.png"].assign(png.begin(), png.end());
        return true;
    }();
    (void)imageMade;
    files["fonts/font.xml"].assign(data, data + size);
    TextureFontDesc desc;
    readTextureFontDesc("fonts/font.xml", desc);
    return 0;
}
