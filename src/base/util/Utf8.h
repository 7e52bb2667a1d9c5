#pragma once
#include <cstddef>
#include <cstdint>

namespace utf8 {

// Decodes the character starting at text[position] (end = text length) and
// advances position past it. One byte below 0x80; lead bytes 0xC0-0xDF
// start two-byte sequences; every other lead byte is read as a three-byte
// sequence. A sequence cut off by the end of the text yields false and
// moves position to the end: nothing past the end is ever read.
bool decodeNext(const char* text, size_t end, size_t& position, uint32_t& code);

}  // namespace utf8
