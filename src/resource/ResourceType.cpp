/*
 * Maps resource type numbers to their names and parses either form from console text.
 */
#include "resource/ResourceType.h"

#include "base/util/StringUtil.h"

#include <cstdlib>

namespace resourcetype {
namespace {
const char* const kNames[] = {"texture", "sample", "spatialSample", "script", "densityMap"};
constexpr int kNameCount = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));
}  // namespace

const char* getName(int type) { return type >= 0 && type < kNameCount ? kNames[type] : nullptr; }

int parse(const char* text) {
    // Null or empty text gives -1.
    if (!text || !*text) return -1;
    for (int i = 0; i < kNameCount; ++i)
        if (stringutil::equalsIgnoreCase(text, kNames[i])) return i;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing characters, negative values and values above the int range give -1, for example
    // "12abc" or "-3".
    if (*end != '\0' || value < 0 || value > 0x7fffffff) return -1;
    return static_cast<int>(value);
}

}  // namespace resourcetype
