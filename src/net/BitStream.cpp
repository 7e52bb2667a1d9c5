/*
 * Packs and unpacks the debugger's bit stream. The writer appends to a byte vector and counts
 * bits, opening a zero byte each time the count reaches a byte boundary. The reader moves a bit
 * position over borrowed bytes and sets a lasting failed flag on the first read that would pass
 * the end. Wider fields are built from 8-bit reads and writes. These copy whole bytes on the byte
 * grid and go bit by bit elsewhere, so both sides stay in step at any alignment.
 */
#include "net/BitStream.h"

#include <cstring>

void BitStreamWriter::writeBit(bool bit) {
    // A byte is opened only when all earlier ones are full, so back() is always the byte being
    // filled.
    if (m_bits % 8 == 0) m_bytes.push_back(0);
    // Bit k of a byte, counting from 0, is the mask 0x80 >> k, so the third bit written into a
    // byte sets 0x20.
    if (bit) m_bytes.back() |= static_cast<uint8_t>(0x80u >> (m_bits % 8));
    ++m_bits;
}

void BitStreamWriter::writeBits(uint32_t value, int count) {
    // i runs downward, so writeBits(5, 4) emits 0, 1, 0, 1.
    for (int i = count - 1; i >= 0; --i) writeBit(((value >> i) & 1u) != 0);
}

void BitStreamWriter::writeUInt8(uint8_t value) {
    // On the byte grid (the common case after the message id) a byte is
    // a byte.
    if (m_bits % 8 == 0) {
        m_bytes.push_back(value);
        m_bits += 8;
        return;
    }
    writeBits(value, 8);
}

void BitStreamWriter::writeUInt16(uint16_t value) {
    writeUInt8(static_cast<uint8_t>(value & 0xFF));
    writeUInt8(static_cast<uint8_t>(value >> 8));
}

void BitStreamWriter::writeUInt32(uint32_t value) {
    for (int i = 0; i < 4; ++i) writeUInt8(static_cast<uint8_t>(value >> (8 * i)));
}

void BitStreamWriter::writeFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeUInt32(bits);
}

void BitStreamWriter::writeText(const std::string& text) {
    const size_t length = text.size() < 0xFFFF ? text.size() : 0xFFFF;
    writeUInt16(static_cast<uint16_t>(length));
    // After the length the position may still be off the grid, for instance after a boolean, and
    // then each byte takes writeUInt8's bit path.
    if (m_bits % 8 == 0) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        m_bits += 8 * length;
        return;
    }
    for (size_t i = 0; i < length; ++i) writeUInt8(static_cast<uint8_t>(text[i]));
}

void BitStreamWriter::writeCompressedInt32(int32_t signedValue) {
    const uint32_t value = static_cast<uint32_t>(signedValue);
    // Each high byte, from the top, costs one flag: 1 for a zero byte; the first nonzero byte
    // writes 0 and bytes 0..byte, low first. 0x00001234 gives 1, 1, 0, 0x34, 0x12 (19 bits); -1
    // gives 0 and four bytes (33 bits).
    for (int byte = 3; byte >= 1; --byte) {
        if (((value >> (8 * byte)) & 0xFF) == 0) {
            writeBit(true);
            continue;
        }
        writeBit(false);
        for (int i = 0; i <= byte; ++i) writeUInt8(static_cast<uint8_t>(value >> (8 * i)));
        return;
    }
    const uint8_t last = static_cast<uint8_t>(value & 0xFF);
    // Only the low byte is left: 5 becomes 1, 1, 1, then 1 and 0101, eight bits in all.
    if ((last & 0xF0) == 0) {
        writeBit(true);
        writeBits(last, 4);
    } else {
        writeBit(false);
        writeUInt8(last);
    }
}

bool BitStreamReader::readBit(bool& bit) {
    if (m_failed || m_position >= m_bitCount) return fail();
    bit = (m_data[m_position / 8] & (0x80u >> (m_position % 8))) != 0;
    ++m_position;
    return true;
}

bool BitStreamReader::readBits(uint32_t& value, int count) {
    // The whole run is bounds-checked here, so the readBit calls below cannot fail.
    if (m_failed || static_cast<size_t>(count) > m_bitCount - m_position) return fail();
    value = 0;
    for (int i = 0; i < count; ++i) {
        bool bit = false;
        readBit(bit);
        value = (value << 1) | (bit ? 1u : 0u);
    }
    return true;
}

bool BitStreamReader::readUInt8(uint8_t& value) {
    // Takes the byte directly when aligned with a full byte left; otherwise readBits checks bounds
    // and may fail the stream.
    if (!m_failed && m_position % 8 == 0 && m_bitCount - m_position >= 8) {
        value = m_data[m_position / 8];
        m_position += 8;
        return true;
    }
    uint32_t bits = 0;
    if (!readBits(bits, 8)) return false;
    value = static_cast<uint8_t>(bits);
    return true;
}

bool BitStreamReader::readUInt16(uint16_t& value) {
    uint8_t low = 0, high = 0;
    if (!readUInt8(low) || !readUInt8(high)) return false;
    value = static_cast<uint16_t>(low | (high << 8));
    return true;
}

bool BitStreamReader::readUInt32(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!readUInt8(byte)) return false;
        value |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return true;
}

bool BitStreamReader::readInt32(int32_t& value) {
    uint32_t bits = 0;
    if (!readUInt32(bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BitStreamReader::readFloat(float& value) {
    uint32_t bits = 0;
    if (!readUInt32(bits)) return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool BitStreamReader::readText(std::string& text) {
    uint16_t length = 0;
    if (!readUInt16(length)) return false;
    // Checked before anything is allocated.
    if (static_cast<size_t>(length) * 8 > bitsLeft()) return fail();
    text.resize(length);
    // The length check above guarantees these bytes exist, so each readUInt8 result is not tested.
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t byte = 0;
        readUInt8(byte);
        text[i] = static_cast<char>(byte);
    }
    return true;
}

bool BitStreamReader::readCompressedInt32(int32_t& result) {
    for (int byte = 3; byte >= 1; --byte) {
        bool zero = false;
        if (!readBit(zero)) return false;
        if (zero) continue;
        uint32_t value = 0;
        for (int i = 0; i <= byte; ++i) {
            uint8_t b = 0;
            if (!readUInt8(b)) return false;
            value |= static_cast<uint32_t>(b) << (8 * i);
        }
        result = static_cast<int32_t>(value);
        return true;
    }
    bool small = false;
    uint32_t last = 0;
    // A set flag means the last byte was under 0x10 and was written in four bits.
    if (!readBit(small) || !readBits(last, small ? 4 : 8)) return false;
    result = static_cast<int32_t>(last);
    return true;
}
