#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A fixed-size array of bits, least significant bit of each byte first:
// bit b is bit (b % 8) of byte b / 8 (on the little-endian hosts we build
// for, bit b % 64 of 64-bit word b / 64). Runs of up to 32 bits at any bit
// position are read and written as one value (bit k of the value is bit
// start + k of the array). Spare bytes at the end keep the last word whole.
class BitVector {
public:
    static constexpr int kMaxRunBits = 32;

    BitVector() = default;
    explicit BitVector(uint64_t bitCount) { resize(bitCount); }

    // All bits cleared.
    void resize(uint64_t bitCount) {
        m_bitCount = bitCount;
        m_bytes.assign(static_cast<size_t>((bitCount + 7) / 8 + 8), 0);
    }
    void clear() {
        m_bitCount = 0;
        m_bytes.clear();
        m_bytes.shrink_to_fit();
    }
    uint64_t size() const { return m_bitCount; }
    bool empty() const { return m_bitCount == 0; }
    size_t byteCount() const { return static_cast<size_t>((m_bitCount + 7) / 8); }
    const uint8_t* data() const { return m_bytes.data(); }
    uint8_t* data() { return m_bytes.data(); }

    // `count` (1 ... 32) bits from `start`; the caller keeps start + count
    // within the size. Runs are read and written through the aligned
    // 64-bit words that hold them (one, or two where a run crosses a word),
    // so that neighbouring runs written one after the other do not stall on
    // overlapping stores.
    uint32_t get(uint64_t start, int count) const {
        const size_t w = static_cast<size_t>(start >> 6);
        const unsigned o = static_cast<unsigned>(start & 63);
        uint64_t value = word(w) >> o;
        if (o + static_cast<unsigned>(count) > 64) value |= word(w + 1) << (64 - o);
        return static_cast<uint32_t>(value & maskOf(count));
    }
    void set(uint64_t start, int count, uint32_t value) {
        modify(start, count, [value](uint64_t) { return static_cast<uint64_t>(value); });
    }
    // Replaces a run by f(its value) in one read and one write.
    template <typename F>
    void modify(uint64_t start, int count, F f) {
        const size_t w = static_cast<size_t>(start >> 6);
        const unsigned o = static_cast<unsigned>(start & 63);
        const uint64_t mask = maskOf(count);
        uint64_t lo = word(w);
        if (o + static_cast<unsigned>(count) <= 64) {
            const uint64_t v = static_cast<uint64_t>(f((lo >> o) & mask)) & mask;
            setWord(w, (lo & ~(mask << o)) | (v << o));
            return;
        }
        // Crossing into the next word (then o > 32).
        uint64_t hi = word(w + 1);
        const uint64_t v = static_cast<uint64_t>(f(((lo >> o) | (hi << (64 - o))) & mask)) & mask;
        const unsigned highBits = o + static_cast<unsigned>(count) - 64;
        setWord(w, (lo & maskOf(static_cast<int>(o))) | (v << o));
        setWord(w + 1, (hi & ~maskOf(static_cast<int>(highBits))) | (v >> (64 - o)));
    }
    bool getBit(uint64_t bit) const { return (m_bytes[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1u; }

    static uint64_t maskOf(int count) { return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }

private:
    uint64_t word(size_t index) const {
        uint64_t w;
        std::memcpy(&w, m_bytes.data() + index * 8, sizeof(w));
        return w;
    }
    void setWord(size_t index, uint64_t w) { std::memcpy(m_bytes.data() + index * 8, &w, sizeof(w)); }

    uint64_t m_bitCount = 0;
    std::vector<uint8_t> m_bytes;
};
