#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bit-level stream of the script debugger's messages: bits fill each
// byte from its most significant bit; multi-byte fields are little-endian
// bytes; fields follow each other bit by bit (after a boolean later fields
// are not byte-aligned). A text is a 16-bit length and its bytes.
class BitStreamWriter {
public:
    void writeBit(bool bit);
    // The low `count` bits of `value`, most significant first.
    void writeBits(uint32_t value, int count);
    void writeUInt8(uint8_t value);
    void writeUInt16(uint16_t value);
    void writeUInt32(uint32_t value);
    void writeFloat(float value);
    // Texts longer than 65535 bytes are cut there.
    void writeText(const std::string& text);
    // Leading zero bytes cost one bit each, and a small last byte four
    // bits and a flag.
    void writeCompressedInt32(int32_t value);

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t sizeInBits() const { return m_bits; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bits = 0;
};

// Reads what BitStreamWriter wrote. Every read checks the bits left; after
// a failed read the stream stays failed and reads nothing more.
class BitStreamReader {
public:
    BitStreamReader(const uint8_t* data, size_t size) : m_data(data), m_bitCount(size * 8) {}

    bool readBit(bool& bit);
    bool readBits(uint32_t& value, int count);
    bool readUInt8(uint8_t& value);
    bool readUInt16(uint16_t& value);
    bool readUInt32(uint32_t& value);
    bool readInt32(int32_t& value);
    bool readFloat(float& value);
    bool readText(std::string& text);
    bool readCompressedInt32(int32_t& value);

    size_t bitsLeft() const { return m_failed ? 0 : m_bitCount - m_position; }
    bool failed() const { return m_failed; }

private:
    bool fail() {
        m_failed = true;
        return false;
    }

    const uint8_t* m_data;
    size_t m_bitCount;
    size_t m_position = 0;
    bool m_failed = false;
};
