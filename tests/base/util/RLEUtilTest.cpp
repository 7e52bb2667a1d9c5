// The run-length code of density map files: the format's examples as
// goldens, 2-byte values and counts, random round trips, and payloads that
// must be refused.

#include "base/util/BitVector.h"
#include "base/util/RLEUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> encode(const std::vector<uint16_t>& values, int width) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(RLEUtil::encode(values.data(), values.size(), width, out));
    return out;
}

std::vector<uint16_t> decode(const std::vector<uint8_t>& payload, int width, size_t limit = 1u << 20) {
    std::vector<uint16_t> values;
    EXPECT_TRUE(RLEUtil::decode(payload.data(), payload.size(), width, limit, values));
    return values;
}

TEST(RLEUtil, TheFormatsExamplesEncodeAndDecode) {
    struct Case {
        std::vector<uint16_t> values;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {{1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 3}, {1, 1, 2, 0, 0, 2, 2, 2, 5, 3}},
        {std::vector<uint16_t>(302, 5), {5, 5, 255, 45}},
        {{}, {}},
        {{7}, {7}},
        {{7, 7}, {7, 7, 0}},
    };
    std::vector<uint16_t> run257(257, 5);
    run257.push_back(6);
    cases.push_back({run257, {5, 5, 255, 0, 6}});
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.values, 1), c.bytes);
        EXPECT_EQ(decode(c.bytes, 1), c.values);
    }
}

TEST(RLEUtil, TwoByteValuesCountUpTo65535) {
    std::vector<uint16_t> values(70000, 0x1234);
    values.push_back(0xabcd);
    const std::vector<uint8_t> bytes = encode(values, 2);
    // 0x1234 twice, then 65535 and 4463 further ones, then 0xabcd.
    const std::vector<uint8_t> expected = {0x34, 0x12, 0x34, 0x12, 0xff, 0xff, 0x6f, 0x11, 0xcd, 0xab};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decode(bytes, 2), values);
}

TEST(RLEUtil, RandomMapsOfOneToSixteenChannelsRoundTrip) {
    std::mt19937 random(16);
    for (int channels = 1; channels <= 16; ++channels) {
        const int width = channels <= 8 ? 1 : 2;
        const uint64_t count = 5000;
        BitVector bits(count * channels);
        // Runs of random length, so that counts of every size occur.
        uint64_t i = 0;
        while (i < count) {
            const uint32_t value = random() & static_cast<uint32_t>(BitVector::maskOf(channels));
            const uint64_t run = 1 + random() % (random() % 4 == 0 ? 600 : 4);
            for (uint64_t k = 0; k < run && i < count; ++k, ++i) bits.set(i * channels, channels, value);
        }
        std::vector<uint8_t> payload;
        ASSERT_TRUE(RLEUtil::encode(bits, channels, count, width, payload));
        BitVector back;
        ASSERT_TRUE(RLEUtil::decode(payload.data(), payload.size(), width, channels, count, back)) << channels;
        for (uint64_t p = 0; p < count; ++p)
            ASSERT_EQ(back.get(p * channels, channels), bits.get(p * channels, channels)) << channels << " " << p;
    }
}

TEST(RLEUtil, PayloadsOfTheWrongSizeOrWidthAreRefused) {
    LogCapture log;
    BitVector bits;
    const std::vector<uint8_t> sixteen = {1, 1, 2, 0, 0, 2, 2, 2, 5, 3};
    // More and fewer values than the map holds; a run past the end.
    EXPECT_FALSE(RLEUtil::decode(sixteen.data(), sixteen.size(), 1, 8, 15, bits));
    EXPECT_FALSE(RLEUtil::decode(sixteen.data(), sixteen.size(), 1, 8, 17, bits));
    const std::vector<uint8_t> hugeRun = {9, 9, 255, 255, 255, 255, 10};
    EXPECT_FALSE(RLEUtil::decode(hugeRun.data(), hugeRun.size(), 1, 8, 100, bits));
    EXPECT_TRUE(bits.empty());
    // An odd number of bytes cannot be 2-byte values.
    EXPECT_FALSE(RLEUtil::decode(sixteen.data(), 9, 2, 16, 16, bits));
    EXPECT_TRUE(log.text().empty()) << log.text();
    // Width 3 is the codec's own report; nothing is decoded.
    EXPECT_FALSE(RLEUtil::decode(sixteen.data(), sixteen.size(), 3, 8, 16, bits));
    EXPECT_TRUE(log.contains("Error: RLEUtil: decoding to BitVector is only supported with input char width 1 or 2\n"))
        << log.text();
    EXPECT_TRUE(log.contains("RLEUtil.cpp(")) << log.text();
}

TEST(RLEUtil, DecodedValuesAreMaskedToTheMapsChannels) {
    // A 2-byte value 0x01ff read into a 4-channel map keeps only its low bits
    // and does not spill into the next pixel.
    const std::vector<uint8_t> payload = {0xff, 0x01, 0x00, 0x00};
    BitVector bits;
    ASSERT_TRUE(RLEUtil::decode(payload.data(), payload.size(), 2, 4, 2, bits));
    EXPECT_EQ(bits.get(0, 4), 0xfu);
    EXPECT_EQ(bits.get(4, 4), 0u);
}

}  // namespace
