/*
 * Reads one UTF-8 code point at a time from text up to end, moving position past the bytes used.
 */
#include "base/util/Utf8.h"

namespace utf8 {

bool decodeNext(const char* text, size_t end, size_t& position, uint32_t& code) {
    if (!text || position >= end) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[position];
    if (lead < 0x80) {
        code = lead;
        position += 1;
        return true;
    }
    // Any lead of 0x80 or above outside 0xC0..0xDF is read as a three-byte sequence.
    const size_t length = (lead >= 0xC0 && lead <= 0xDF) ? 2 : 3;
    if (end - position < length) {
        // Moving to end makes a caller's loop stop at a cut-off sequence.
        position = end;
        return false;
    }
    if (length == 2) {
        code = (static_cast<uint32_t>(lead & 0x1F) << 6) | (bytes[position + 1] & 0x3F);
    } else {
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        code = (static_cast<uint32_t>(lead & 0x0F) << 12) | (static_cast<uint32_t>(bytes[position + 1] & 0x3F) << 6) |
               (bytes[position + 2] & 0x3F);
    }
    position += length;
    return true;
}

}  // namespace utf8
