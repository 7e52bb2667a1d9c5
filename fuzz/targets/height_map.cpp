// Terrain height maps from memory: a PNG read keeping 16-bit samples, then
// taken as a height field and queried.
#include "FuzzSupport.h"
#include "resource/image/ImageIO.h"
#include "terrain/HeightField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    ImageData image;
    if (!imageio::readPng("fuzz.png", size ? data : nullptr, size, image, true)) return 0;
    HeightField field;
    if (!field.load(image, "fuzz.png")) return 0;
    field.setHeightScale(100.0f);
    const float n = static_cast<float>(field.getSize());
    field.getInterpolatedHeight(n, n * 0.5f);
    field.getInterpolatedNormal(n * 0.25f, n);
    return 0;
}
