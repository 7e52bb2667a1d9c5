// The debugger's bit stream and messages: exact bits of the compressed
// integers, fields after a boolean off the byte grid, debug values with
// table references, and requests that must not parse.

#include "net/BitStream.h"
#include "net/DebugProtocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Bits are written most significant first within each byte, up to sizeInBits only, so the padding
// of the last byte is left out.
std::string bitsOf(const BitStreamWriter& out) {
    std::string bits;
    for (size_t i = 0; i < out.sizeInBits(); ++i) bits += (out.bytes()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return bits;
}

}  // namespace

TEST(BitStream, CompressedIntegersHaveTheirExactBits) {
    struct Case {
        int32_t value;
        const char* bits;
    };
    // The prefix picks the width. 1111 takes 4 bits for 0 to 15, 1110 takes one byte, 110 takes
    // two bytes, 10 takes three bytes and 0 takes all four. Bytes are written low first: 0x1234
    // gives 0x34 then 0x12, and INT_MIN ends in 0x80.
    const Case cases[] = {
        {0, "1111" "0000"},
        {5, "1111" "0101"},
        {15, "1111" "1111"},
        {16, "1110" "00010000"},
        {255, "1110" "11111111"},
        {256, "110" "00000000" "00000001"},
        {0x1234, "110" "00110100" "00010010"},
        {1 << 24, "0" "00000000" "00000000" "00000000" "00000001"},
        {-1, "0" "11111111" "11111111" "11111111" "11111111"},
        {INT_MIN, "0" "00000000" "00000000" "00000000" "10000000"},
        {0x00120000, "10" "00000000" "00000000" "00010010"},
    };
    for (const Case& c : cases) {
        BitStreamWriter out;
        out.writeCompressedInt32(c.value);
        EXPECT_EQ(bitsOf(out), c.bits) << c.value;
        BitStreamReader in(out.bytes().data(), out.bytes().size());
        // Starting at 7 rather than 0 means the case for 0 fails if the read writes nothing.
        int32_t back = 7;
        ASSERT_TRUE(in.readCompressedInt32(back));
        EXPECT_EQ(back, c.value);
    }
}

TEST(BitStream, FieldsAfterABooleanLeaveTheByteGrid) {
    BitStreamWriter out;
    // One bit shifts every later field off byte alignment, so each read must join bits across byte
    // boundaries.
    out.writeBit(true);
    out.writeUInt16(0x0201);
    out.writeText("ab");
    out.writeFloat(1.5f);
    out.writeUInt32(0xA1B2C3D4);
    // The 16-bit field is little-endian and starts one bit in.
    EXPECT_EQ(bitsOf(out).substr(0, 17), "1" "00000001" "00000010");
    BitStreamReader in(out.bytes().data(), out.bytes().size());
    bool flag = false;
    uint16_t small = 0;
    std::string text;
    float f = 0;
    uint32_t word = 0;
    // The && chain stops at the first failed read.
    ASSERT_TRUE(in.readBit(flag) && in.readUInt16(small) && in.readText(text) && in.readFloat(f) && in.readUInt32(word));
    EXPECT_TRUE(flag);
    EXPECT_EQ(small, 0x0201);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(word, 0xA1B2C3D4u);
    // What is left is padding of the last byte only.
    EXPECT_LT(in.bitsLeft(), 8u);
    uint8_t more = 0;
    // Reading past the end returns false and sets the sticky failed flag.
    EXPECT_FALSE(in.readUInt8(more));
    EXPECT_TRUE(in.failed());
}

TEST(DebugProtocol, ValuesRoundTripWithTableNumbers) {
    // Entries alternate key and value. Number 0 under the key "self" refers to the table itself,
    // since it is the message's first table.
    DebugValue table;
    table.type = DebugValue::Table;
    DebugValue self;
    self.type = DebugValue::TableReference;
    self.integer = 0;
    table.entries = {DebugValue::makeText("self"), self, DebugValue::makeInteger(1), DebugValue::makeNumber(2.5f),
                     DebugValue::makeText("flag"), DebugValue::makeBoolean(true)};
    // Name and value alternate, so four values make two pairs; a default DebugValue is included to
    // round-trip.
    const std::vector<DebugValue> pairs = {DebugValue::makeText("t"), table, DebugValue::makeText("n"), DebugValue()};
    const std::vector<uint8_t> payload = debugprotocol::pairsMessage(debugprotocol::Locals, pairs);
    BitStreamReader in(payload.data(), payload.size());
    uint8_t id = 0;
    uint32_t count = 0;
    // The header is one byte of message id and a 32-bit pair count.
    ASSERT_TRUE(in.readUInt8(id) && in.readUInt32(count));
    EXPECT_EQ(id, debugprotocol::Locals);
    ASSERT_EQ(count, 2u);
    for (const DebugValue& expected : pairs) {
        DebugValue v;
        ASSERT_TRUE(debugprotocol::readValue(in, v));
        EXPECT_EQ(v, expected);
    }
}

TEST(DebugProtocol, RequestsParseAndMalformedOnesAreRefused) {
    // Layout: id, 16-bit number, name value, new value, 16-bit path count, then that many path
    // values.
    BitStreamWriter set;
    set.writeUInt8(debugprotocol::SetLocal);
    set.writeUInt16(2);
    debugprotocol::writeValue(set, DebugValue::makeText("x"));
    debugprotocol::writeValue(set, DebugValue::makeInteger(42));
    set.writeUInt16(2);
    debugprotocol::writeValue(set, DebugValue::makeText("t"));
    debugprotocol::writeValue(set, DebugValue::makeInteger(3));
    debugprotocol::Request request;
    ASSERT_TRUE(debugprotocol::parseRequest(set.bytes().data(), set.bytes().size(), request));
    EXPECT_EQ(request.number, 2);
    EXPECT_EQ(request.name, DebugValue::makeText("x"));
    EXPECT_EQ(request.value, DebugValue::makeInteger(42));
    ASSERT_EQ(request.path.size(), 2u);
    EXPECT_EQ(request.path[1], DebugValue::makeInteger(3));

    auto bytes = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
    std::vector<uint8_t> deep;
    // Each chunk is a Table tag, a 32-bit little-endian count of 1 and a Nil, with the next Table
    // following. Forty chunks nest deeper than the 32 levels the name allows.
    for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {DebugValue::Table, 1, 0, 0, 0, DebugValue::Nil});
    // The request id goes in front of the nested values.
    deep.insert(deep.begin(), {debugprotocol::SetGlobal});
    const struct {
        const char* what;
        std::vector<uint8_t> payload;
    } malformed[] = {
        {"empty", {}},
        {"unknown id", bytes({99})},
        {"engine's own message", bytes({debugprotocol::Break})},
        {"text past the end", bytes({debugprotocol::AddBreakpoint, 10, 0, 'a'})},
        {"line missing", bytes({debugprotocol::AddBreakpoint, 1, 0, 'a', 1})},
        {"level missing", bytes({debugprotocol::RequestLocals, 1, 2})},
        {"huge table count", bytes({debugprotocol::SetGlobal, DebugValue::Table, 0xff, 0xff, 0xff, 0x7f})},
        {"huge path count", bytes({debugprotocol::SetGlobal, DebugValue::Nil, DebugValue::Nil, 0xff, 0xff})},
        {"unknown value type", bytes({debugprotocol::SetGlobal, 77})},
        {"nested past 32", deep},
    };
    for (const auto& m : malformed)
        EXPECT_FALSE(debugprotocol::parseRequest(m.payload.data(), m.payload.size(), request)) << m.what;
}
